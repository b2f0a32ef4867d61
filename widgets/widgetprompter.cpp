/*
 * Shows real boxes modally over the active window. The classic style number becomes the icon, the
 * buttons and the modality, and the button pressed is turned back into the classic answer number.
 */
#include "widgets/widgetprompter.h"

#include "widgets/units.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace keldan {

int WidgetPrompter::MsgBox(const QString& text, int style, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? defaultTitle() : title);
    box.setText(text);

    // Bits 0x70 choose the icon: 4164 = 4096 + 64 + 4 gives 64, Information, and 16 gives
    // Critical.
    switch (style & 0x70) {
    case Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case 32:
        box.setIcon(QMessageBox::Question);
        break;
    case 48:
        box.setIcon(QMessageBox::Warning);
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }

    // The low three bits choose the buttons: 4164 & 7 = 4 gives Yes/No, and 0 or any unlisted
    // value gives OK alone.
    switch (style & 7) {
    case 1:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case 3:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    if (style & SystemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }

    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    case QMessageBox::Cancel:
        return Cancel;
    // Any other result reads as Ok.
    default:
        return Ok;
    }
}

QString WidgetPrompter::InputBox(const QString& prompt, const QString& title, const QString& defaultText, int leftTwips,
                                 int topTwips)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title.isEmpty() ? defaultTitle() : title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // The position is turned from twips into pixels at the primary screen's logical DPI, so 1440
    // twips at 96 dpi is 96 pixels.
    dialog.move(twips(leftTwips), twips(topTwips));
    // A cancelled or closed box returns empty text, the same as an accepted empty entry.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

} // namespace keldan

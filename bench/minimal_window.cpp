// The baselines of the start-up benchmark: a bare Qt window of the launcher's
// main window size, shown and left the same way as the launcher under
// KELDAN_EXIT_WHEN_SHOWN=1; with --korean, the same window showing the
// launcher's texts in the launcher's faces (the captions, the padlock's
// label and the first company of the benchmark's list), a fairer floor: the
// Korean faces and their glyphs cost time and memory in any program that
// shows them.

#include "widgets/fonts.h"
#include "widgets/units.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    const bool korean = argc > 1 && std::strcmp(argv[1], "--korean") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(keldan::twipsSize(9615, 8310));
    if (korean) {
        QApplication::setFont(keldan::uiFont(QStringLiteral("돋움"), 9.75));
        window.setWindowTitle(QStringLiteral(" User Management System"));
        int top = 6300;
        for (const char* caption : {"Company", "User-ID", "Password", "System"}) {
            auto* label = new QLabel(QLatin1String(caption), &window);
            label->setFont(keldan::uiFont(QStringLiteral("바탕체"), 12, true));
            label->setGeometry(keldan::twipsRect(4425, top - 30, 1545, 300));
            top += 400;
        }
        QFont small = keldan::uiFont(QStringLiteral("돋움"), 8.25);
        small.setStyleName(QStringLiteral("Regular"));
        small.setBold(true);
        small.setStyleStrategy(QFont::NoFontMerging);
        auto* padlock = new QLabel(QStringLiteral("비밀번호 변경"), &window);
        padlock->setFont(small);
        padlock->setGeometry(keldan::twipsRect(7890, 7230, 1155, 165));
        auto* companies = new QComboBox(&window);
        companies->setEditable(true);
        companies->addItems({QStringLiteral("A : 본사"), QStringLiteral("B : 지사")});
        companies->setGeometry(keldan::twipsRect(6120, 6270, 3225, 315));
    }
    window.show();
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    return QApplication::exec();
}

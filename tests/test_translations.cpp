// Qt's own texts in Korean: the standard buttons of the launcher's real
// message and input boxes and the context menu of an edit box.

#include "launcher/translations.h"
#include "widgets/widgetprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace keldan;

namespace {

// The texts of the buttons of the modal box shown by `show`, sorted and
// without their Alt-key marks ("아니요(&N)" reads "아니요"), read while it is
// up; the box is then answered with its first button.
QStringList buttonsOf(const std::function<void()>& show)
{
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        poll.stop();
        const auto* buttons = box->findChild<QDialogButtonBox*>();
        if (!buttons) {
            box->close();
            return;
        }
        static const QRegularExpression mark(QStringLiteral("\\(&.\\)|&"));
        for (QAbstractButton* b : buttons->buttons())
            texts << b->text().remove(mark);
        std::sort(texts.begin(), texts.end());
        buttons->buttons().first()->click();
    });
    poll.start();
    show();
    return texts;
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void missingFileLeavesEnglish();
    void standardTextsReadKorean();
};

void TestTranslations::missingFileLeavesEnglish()
{
    QTemporaryDir empty;
    QVERIFY(!installQtKorean(empty.path()));
    WidgetPrompter prompter;
    QCOMPARE(buttonsOf([&] { prompter.MsgBox(QStringLiteral("x"), Prompter::Critical, QStringLiteral("t")); }),
             QStringList{QStringLiteral("OK")});
}

void TestTranslations::standardTextsReadKorean()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QLatin1String("/qtbase_ko.qm")))
        QSKIP(qPrintable(QStringLiteral("Qt's Korean translation is not installed (%1/qtbase_ko.qm; Debian package "
                                        "qt6-translations-l10n, see scripts/install-deps.sh)")
                             .arg(folder)));
    QVERIFY(installQtKorean());

    // Through the launcher's own boxes, with the styles it uses.
    WidgetPrompter prompter;
    QCOMPARE(buttonsOf([&] { prompter.MsgBox(QStringLiteral("x"), Prompter::Critical, QStringLiteral("t")); }),
             QStringList{QStringLiteral("확인")});
    QCOMPARE(buttonsOf([&] {
                 prompter.MsgBox(QStringLiteral("x"), Prompter::YesNo | Prompter::Information | Prompter::SystemModal,
                                 QStringLiteral("t"));
             }),
             sorted({QStringLiteral("예"), QStringLiteral("아니요")}));
    QCOMPARE(buttonsOf([&] { prompter.MsgBox(QStringLiteral("x"), 1, QStringLiteral("t")); }),
             sorted({QStringLiteral("확인"), QStringLiteral("취소")}));
    QCOMPARE(buttonsOf([&] { prompter.InputBox(QStringLiteral("p"), QStringLiteral("t"), QString(), 200, 8300); }),
             sorted({QStringLiteral("확인"), QStringLiteral("취소")}));

    // The edit context menu: every entry Korean, none left in English.
    QLineEdit edit(QStringLiteral("text"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    int entries = 0;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        ++entries;
        bool hangul = false;
        for (QChar c : a->text())
            hangul = hangul || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3);
        QVERIFY2(hangul, qPrintable(a->text()));
    }
    QVERIFY(entries >= 5);
}

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"

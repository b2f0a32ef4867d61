// The screen dispatcher: exact names open their screen modally, each
// opening gets a fresh screen, anything else does nothing.

#include "launcher/dispatcher.h"
#include "manage/frmpassword.h"
#include "manage/screenframe.h"
#include "widgets/units.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// One screen as the shown hook saw it. screen is a QPointer, so it turns null once the screen is
// destroyed, which lets the test check that closing really deleted it.
struct Opened {
    QString objectName;
    QString caption;
    QPoint pos;
    bool modal = false;
    bool isPasswordDialog = false;
    QPointer<ScreenFrame> screen;
};

} // namespace

class TestDispatcher : public QObject {
    Q_OBJECT

    QList<Opened> opened;
    // Holds the temporary server that the screens read while they load. It lives for the whole
    // test case and is reset in cleanupTestCase.
    std::unique_ptr<test::TempEnv> env;

private slots:
    // The screens read the database as they load.
    void initTestCase()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
    }

    void cleanupTestCase() { env.reset(); }

    void init()
    {
        opened.clear();
        // Each test starts with a hook that records the shown screen and closes it at once, so the
        // modal OpenScreen call returns instead of waiting for a user.
        ScreenFrame::setShownHook([this](ScreenFrame& s) {
            opened.append(Opened{s.objectName(), s.windowTitle(), s.pos(), QApplication::activeModalWidget() == &s,
                                 qobject_cast<frmPassword*>(&s) != nullptr, &s});
            s.closeScreen();
        });
    }

    // An empty hook is installed so that no later test calls a lambda bound to this object's
    // opened list.
    void cleanup() { ScreenFrame::setShownHook({}); }

    void namesOpenTheirScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("objectName"); // empty: nothing opens
        QTest::addColumn<QString>("caption");
        // top and left are in twips, as the screens give them. twips() turns them into the pixel
        // position that the QPoint(left, top) comparison expects, so for example Password sits at
        // x = twips(3800), y = twips(8000).
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");

        QTest::newRow("Password") << "Password"
                                  << "frmPassword"
                                  << " 비밀번호 변경" << 8000 << 3800;
        QTest::newRow("PgmMng") << "PgmMng"
                                << "frmPgmMng"
                                << " 프로그램 관리" << 2000 << 3000;
        QTest::newRow("PwMng") << "PwMng"
                               << "frmPwMng"
                               << " 사용자 관리" << 2000 << 3200;
        QTest::newRow("PgmGrant") << "PgmGrant"
                                  << "frmPgmGrant"
                                  << " 프로그램 권한 관리" << 2300 << 800;
        // Near-miss names follow. Case, a single letter, a trailing blank, the form's own class
        // name and the empty string must all open nothing.
        QTest::newRow("lower case") << "password"
                                    << ""
                                    << "" << 0 << 0;
        QTest::newRow("upper case") << "PWMNG"
                                    << ""
                                    << "" << 0 << 0;
        QTest::newRow("one letter off") << "PgmGRant"
                                        << ""
                                        << "" << 0 << 0;
        QTest::newRow("trailing blank") << "PgmMng "
                                        << ""
                                        << "" << 0 << 0;
        QTest::newRow("form name") << "frmPassword"
                                   << ""
                                   << "" << 0 << 0;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << 0 << 0;
    }

    void namesOpenTheirScreen()
    {
        QFETCH(QString, name);
        QFETCH(QString, objectName);
        QFETCH(QString, caption);
        QFETCH(int, top);
        QFETCH(int, left);
        test::ScriptedPrompter prompts;

        OpenScreen(test::session(), name);

        // Neither a known nor an unknown name may raise a prompt; the unknown ones are ignored
        // silently.
        QVERIFY(prompts.shown.isEmpty());
        if (objectName.isEmpty()) {
            QVERIFY(opened.isEmpty());
            return;
        }
        QCOMPARE(opened.size(), 1);
        const Opened& o = opened.first();
        QCOMPARE(o.objectName, objectName);
        QCOMPARE(o.caption, caption);
        QCOMPARE(o.pos, QPoint(twips(left), twips(top)));
        // modal was true only if the screen was the active modal widget while it was being shown.
        QVERIFY(o.modal);
        QCOMPARE(o.isPasswordDialog, name == QLatin1String("Password"));
        // Closing the screen destroyed it.
        QVERIFY(!o.screen);
    }

    void everyOpeningGetsAFreshScreen()
    {
        test::ScriptedPrompter prompts;
        QStringList seen;
        // This hook replaces the one from init for this test only, and cleanup removes it. The
        // static_cast holds because only the Password screen is opened here.
        ScreenFrame::setShownHook([&](ScreenFrame& s) {
            auto& d = static_cast<frmPassword&>(s);
            // The text is read before anything is typed. If the second opening reused the first
            // screen, seen would end with "typed".
            seen << d.txtEpassword->text();
            d.txtEpassword->setText(QStringLiteral("typed"));
            d.closeScreen();
        });
        OpenScreen(test::session(), QStringLiteral("Password"));
        OpenScreen(test::session(), QStringLiteral("Password"));
        // Nothing typed at one opening is there at the next.
        QCOMPARE(seen, (QStringList{QString(), QString()}));
    }
};

// QTEST_MAIN, unlike the GUI-less main, provides the QApplication that modal widgets need.
QTEST_MAIN(TestDispatcher)
#include "test_dispatcher.moc"

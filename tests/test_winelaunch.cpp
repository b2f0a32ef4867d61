// Modules of both kinds from the real main window: what a module file is
// taken for, the Windows start through Wine with its hand-off in the
// prefix's registry, and the failures along that road. The Wine tests run
// the real Wine and a Windows program built with mingw-w64 that reads the
// hand-off as the suite's modules do.

#include "data/settings.h"
#include "engine/server.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "launcher/winelaunch.h"
#include "tests/support/testsupport.h"
#include "tools/demo.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace keldan;

namespace {

const QString kStartFailed = QStringLiteral("선택한 시스템을 실행하지 못했습니다! 전산실 연락바람.");
const QString kWriteFailed = QStringLiteral("레지스트리 등록실패!!! 전산실 연락바람");

// The headers of a Windows program as far as the start looks at them: the
// DOS header pointing at a PE header for `machine` with a full optional
// header behind it.
QByteArray peFile(quint16 machine, int size = 512)
{
    QByteArray b(size, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3c] = 0x40;
    b.replace(0x40, 4, QByteArray("PE\0\0", 4));
    b[0x44] = char(machine & 0xff);
    b[0x45] = char(machine >> 8);
    b[0x40 + 20] = char(0xf0); // size of the optional header
    return b;
}

QByteArray toCp949(const QString& text)
{
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == size_t(-1))
        return QByteArray();
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// One run of the hand-off reader: its ANSI code page and, by
// "Section\Key", the value read through the wide calls (as text) and
// through the ANSI calls (as bytes); a value it could not read is absent.
struct Reading {
    uint codePage = 0;
    QMap<QString, QString> wide;
    QMap<QString, QByteArray> ansi;
};

QByteArray unhex(const QByteArray& field)
{
    return field == "=" ? QByteArray() : QByteArray::fromHex(field);
}

QList<Reading> readings(const QString& path)
{
    QList<Reading> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    std::optional<Reading> current;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "begin" && fields.size() == 3) {
            current = Reading{};
            current->codePage = fields[2].toUInt();
        } else if (fields.value(0) == "end" && current) {
            out << *current;
            current.reset();
        } else if (current && fields.size() == 3) {
            const QString key = QString::fromLatin1(fields[0]);
            if (fields[1] != "-")
                current->wide.insert(key, QString::fromUtf8(unhex(fields[1])));
            if (fields[2] != "-")
                current->ansi.insert(key, unhex(fields[2]));
        }
    }
    return out;
}

// The eleven values as the settings store holds them after a launch.
QMap<QString, QString> storeValues()
{
    QMap<QString, QString> out;
    QSettings ini(settings::filePath(), QSettings::IniFormat);
    for (const char* key : {"CompCD", "ConnDate", "LoginDept", "LoginID", "LoginName", "SysMag"})
        out.insert(QStringLiteral("Login\\") + QLatin1String(key),
                   ini.value(QStringLiteral("Login/") + QLatin1String(key)).toString());
    for (const char* key : {"ExePath", "UserID", "Password", "ServerIP", "Dbname"})
        out.insert(QStringLiteral("DBinfo\\") + QLatin1String(key),
                   ini.value(QStringLiteral("DBinfo/") + QLatin1String(key)).toString());
    return out;
}

class EnvSet {
public:
    EnvSet(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvSet()
    {
        if (m_old)
            qputenv(m_name.constData(), *m_old);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Ends the Wine server of a test's prefix, and the services it started.
void stopWineServer(const QString& prefix)
{
    QProcess server;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("WINEPREFIX"), prefix);
    server.setProcessEnvironment(e);
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(30000);
}

} // namespace

class TestWineLaunch : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    std::unique_ptr<test::ScriptedPrompter> prompts;
    std::unique_ptr<frmKELDAN> w;
    std::unique_ptr<QTemporaryDir> exeDir;
    std::optional<EnvSet> noPrefix;

    QString shareFile(const QString& code) const
    {
        return engine::ServerAdmin::shareFolder(env->serversRoot(), QStringLiteral("127.0.0.1")) + QLatin1Char('/')
               + code + QLatin1String(".exe");
    }

    void putModule(const QString& code, const QByteArray& content)
    {
        QFile f(shareFile(code));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    void openWindow()
    {
        w = std::make_unique<frmKELDAN>(test::session());
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    // Walks the login panel and presses Enter on the system; true when the
    // launcher ended.
    bool launch(const QString& comp, const QString& user, const QString& password, const QString& system)
    {
        test::ThrowingEnder ender;
        test::typeOver(w->comCompany, comp);
        QTest::keyClick(w->comCompany, Qt::Key_Return);
        test::typeOver(w->txtUserID, user);
        QTest::keyClick(w->txtUserID, Qt::Key_Return);
        test::typeOver(w->txtPassword, password);
        QTest::keyClick(w->txtPassword, Qt::Key_Return);
        test::typeOver(w->comSystem, system);
        try {
            QTest::keyClick(w->comSystem, Qt::Key_Return);
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }

    void smallFixture()
    {
        QVERIFY(env->makeServer());
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10001', '김철수', 'D10', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'Y')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
        });
    }

    // A stand-in for Wine in a folder put first on PATH: it notes each call
    // (arguments, working folder, prefix, locale) in wine.log beside it,
    // stamps the prefix as Wine does when it has made one,
    // and fails the import or the start when the test asks it to.
    QString fakeWine()
    {
        const QString bin = env->path() + QStringLiteral("/fakebin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/wine"));
        if (!script.open(QIODevice::WriteOnly))
            return QString();
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$1|$(pwd)|$WINEPREFIX|$LC_ALL|$WINEDEBUG\" >> '%1/wine.log'\n"
                                    "touch \"$WINEPREFIX/.update-timestamp\"\n"
                                    "if [ \"$1\" = reg ]; then\n"
                                    "  [ -n \"$FAKE_IMPORT_FAILS\" ] && { echo 'reg: the import failed' >&2; exit 1; }\n"
                                    "  exit 0\n"
                                    "fi\n"
                                    "[ -n \"$FAKE_START_FAILS\" ] && exit 3\n"
                                    "exit 0\n")
                         .arg(bin)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return bin;
    }

    QStringList fakeWineCalls()
    {
        QFile f(env->path() + QStringLiteral("/fakebin/wine.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        noPrefix.emplace("WINEPREFIX", QByteArray());
        exeDir = std::make_unique<QTemporaryDir>();
        prompts = std::make_unique<test::ScriptedPrompter>();
    }

    void cleanup()
    {
        w.reset();
        prompts.reset();
        exeDir.reset();
        noPrefix.reset();
        env.reset();
    }

    void moduleKinds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("machine");
        const int linux = int(ModuleKind::Linux), windows = int(ModuleKind::Windows), none = int(ModuleKind::Unknown);
        QTest::newRow("ELF") << QByteArray("\x7f"
                                           "ELF\x02\x01\x01",
                                           7)
                             << linux << 0;
        QTest::newRow("script") << QByteArray("#!/bin/sh\nexit 0\n") << linux << 0;
        QTest::newRow("x86-64 PE") << peFile(0x8664) << windows << 0x8664;
        QTest::newRow("x86 PE") << peFile(0x14c) << windows << 0x14c;
        QTest::newRow("ARM64 PE") << peFile(0xaa64) << windows << 0xaa64;
        QTest::newRow("PE cut in its headers") << peFile(0x8664).left(200) << none << 0;
        QTest::newRow("PE cut before its header") << peFile(0x8664).left(0x42) << none << 0;
        QTest::newRow("DOS program") << QByteArray("MZ").append(QByteArray(300, '\x01')) << none << 0;
        QTest::newRow("text") << QByteArray("hello\n") << none << 0;
        QTest::newRow("empty") << QByteArray() << none << 0;
        QTest::newRow("folder") << QByteArray() << none << -1;
    }

    void moduleKinds()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(int, machine);
        const QString path = env->path() + QStringLiteral("/M.exe");
        if (machine == -1) {
            QVERIFY(QDir().mkpath(path));
            machine = 0;
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const ModuleFile file = inspectModule(path);
        QCOMPARE(int(file.kind), kind);
        QCOMPARE(int(file.machine), machine);
    }

    // Every way the start can fail leaves the launcher open with the
    // launch's messages, the cause first where there is one to name, and the
    // settings store written as before.
    void startFailures_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QString>("failing"); // environment variable for the stand-in, or "nowine"
        QTest::addColumn<QString>("cause"); // part of the error box's text; empty: no box
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("wineCalls");
        QTest::newRow("not a program") << QByteArray("hello\n") << QString() << QString() << kStartFailed << 0;
        QTest::newRow("truncated Windows program")
            << peFile(0x8664).left(100) << QString() << QString() << kStartFailed << 0;
        QTest::newRow("other processor") << peFile(0xaa64) << QString() << QStringLiteral("another processor")
                                         << kStartFailed << 0;
        QTest::newRow("no Wine") << peFile(0x8664) << QStringLiteral("nowine")
                                 << QStringLiteral("install the Debian package wine") << kStartFailed << 0;
        QTest::newRow("import fails") << peFile(0x8664) << QStringLiteral("FAKE_IMPORT_FAILS")
                                      << QStringLiteral("reg: the import failed") << kWriteFailed << 1;
        QTest::newRow("Wine cannot start it") << peFile(0x8664) << QStringLiteral("FAKE_START_FAILS")
                                              << QStringLiteral("exit status 3") << kStartFailed << 2;
        QTest::newRow("prefix is a file")
            << peFile(0x8664) << QStringLiteral("prefixfile") << QStringLiteral("is not a folder") << kStartFailed << 0;
        QTest::newRow("prefix of another user") << peFile(0x8664) << QStringLiteral("foreignprefix")
                                                << QStringLiteral("belongs to another user") << kStartFailed << 0;
        QTest::newRow("32-bit without wine32") << peFile(0x14c) << QStringLiteral("FAKE_START_FAILS")
                                               << QStringLiteral("wine32:i386") << kStartFailed << 2;
    }

    void startFailures()
    {
        QFETCH(QByteArray, module);
        QFETCH(QString, failing);
        QFETCH(QString, cause);
        QFETCH(QString, message);
        QFETCH(int, wineCalls);

        smallFixture();
        test::session().exeFolder = exeDir->path() + QLatin1Char('/');
        putModule(QStringLiteral("ACC"), module);
        const QString bin = fakeWine();
        const QString path = failing == QLatin1String("nowine") ? env->path() + QStringLiteral("/empty")
                                                                : bin + QLatin1Char(':') + qEnvironmentVariable("PATH");
        QDir().mkpath(env->path() + QStringLiteral("/empty"));
        EnvSet pathSet("PATH", path.toLocal8Bit());
        std::optional<EnvSet> fail;
        if (failing.startsWith(QLatin1String("FAKE_")))
            fail.emplace(failing.toLatin1().constData(), QByteArray("1"));
        std::optional<EnvSet> prefixSet;
        const QString odd = env->path() + QStringLiteral("/odd prefix");
        if (failing == QLatin1String("prefixfile")) {
            QFile f(odd);
            QVERIFY(f.open(QIODevice::WriteOnly));
            prefixSet.emplace("WINEPREFIX", QFile::encodeName(odd));
        } else if (failing == QLatin1String("foreignprefix")) {
            if (::getuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(odd));
            QCOMPARE(::chown(QFile::encodeName(odd).constData(), 65534, 65534), 0);
            prefixSet.emplace("WINEPREFIX", QFile::encodeName(odd));
        }
        test::RecordingStarter starter;
        openWindow();

        QVERIFY(!launch(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"), QStringLiteral("ACC")));
        QVERIFY(starter.started.isEmpty());
        QCOMPARE(fakeWineCalls().size(), wineCalls);
        const QStringList texts = prompts->texts();
        if (cause.isEmpty()) {
            QCOMPARE(texts, QStringList{message});
        } else {
            QCOMPARE(texts.size(), 2);
            QVERIFY2(texts[0].contains(cause), qPrintable(texts[0]));
            QCOMPARE(prompts->shown[0].style, 0);
            QCOMPARE(texts[1], message);
        }
        // The settings store holds the launch's hand-off all the same; the
        // password never lies about in the prefix.
        QCOMPARE(storeValues().value(QStringLiteral("Login\\LoginName")), QStringLiteral("김철수"));
        QCOMPARE(storeValues().value(QStringLiteral("DBinfo\\ExePath")), QStringLiteral("ACC"));
        const QString prefix = winePrefix();
        if (QFileInfo(prefix).isDir())
            QCOMPARE(QDir(prefix).entryList({QStringLiteral("*.reg")}, QDir::Files | QDir::Hidden), QStringList());
        // Still usable: the next launch goes on as far as before.
        QVERIFY(w->isVisible());
    }

    // Where Wine runs: the module folder as working folder, the Korean
    // locale, and the prefix named by WINEPREFIX, the site file or, by
    // default, the launcher's own private one.
    void prefixAndLocale_data()
    {
        QTest::addColumn<QString>("own"); // WINEPREFIX
        QTest::addColumn<QString>("site"); // the site file's [Wine] lines
        QTest::addColumn<QString>("prefix"); // relative to the test's folder, "~" for home
        QTest::addColumn<QString>("locale");
        QTest::newRow("default") << QString() << QString() << QStringLiteral("data/keldan/wine")
                                 << QStringLiteral("ko_KR.UTF-8");
        QTest::newRow("site") << QString()
                              << QStringLiteral("Prefix=${KELDAN_TEST_ROOT}/site prefix\nLocale=ko_KR.eucKR\n")
                              << QStringLiteral("site prefix") << QStringLiteral("ko_KR.eucKR");
        QTest::newRow("WINEPREFIX first")
            << QStringLiteral("own") << QStringLiteral("Prefix=${KELDAN_TEST_ROOT}/site\n") << QStringLiteral("own")
            << QStringLiteral("ko_KR.UTF-8");
    }

    void prefixAndLocale()
    {
        QFETCH(QString, own);
        QFETCH(QString, site);
        QFETCH(QString, prefix);
        QFETCH(QString, locale);

        smallFixture();
        test::session().exeFolder = exeDir->path() + QLatin1Char('/');
        putModule(QStringLiteral("ACC"), peFile(0x8664));
        EnvSet pathSet("PATH", (fakeWine() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
        EnvSet root("KELDAN_TEST_ROOT", env->path().toLocal8Bit());
        EnvSet ownPrefix("WINEPREFIX",
                         own.isEmpty() ? QByteArray() : (env->path() + QLatin1Char('/') + own).toLocal8Bit());
        const QString siteDir = env->path() + QStringLiteral("/site-config");
        EnvSet siteDirs("XDG_CONFIG_DIRS", siteDir.toLocal8Bit());
        if (!site.isEmpty()) {
            QDir().mkpath(siteDir + QStringLiteral("/KELDAN"));
            QFile f(siteDir + QStringLiteral("/KELDAN/KELDAN.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Wine]\n" + site.toUtf8());
        }
        openWindow();

        QVERIFY2(launch(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"), QStringLiteral("ACC")),
                 qPrintable(prompts->texts().join(QLatin1Char('|'))));
        const QString expected = env->path() + QLatin1Char('/') + prefix;
        const QString modules = exeDir->path();
        QCOMPARE(fakeWineCalls(),
                 (QStringList{QStringLiteral("reg|%1|%1|%2|-all").arg(expected, locale),
                              QStringLiteral("%1/ACC.exe|%2|%3|%4|-all").arg(modules, modules, expected, locale)}));
        if (own.isEmpty()) {
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(expected).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
        }
    }

    // The must-show road: the demo share holds the Windows reader as a
    // module; the real launcher starts it through the real Wine in a fresh
    // prefix, twice with different logins; each run reads the eleven values
    // through the wide and the ANSI registry calls.
    void handOffThroughWine()
    {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        const QString build = qEnvironmentVariable("KELDAN_BUILD_DIR");
        const QString reader = build + QStringLiteral("/tests/handoff-reader.exe");
        if (wine.isEmpty() || !QFile::exists(reader))
            QSKIP("Wine or the mingw-w64 build of the hand-off reader is missing (scripts/install-deps.sh)");

        tools::DemoOptions demo;
        demo.root = env->serversRoot();
        demo.moduleProgram = build + QStringLiteral("/keldan-module");
        demo.windowsModuleProgram = reader;
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(tools::runDemo(demo, out, err), 0);
        QCOMPARE(ModuleKind(inspectModule(shareFile(QLatin1String(tools::kWindowsDemoSystem))).kind),
                 ModuleKind::Windows);
        tools::saveDemoConnectionSettings(QStringLiteral("127.0.0.1"));
        QVERIFY(ConnectDatabase(test::session()));
        // A module folder whose name is Korean and holds a blank, where the
        // Korean locale is installed (scripts/install-deps.sh makes it).
        QString folder = exeDir->path();
        if (const locale_t korean = ::newlocale(LC_ALL_MASK, "ko_KR.UTF-8", locale_t(0))) {
            ::freelocale(korean);
            folder += QStringLiteral("/모듈 폴더");
            QVERIFY(QDir().mkpath(folder));
        } else {
            qWarning("ko_KR.UTF-8 is not installed: the module folder's name is ASCII");
        }
        test::session().exeFolder = folder + QLatin1Char('/');
        // The second login's name and department hold what the import
        // format must escape, a line break, and a character the Korean code
        // page has not.
        const QString trickyName = QStringLiteral("한\"유\\진=[1]\n둘");
        const QString trickyDept = QStringLiteral("경영\\지원=[팀] 😀");
        env->exec({QStringLiteral("UPDATE human SET kornm = '%1', deptcd = '10100' WHERE comp_cd = '1' AND sawon = "
                                  "'10011'")
                       .arg(trickyName),
                   QStringLiteral("UPDATE department SET deptnms = '%1' WHERE comp_cd = '1' AND deptcd = '10100'")
                       .arg(trickyDept)});

        // The Wine server and its services of the test's prefix end with it.
        const QString prefix = winePrefix();
        const auto stopWine = qScopeGuard([&] { stopWineServer(prefix); });

        const QString results = folder + QStringLiteral("/handoff.txt");
        QList<QMap<QString, QString>> stores;
        const QList<QStringList> logins{
            {QStringLiteral("1"), QStringLiteral("10001"), QStringLiteral("ADMIN01")},
            {QStringLiteral("1"), QStringLiteral("10011"), QStringLiteral("PASS11")},
        };
        for (const QStringList& login : logins) {
            prompts->clear();
            openWindow();
            QVERIFY2(launch(login[0], login[1], login[2], QLatin1String(tools::kWindowsDemoSystem)),
                     qPrintable(prompts->texts().join(QLatin1Char('|'))));
            stores << storeValues();
            QTRY_COMPARE_WITH_TIMEOUT(readings(results).size(), stores.size(), 120000);
        }

        const QList<Reading> read = readings(results);
        QCOMPARE(stores[0].value(QStringLiteral("Login\\LoginName")), QStringLiteral("김영수"));
        QCOMPARE(stores[0].value(QStringLiteral("Login\\LoginDept")), QStringLiteral("전산실"));
        QCOMPARE(stores[1].value(QStringLiteral("Login\\LoginName")), trickyName);
        QCOMPARE(stores[1].value(QStringLiteral("Login\\LoginDept")), trickyDept);
        QCOMPARE(stores[1].value(QStringLiteral("Login\\ConnDate")), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(stores[1].value(QStringLiteral("DBinfo\\Password")), QStringLiteral("tulip"));
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(read[run].codePage, 949u);
            QCOMPARE(read[run].wide.size(), 11);
            for (auto it = stores[run].cbegin(); it != stores[run].cend(); ++it) {
                QCOMPARE(read[run].wide.value(it.key()), it.value());
                QByteArray ansi = toCp949(it.value());
                // The emoji has no place in code page 949: each of its two
                // UTF-16 halves comes through the ANSI calls as '?'.
                if (it.value().endsWith(QStringLiteral(" 😀")))
                    ansi = toCp949(it.value().chopped(2)) + "??";
                QVERIFY2(!ansi.isEmpty() || it.value().isEmpty(), qPrintable(it.key()));
                QCOMPARE(read[run].ansi.value(it.key()), ansi);
            }
        }
        // The module ran in the module folder, in the launcher's own prefix.
        QVERIFY(QFile::exists(prefix + QStringLiteral("/drive_c")));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(prefix).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    // Two launchers start the module on one prefix at the same moment: each
    // run reads one launch's eleven values, never some of each.
    void twoLaunchersOnOnePrefix()
    {
        const QString build = qEnvironmentVariable("KELDAN_BUILD_DIR");
        const QString reader = build + QStringLiteral("/tests/handoff-reader.exe");
        if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty() || !QFile::exists(reader))
            QSKIP("Wine or the mingw-w64 build of the hand-off reader is missing (scripts/install-deps.sh)");
        const QString module = exeDir->path() + QStringLiteral("/ACC.exe");
        QVERIFY(QFile::copy(reader, module));
        const QString prefix = winePrefix();
        const auto stopWine = qScopeGuard([&] { stopWineServer(prefix); });

        // The first start makes the prefix; the two after it race.
        const auto worker = [&](const QString& tag) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(build + QStringLiteral("/tests/winelaunchworker"), {module, tag});
            return p;
        };
        auto first = worker(QStringLiteral("처음"));
        QVERIFY(first->waitForFinished(300000));
        QCOMPARE(first->exitCode(), 0);
        const QString results = exeDir->path() + QStringLiteral("/handoff.txt");
        QTRY_COMPARE_WITH_TIMEOUT(readings(results).size(), 1, 60000);

        auto a = worker(QStringLiteral("가"));
        auto b = worker(QStringLiteral("나"));
        QVERIFY(a->waitForFinished(120000));
        QVERIFY(b->waitForFinished(120000));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readings(results).size(), 3, 60000);

        QSet<QString> tags;
        for (const Reading& r : readings(results).mid(1)) {
            QCOMPARE(r.wide.size(), 11);
            const QString tag = r.wide.first().section(QLatin1Char('-'), 0, 0);
            for (auto it = r.wide.cbegin(); it != r.wide.cend(); ++it)
                QCOMPARE(it.value(), tag + QLatin1Char('-') + it.key().section(QLatin1Char('\\'), 1));
            tags << tag;
        }
        QCOMPARE(tags, (QSet<QString>{QStringLiteral("가"), QStringLiteral("나")}));
    }
};

QTEST_MAIN(TestWineLaunch)
#include "test_winelaunch.moc"

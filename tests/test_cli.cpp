// The command lines of the four programs, run as built: --help and
// --version answer without a display, a settings store or a database, and
// anything unknown is refused with status 2 and a pointer to --help.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Holds one finished run. rc stays -1 when the program did not start or was still running after
// the time limit, and becomes -2 when it did not exit normally. Both values differ from any status
// a normal exit can report to the test.
struct Run {
    int rc = -1;
    QString out;
    QString err;
};

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAndRefuses_data();
    void answersAndRefuses();

private:
    Run run(const QString& program, const QStringList& args);

    // Folder holding the four built programs, taken from KELDAN_BUILD_DIR in initTestCase.
    QString m_build;
    // Empty home for every run. Each run's settings and servers are pointed inside it, and
    // answersAndRefuses fails if anything appears in it afterwards.
    QTemporaryDir m_home;
};

void TestCli::initTestCase()
{
    // Without this variable no program path can be built, so the whole test stops here before any
    // row runs.
    m_build = qEnvironmentVariable("KELDAN_BUILD_DIR");
    QVERIFY2(!m_build.isEmpty(), "KELDAN_BUILD_DIR names the build folder");
    QVERIFY(m_home.isValid());
}

// Runs one program with the given arguments, without a display and with its config and server
// folders moved into m_home. It waits up to 10 s for the start and 20 s for the end.
Run TestCli::run(const QString& program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: answering must not need one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Both locations lie under m_home, so any settings store or server a program creates lands
    // where answersAndRefuses checks for emptiness.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QLatin1String("/config"));
    env.insert(QStringLiteral("KELDAN_SERVERS"), m_home.path() + QLatin1String("/servers"));

    Run r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_build + QLatin1Char('/') + program, args);
    // A program that never starts leaves rc at -1, and that fails the status comparison.
    if (!p.waitForStarted(10000))
        return r;
    // On a timeout the process is killed and reaped before returning, so it does not outlive the
    // QProcess; rc stays -1.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash is reported as -2, so it can never match the expected status 0 or 2.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestCli::answersAndRefuses_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    // Matched with DotMatchesEverythingOption, so ".*" in the help pattern can span lines.
    QTest::addColumn<QString>("out"); // a pattern for standard output
    // Compared whole, so a refusal's message must have exactly this text and its two trailing
    // newlines.
    QTest::addColumn<QString>("err"); // standard error, exactly

    // Builds the exact two-line refusal. For example, keldan with --frob gives "keldan: unknown
    // option '--frob'" followed by "Try 'keldan --help' for more information.", each ending in a
    // newline.
    auto refused = [](const QString& program, const QString& what, const QString& arg) {
        return QStringLiteral("%1: %2 '%3'\nTry '%1 --help' for more information.\n").arg(program, what, arg);
    };
    // Each of the four programs gets the same five rows: two help forms, --version, an unknown
    // option, and an unknown option placed before --help.
    for (const char* name : {"keldan", "keldan-sql", "keldan-demo", "keldan-module"}) {
        const QString program = QLatin1String(name);
        QTest::addRow("%s --help", name) << program << QStringList{QStringLiteral("--help")} << 0
                                         << QStringLiteral("^Usage: %1 .*--version").arg(program) << QString();
        QTest::addRow("%s -h", name) << program << QStringList{QStringLiteral("-h")} << 0
                                     << QStringLiteral("^Usage: %1 ").arg(program) << QString();
        // Accepts only the program name, a space, dotted numbers and one newline, for example
        // "keldan 1.2.3" and a newline; any other line fails.
        QTest::addRow("%s --version", name)
            << program << QStringList{QStringLiteral("--version")} << 0
            << QStringLiteral("^%1 \\d+\\.\\d+(\\.\\d+)*\\n$").arg(program) << QString();
        // "^$" requires that a refused line prints nothing on standard output.
        QTest::addRow("%s --frob", name) << program << QStringList{QStringLiteral("--frob")} << 2
                                         << QStringLiteral("^$")
                                         << refused(program, QStringLiteral("unknown option"),
                                                    QStringLiteral("--frob"));
        // Refused even when help is asked for after it: the line is wrong.
        QTest::addRow("%s --frob --help", name)
            << program << QStringList{QStringLiteral("--frob=1"), QStringLiteral("--help")} << 2 << QStringLiteral("^$")
            << refused(program, QStringLiteral("unknown option"), QStringLiteral("--frob=1"));
    }
    // Qt's own options do not slip through to Qt.
    QTest::newRow("keldan -platform") << QStringLiteral("keldan")
                                      << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << 2
                                      << QStringLiteral("^$")
                                      << refused(QStringLiteral("keldan"), QStringLiteral("unknown option"),
                                                 QStringLiteral("-platform"));
    // A word without a dash is refused as an argument, not as an option.
    QTest::newRow("keldan argument") << QStringLiteral("keldan") << QStringList{QStringLiteral("ACCNT")} << 2
                                     << QStringLiteral("^$")
                                     << refused(QStringLiteral("keldan"), QStringLiteral("unexpected argument"),
                                                QStringLiteral("ACCNT"));
    // The x after --print is refused as an unexpected argument, so --print here takes no value.
    QTest::newRow("module argument") << QStringLiteral("keldan-module")
                                     << QStringList{QStringLiteral("--print"), QStringLiteral("x")} << 2
                                     << QStringLiteral("^$")
                                     << refused(QStringLiteral("keldan-module"), QStringLiteral("unexpected argument"),
                                                QStringLiteral("x"));
    // One dash and a word: named as typed, not letter by letter.
    QTest::newRow("sql -frob") << QStringLiteral("keldan-sql") << QStringList{QStringLiteral("-frob")} << 2
                               << QStringLiteral("^$")
                               << refused(QStringLiteral("keldan-sql"), QStringLiteral("unknown option"),
                                          QStringLiteral("-frob"));
    // An option missing its value has its own wording, so this row spells the error text out
    // instead of using refused.
    QTest::newRow("sql missing value") << QStringLiteral("keldan-sql") << QStringList{QStringLiteral("-U")} << 2
                                       << QStringLiteral("^$")
                                       << QStringLiteral("keldan-sql: Missing value after '-U'.\n"
                                                         "Try 'keldan-sql --help' for more information.\n");
    QTest::newRow("demo argument") << QStringLiteral("keldan-demo") << QStringList{QStringLiteral("now")} << 2
                                   << QStringLiteral("^$")
                                   << refused(QStringLiteral("keldan-demo"), QStringLiteral("unexpected argument"),
                                              QStringLiteral("now"));
}

void TestCli::answersAndRefuses()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Run r = run(program, args);
    // On a wrong status the failure shows what the program printed on standard error.
    QVERIFY2(r.rc == rc, qPrintable(QStringLiteral("status %1, error output: %2").arg(r.rc).arg(r.err)));
    QVERIFY2(QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption).match(r.out).hasMatch(),
             qPrintable(r.out));
    // Standard error is compared after output, so a refusal must also leave standard output empty.
    QCOMPARE(r.err, err);
    // Nothing was started: no settings store written, no server made.
    QVERIFY(QDir(m_home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The test's own process needs no display either.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"

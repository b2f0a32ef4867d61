// The embedded server under several processes at once, each a client with
// its own connection (tests/loadworker.cpp): writers doing read-then-write
// transactions, readers and a long SELECT all at once, and a client killed
// in the middle of its transaction.
#include "data/databasemodules.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>

using namespace keldan;

namespace {

constexpr int kWriters = 8;
constexpr int kReaders = 2;
constexpr int kRounds = 40;

QString workerPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/loadworker");
}

// The numbers of a worker's result line, "done=40 lock=0 ...".
QHash<QString, double> resultOf(QProcess& p)
{
    QHash<QString, double> out;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pair(QStringLiteral("(\\w+)=([0-9.]+)"));
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.insert(m.captured(1), m.captured(2).toDouble());
    }
    return out;
}

std::unique_ptr<QProcess> start(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(workerPath(), args);
    return p;
}

bool waitForLine(QProcess& p, const QByteArray& line)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        if (p.canReadLine())
            return p.readLine().trimmed() == line;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

QString value(const QString& statement)
{
    std::unique_ptr<db::Recordset> rs;
    QString sql = statement;
    OpenRecordset(test::session().connection(), rs, sql);
    return rs->Eof() ? QString() : rs->Fields(0).toString();
}

} // namespace

class TestLoad : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<test::TempEnv>();
        QVERIFY(m_env->makeServer());
        m_env->exec({"CREATE TABLE load_counter (id int PRIMARY KEY, n varchar(20))",
                     "CREATE TABLE load_log (writer varchar(10), round varchar(10), n varchar(20),"
                     " PRIMARY KEY (writer, round))",
                     "INSERT INTO load_counter VALUES ('1', '0')"});
    }
    void cleanup() { m_env.reset(); }

    void writersReadersAndALongSelect();
    void killedClientIsRolledBack();

private:
    std::unique_ptr<test::TempEnv> m_env;
};

// Every write lands, nobody meets a lock error, the readers always see the
// counter and the log agree, and a long SELECT running all along does not
// hold the writers up.
void TestLoad::writersReadersAndALongSelect()
{
    const QString root = m_env->serversRoot();
    const QString stop = m_env->path() + "/stop";
    auto longSelect = start({"long", root, stop});
    QVERIFY(waitForLine(*longSelect, "ready"));

    std::vector<std::unique_ptr<QProcess>> workers;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < kWriters; ++i)
        workers.push_back(start({"writer", root, QString::number(i), QString::number(kRounds)}));
    for (int i = 0; i < kReaders; ++i)
        workers.push_back(start({"reader", root, QString::number(i), QString::number(kRounds * 5)}));

    double writerMaxMs = 0;
    for (size_t i = 0; i < workers.size(); ++i) {
        QProcess& p = *workers[i];
        QVERIFY2(p.waitForFinished(240000), "a worker did not finish in time");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const auto r = resultOf(p);
        const bool isWriter = i < size_t(kWriters);
        QCOMPARE(r.value("done"), double(isWriter ? kRounds : kRounds * 5));
        QCOMPARE(r.value("lock"), 0.0);
        QCOMPARE(r.value("other"), 0.0);
        QCOMPARE(r.value("inconsistent"), 0.0);
        if (isWriter)
            writerMaxMs = std::max(writerMaxMs, r.value("maxms"));
    }
    const qint64 allMs = all.elapsed();
    QVERIFY2(longSelect->state() == QProcess::Running, "the long SELECT ended before the writers");

    // One more write while the long SELECT still reads, with no other
    // writer about: what the reader costs a writer alone.
    QTest::qWait(100);
    QElapsedTimer alone;
    alone.start();
    db::Connection& conn = test::session().connection();
    ExecuteSql(conn, "BEGIN TRAN");
    ExecuteSql(conn, "UPDATE load_counter SET n = n WHERE id = 1");
    ExecuteSql(conn, "COMMIT TRAN");
    const double aloneMs = alone.nsecsElapsed() / 1e6;

    QFile(stop).open(QIODevice::WriteOnly);
    QVERIFY(longSelect->waitForFinished(60000));
    const auto l = resultOf(*longSelect);
    QCOMPARE(l.value("lock") + l.value("other"), 0.0);
    QVERIFY(l.value("done") >= 1);

    qInfo("%d writers x %d rounds, %d readers, 1 long SELECT (%.0f ms each at most): %lld ms; longest writer"
          " transaction %.1f ms; a write beside the long SELECT alone %.1f ms",
          kWriters, kRounds, kReaders, l.value("maxms"), allMs, writerMaxMs, aloneMs);
    // Bounds generous enough for a busy machine: the delay that a reader
    // could cause, the whole SELECT, is far longer.
    QVERIFY2(aloneMs < 1000, qPrintable(QString::number(aloneMs)));

    const int writes = kWriters * kRounds;
    QCOMPARE(value("SELECT n FROM load_counter WHERE id = 1"), QString::number(writes));
    QCOMPARE(value("SELECT count(*) FROM load_log"), QString::number(writes));
    QCOMPARE(value("SELECT count(DISTINCT n) FROM load_log"), QString::number(writes));
    QCOMPARE(test::schemaConnection()->Execute("PRAGMA integrity_check").rows.at(0).at(0).toString(),
             QStringLiteral("ok"));
}

// A client killed outright in the middle of its transaction: the others go
// on as soon as it is gone, and nothing of its transaction remains.
void TestLoad::killedClientIsRolledBack()
{
    auto holder = start({"hold", m_env->serversRoot()});
    QVERIFY(waitForLine(*holder, "holding"));

    db::Connection& conn = test::session().connection();
    conn.CommandTimeout = 1;
    try {
        ExecuteSql(conn, "UPDATE load_counter SET n = '5' WHERE id = 1");
        QFAIL("the write went through while another client held the lock");
    } catch (const db::DbError& e) {
        QCOMPARE(e.entries().at(0).sqlState, QStringLiteral("HYT00"));
    }
    // Readers are not held up even now.
    QCOMPARE(value("SELECT n FROM load_counter WHERE id = 1"), QStringLiteral("0"));

    ::kill(pid_t(holder->processId()), SIGKILL);
    QVERIFY(holder->waitForFinished(10000));
    QCOMPARE(holder->exitStatus(), QProcess::CrashExit);

    conn.CommandTimeout = 10;
    ExecuteSql(conn, "UPDATE load_counter SET n = '5' WHERE id = 1");
    QCOMPARE(value("SELECT n FROM load_counter WHERE id = 1"), QStringLiteral("5"));
    QCOMPARE(value("SELECT count(*) FROM load_log"), QStringLiteral("0"));
    QCOMPARE(test::schemaConnection()->Execute("PRAGMA integrity_check").rows.at(0).at(0).toString(),
             QStringLiteral("ok"));
    conn.CommandTimeout = 30;
}

QTEST_GUILESS_MAIN(TestLoad)
#include "test_load.moc"

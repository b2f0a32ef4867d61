// The management operations of the core without their screens, on a
// recording connection to the embedded server: each sends its statements
// byte for byte and in order, every value quoted (an ID holding a quote
// stays one literal), and each batch opens and ends its own transaction.

#include "core/grants.h"
#include "core/password.h"
#include "core/session.h"
#include "core/users.h"
#include "engine/session.h"
#include "tests/support/testsupport.h"

#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// A read as it reaches the server: through COMMON_SP, its quotes doubled.
QString wrapped(QString statement)
{
    return QLatin1String("EXEC COMMON_SP @sSQL = '") + statement.replace(QLatin1String("'"), QLatin1String("''"))
           + QLatin1Char('\'');
}

} // namespace

class TestManageOps : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    QStringList log;

    static QStringList rows(const QString& sql)
    {
        QStringList out;
        for (const auto& row : test::session().connection().Execute(sql).rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private slots:
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        test::recordStatements(&log, true, [] { return engine::createEmbeddedBackend(); });
        env->exec({
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'OLD  ', 'Y'),"
            " ('A', '10002', 'lower', 'N')",
            "INSERT INTO pgmgrant VALUES ('A', '10001', 'ACC100', 'Y', 'N', 'Y', 'Y', 'N')",
        });
        test::session().management.compCd = QStringLiteral("A");
        log.clear();
    }

    void cleanup()
    {
        env.reset();
        log.clear();
    }

    // The stored password is compared exactly, without the blanks a padded
    // column hands back; the new one is stored as given.
    void passwordCheckAndStore()
    {
        core::Session& s = test::session();
        const QString read = QStringLiteral("SELECT  isnull(password,' ')  FROM sysuser  WHERE  comp_cd = 'A' AND "
                                            "sawon  = '%1'");
        const struct {
            const char* user;
            const char* typed;
            core::OldPasswordCheck expected;
        } cases[] = {
            {"10001", "OLD", core::OldPasswordCheck::Matches},
            {"10001", "old", core::OldPasswordCheck::Wrong},
            {"10002", "LOWER", core::OldPasswordCheck::Wrong},
            {"O'N", "X", core::OldPasswordCheck::NoUser},
        };
        for (const auto& c : cases) {
            s.management.userID = QString::fromUtf8(c.user);
            log.clear();
            QCOMPARE(core::CheckOldPassword(s, QString::fromUtf8(c.typed)), c.expected);
            QCOMPARE(log, QStringList{wrapped(read.arg(QString(s.management.userID).replace("'", "''")))});
        }

        s.management.userID = QStringLiteral("10001");
        log.clear();
        core::StorePassword(s, QStringLiteral("N'EW"));
        QCOMPARE(log,
                 QStringList{"UPDATE  sysuser  SET  password = 'N''EW' WHERE  comp_cd = 'A' AND sawon  = '10001'"});
        QCOMPARE(rows("SELECT password FROM sysuser WHERE sawon = '10001'"), QStringList{"N'EW"});
    }

    // A save updates a user (the manager flag stays) or inserts a user who
    // is no manager; a delete of a number that is no user writes nothing.
    void userSaveAndDelete()
    {
        core::Session& s = test::session();
        const QString check = QStringLiteral("SELECT sawon  FROM sysuser  WHERE  comp_cd = 'A' and sawon = '%1'");

        core::SaveUser(s, QStringLiteral("10001"), QStringLiteral("PW1"));
        core::SaveUser(s, QStringLiteral("O'N"), QStringLiteral("P'W"));
        QCOMPARE(log, (QStringList{
                          wrapped(check.arg("10001")),
                          "UPDATE sysuser SET password = 'PW1'  WHERE  comp_cd = 'A' and sawon = '10001'",
                          wrapped(check.arg("O''N")),
                          "INSERT INTO sysuser (comp_cd,sawon,password,sysmng_yn) VALUES('A','O''N','P''W','N');",
                      }));
        QCOMPARE(rows("SELECT sawon, password, sysmng_yn FROM sysuser WHERE comp_cd = 'A' ORDER BY 1"),
                 (QStringList{"10001|PW1|Y", "10002|lower|N", "O'N|P'W|N"}));

        log.clear();
        QVERIFY(!core::DeleteUser(s, QStringLiteral("X'Y")));
        QVERIFY(core::DeleteUser(s, QStringLiteral("10001")));
        QCOMPARE(log, (QStringList{
                          wrapped(check.arg("X''Y")),
                          wrapped(check.arg("10001")),
                          "DELETE  FROM  sysuser WHERE  comp_cd = 'A' and sawon = '10001'",
                      }));
        // The grants of a deleted user stay.
        QCOMPARE(rows("SELECT count(*) FROM pgmgrant WHERE sawon = '10001'"), QStringList{"1"});
    }

    // A grant updates a held program and inserts a new one in one
    // transaction; what runs before the commit runs inside it.
    void grantBatch()
    {
        core::Session& s = test::session();
        const QString key = QStringLiteral(" WHERE  comp_cd = 'A' and sawon = '10001' and program_id= '%1'");
        const core::Rights rights{"Y", "N", "N", "Y", "Y"};
        bool insideTransaction = false;
        const core::BatchResult result = core::GrantRights(s, QStringLiteral("10001"),
                                                           {QStringLiteral("ACC100"), QStringLiteral("N'W")}, rights,
                                                           [&] {
                                                               insideTransaction = s.connection().inTransaction();
                                                               log << QStringLiteral("<before commit>");
                                                           });

        QCOMPARE(result.outcome, core::BatchResult::Outcome::Stored);
        QVERIFY(insideTransaction);
        QCOMPARE(log, (QStringList{
                          "<begin>",
                          wrapped("SELECT program_id  FROM pgmgrant  " + key.arg("ACC100")),
                          "UPDATE pgmgrant SET save_yn = 'Y', delete_yn = 'N', query_yn = 'N', print_yn = 'Y', "
                          "process_yn = 'Y'"
                              + key.arg("ACC100"),
                          wrapped("SELECT program_id  FROM pgmgrant  " + key.arg("N''W")),
                          "INSERT INTO pgmgrant (comp_cd,sawon,program_id,save_yn,delete_yn,query_yn,print_yn,"
                          "process_yn) VALUES('A','10001','N''W','Y','N','N','Y','Y');",
                          "<before commit>",
                          "<commit>",
                      }));
        QCOMPARE(rows("SELECT program_id, save_yn + delete_yn + query_yn + print_yn + process_yn FROM pgmgrant"
                      " ORDER BY 1"),
                 (QStringList{"ACC100|YNNYY", "N'W|YNNYY"}));
    }

    // A change with no right revokes; a grant the user does not hold
    // undoes the whole batch, and nothing runs before a commit.
    void changeBatchStopsAtAMissingGrant()
    {
        core::Session& s = test::session();
        const QString key = QStringLiteral(" WHERE  comp_cd = 'A' and sawon = '10001' and program_id= '%1'");
        bool ranBeforeCommit = false;
        const core::BatchResult result =
            core::ChangeRights(s, QStringLiteral("10001"), {QStringLiteral("ACC100"), QStringLiteral("NONE")},
                               core::Rights{"N", "N", "N", "N", "N"}, [&] { ranBeforeCommit = true; });

        QCOMPARE(result.outcome, core::BatchResult::Outcome::NoProgram);
        QVERIFY(!result.rollbackFailed);
        QVERIFY(!ranBeforeCommit);
        QVERIFY(!s.connection().inTransaction());
        QCOMPARE(log, (QStringList{
                          "<begin>",
                          wrapped("SELECT program_id  FROM pgmgrant  " + key.arg("ACC100")),
                          "DELETE  FROM  pgmgrant " + key.arg("ACC100"),
                          wrapped("SELECT program_id  FROM pgmgrant  " + key.arg("NONE")),
                          "<rollback>",
                      }));
        QCOMPARE(rows("SELECT program_id FROM pgmgrant"), QStringList{"ACC100"});
    }
};

QTEST_MAIN(TestManageOps)
#include "test_manage_ops.moc"

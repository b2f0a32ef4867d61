#pragma once
// The two ways a session runs what it is sent: a batch of statements,
// translated into SQLite and run in order, and a stored procedure call,
// looked up in the database's catalog and run as its kind says.

#include "data/dbtypes.h"
#include "engine/dialect.h"
#include "engine/statementcache.h"
#include "engine/translationcache.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace keldan::engine {

// The most a result may hold before its statement is ended with a
// database error: KELDAN_RESULT_ROWS rows (default 5,000,000) and
// KELDAN_RESULT_MB megabytes as the rows are held (default 1024).
struct ResultLimits {
    qint64 rows = 5000000;
    qint64 bytes = qint64(1024) * 1024 * 1024;
    static ResultLimits fromEnvironment();
};

// Runs statements on one open SQLite handle of database `databaseName`.
// It keeps prepared statements of the handle, so it must go before the
// handle is closed.
class StatementRunner {
public:
    StatementRunner(sqlite3* db, const QString& databaseName);
    StatementRunner(const StatementRunner&) = delete;
    StatementRunner& operator=(const StatementRunner&) = delete;
    ~StatementRunner();

    // Prepares every statement of a batch, then runs them in order, as SQL
    // Server compiles a batch before it runs any of it: a batch that does
    // not compile changes nothing. A statement that fails while it runs
    // leaves done what ran before it. Statements after one that changes the
    // schema are prepared when their turn comes (their tables may be made
    // by it). The rows of the last statement that has columns are the
    // result.
    bool runBatch(const QString& sql, db::RowSet& result, db::ErrorList& errors);
    bool runProcedure(const dialect::ProcedureCall& call, db::RowSet& result, db::ErrorList& errors);

private:
    // A stored procedure as the catalog describes it.
    struct Procedure {
        QString parameter;
        qint64 maxLength = 0;
        QString kind;
        bool operator==(const Procedure&) const = default;
    };
    enum class Lookup { Found, Unknown, Failed };

    bool undeclared(const QString& variable, db::ErrorList& errors);
    const QStringList& columnNames(sqlite3_stmt* stmt, int columns);
    Lookup lookUpProcedure(const QString& name, Procedure* procedure, db::ErrorList& errors);
    // Reads the procedure from the catalog and runs it; with `remember`, in
    // a read transaction of the runner's own, keeps what the catalog said.
    bool runProcedureLookedUp(const dialect::ProcedureCall& call, bool remember, db::RowSet& result,
                              db::ErrorList& errors);
    bool runProcedureAsKnown(const dialect::ProcedureCall& call, const Procedure& procedure, db::RowSet& result,
                             db::ErrorList& errors);
    unsigned dataVersion() const;
    bool runStatement(sqlite3_stmt* stmt, const std::vector<QByteArray>& values, db::RowSet* rows,
                      db::ErrorList& errors);
    bool runSelectOnly(const QString& procedure, const QString& sql, db::RowSet& result, db::ErrorList& errors);
    bool stepOnce(sqlite3_stmt** stmt, const char* sql);
    bool collectRows(sqlite3_stmt* stmt, int columns, db::RowSet* rows, db::ErrorList& errors);
    bool prepareBatch(const QByteArray& text, std::vector<sqlite3_stmt*>* prepared, const char** deferred,
                      db::ErrorList& errors);

    sqlite3* m_db;
    QString m_dbName;
    sqlite3_stmt* m_procLookup = nullptr;
    sqlite3_stmt* m_beginRead = nullptr;
    sqlite3_stmt* m_endRead = nullptr;
    StatementCache m_cache; // by translated text
    ResultLimits m_limits;
    TranslationCache m_translations;
    // The procedures called so far, with the database's data version at
    // which each was read from the catalog.
    struct KnownProcedure {
        Procedure procedure;
        unsigned version = 0;
    };
    QHash<QString, KnownProcedure> m_procedures;
    struct ColumnNames {
        std::vector<QByteArray> sources;
        std::vector<bool> declared;
        QStringList names;
    };
    QHash<sqlite3_stmt*, ColumnNames> m_columnNames;
};

} // namespace keldan::engine

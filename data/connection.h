#pragma once
// The database connection as the screens use it: connection string,
// cursor location, time-out, open, execute, transactions and the error
// collection of the last failure. The engine behind it is chosen once,
// explicitly, when the connection is created.

#include "data/backend.h"
#include "data/recordset.h"

#include <memory>

namespace keldan::db {

// The engine named by KELDAN_ENGINE: "embedded" (also when unset or empty)
// or "odbc". Any other value is an error, never a fallback.
bool engineFromEnvironment(EngineKind* kind, QString* error);

class Connection {
public:
    // The engine is taken from KELDAN_ENGINE.
    Connection();
    explicit Connection(std::unique_ptr<Backend> backend);
    ~Connection();

    QString ConnectionString;
    int CursorLocation = 2;
    int ConnectionTimeout = 15;

    // Opens with the connection string; user ID and password come from the
    // string alone. Throws DbError on failure, with Errors() filled.
    void Open();
    bool isOpen() const;

    // Runs a statement directly. Throws DbError on failure.
    RowSet Execute(const QString& sql);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool inTransaction() const;

    // The error entries of the last failed call, in the driver's order.
    const ErrorList& Errors() const { return m_errors; }

private:
    [[noreturn]] void fail(const QString& fallbackDescription);
    Backend& backend();

    std::unique_ptr<Backend> m_backend;
    QString m_engineError;
    ErrorList m_errors;
};

// Creates the backend of an engine.
std::unique_ptr<Backend> createBackend(EngineKind kind);

} // namespace keldan::db

#pragma once
// The database connection as the screens use it: connection string,
// cursor location, time-out, open, execute, transactions and the error
// collection of the last failure. The engine behind it is given when the
// connection is created: a backend, or the factory that makes it.

#include "data/backend.h"
#include "data/recordset.h"

#include <memory>

namespace keldan::db {

class Connection {
public:
    explicit Connection(std::unique_ptr<Backend> backend);
    // The backend is made by `factory` when the connection is first used;
    // a factory that throws leaves it without one until the next use.
    explicit Connection(BackendFactory factory);
    ~Connection();

    QString ConnectionString;
    int CursorLocation = 2;
    int ConnectionTimeout = 15;
    // Seconds a statement may run, waiting for locks included, before the
    // engine stops it with a time-out (HYT00); 0 for no limit. Read at
    // every call, so a change holds from the next statement on.
    int CommandTimeout = 30;

    // Opens with the connection string; user ID and password come from the
    // string alone. Throws DbError on failure, with Errors() filled.
    void Open();
    bool isOpen() const;

    // Runs a statement directly. Throws DbError on failure.
    RowSet Execute(const QString& sql);
    // Runs a procedure call as Execute runs its text.
    RowSet ExecuteCall(const TextCall& call);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool inTransaction() const;

    // The error entries of the last failed call, in the driver's order.
    const ErrorList& Errors() const { return m_errors; }

private:
    [[noreturn]] void fail(const QString& fallbackDescription);
    Backend& backend();
    // The open backend, its errors cleared and the command time-out set;
    // throws as a closed ADO connection does.
    Backend& backendForStatement();

    std::unique_ptr<Backend> m_backend;
    BackendFactory m_factory;
    ErrorList m_errors;
};

} // namespace keldan::db

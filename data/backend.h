#pragma once
// The interface every database engine implements. A connection holds
// exactly one backend, made by the factory the program hands it; the
// program's assembly chooses the engine, and there is never a fallback from
// one engine to another.

#include "data/dbtypes.h"

#include <functional>
#include <memory>
#include <utility>

namespace keldan::db {

// A stored procedure call with one text argument, in parts: the statement
// layer's "EXEC COMMON_SP @sSQL = '<statement>'" is ("COMMON_SP", "@sSQL",
// <statement>), the value as it is meant (its quotes not doubled).
class TextCall {
public:
    TextCall(QString procedure, QString parameter, QString value)
        : m_procedure(std::move(procedure)), m_parameter(std::move(parameter)), m_value(std::move(value))
    {
    }

    const QString& procedure() const { return m_procedure; }
    const QString& parameter() const { return m_parameter; }
    const QString& value() const { return m_value; }
    // The call as a statement text, "EXEC <procedure> <parameter> = '<value
    // with its quotes doubled>'", written on first use: an engine that
    // takes the parts never needs it.
    const QString& text() const;

private:
    QString m_procedure;
    QString m_parameter;
    QString m_value;
    mutable QString m_text;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Opens a session with an ODBC-style connection string. On failure
    // returns false and appends the driver's error entries in order.
    virtual bool open(const QString& connectionString, int timeoutSeconds, ErrorList& errors) = 0;
    virtual bool isOpen() const = 0;

    // Runs one statement text (a batch for engines that take batches).
    // Rows of the last result that has columns are put into `result`
    // (columns empty when the statement returns none). On failure returns
    // false with the error entries; nothing is put into `result`.
    virtual bool execute(const QString& sql, RowSet& result, ErrorList& errors) = 0;

    // Runs a procedure call. An engine that runs the procedure itself may
    // take the parts, and so skip writing the value into a literal and
    // reading it back out; it must answer exactly as execute(call.text())
    // would. The others send the text.
    virtual bool executeCall(const TextCall& call, RowSet& result, ErrorList& errors)
    {
        return execute(call.text(), result, errors);
    }

    virtual bool beginTransaction(ErrorList& errors) = 0;
    virtual bool commit(ErrorList& errors) = 0;
    virtual bool rollback(ErrorList& errors) = 0;
    virtual bool inTransaction() const = 0;

    // The longest a statement, a lock wait included, may take from now on
    // before it is stopped and reported as a time-out (SQL state HYT00);
    // 0 for no limit. Engines without such a limit ignore it.
    virtual void setCommandTimeout(int seconds) { (void)seconds; }
};

enum class EngineKind { Embedded, Odbc };

// Makes the backend of a connection. A factory may throw DbError when it
// cannot give one (an engine that does not exist): the connection reports
// that as the failure of the call that needed the backend.
using BackendFactory = std::function<std::unique_ptr<Backend>()>;

} // namespace keldan::db

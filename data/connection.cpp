/*
 * Implements the connection wrapper over a Backend, and the statement text of TextCall, which is
 * written on first use. Each call first obtains the backend through backend(), which makes it from
 * the factory on first use, and then clears the error list. On failure, fail() throws DbError
 * carrying the collected driver entries, so Errors() reflects only the most recent call.
 */
#include "data/connection.h"

#include "data/quote.h"

namespace keldan::db {

const QString& TextCall::text() const
{
    // The text is built once and cached; a null m_text marks it as not yet written.
    if (m_text.isNull()) {
        const QString quoted = sqlEscape(m_value);
        // 12 covers the fixed parts: "EXEC " (5), the space (1), " = '" (4) and the closing quote
        // (1), with one to spare.
        m_text.reserve(m_procedure.size() + m_parameter.size() + quoted.size() + 12);
        m_text.append(QLatin1String("EXEC ")).append(m_procedure).append(QLatin1Char(' ')).append(m_parameter);
        m_text.append(QLatin1String(" = '")).append(quoted).append(QLatin1Char('\''));
    }
    return m_text;
}

Connection::Connection(std::unique_ptr<Backend> backend) : m_backend(std::move(backend))
{
}

Connection::Connection(BackendFactory factory) : m_factory(std::move(factory))
{
}

Connection::~Connection() = default;

Backend& Connection::backend()
{
    if (!m_backend) {
        m_errors.clear();
        if (m_factory)
            m_backend = m_factory();
        // A missing factory, or one that returns null, raises the same error. m_backend stays
        // empty, so the next call tries the factory again.
        if (!m_backend)
            throw DbError(QStringLiteral("No database engine."));
    }
    return *m_backend;
}

void Connection::fail(const QString& fallbackDescription)
{
    // The runtime's description of a driver failure is the driver's first
    // message, as the data access runtime reports it.
    const QString description = m_errors.empty() ? fallbackDescription : m_errors.front().description;
    throw DbError(description, m_errors);
}

void Connection::Open()
{
    Backend& b = backend();
    m_errors.clear();
    if (!b.open(ConnectionString, ConnectionTimeout, m_errors))
        fail(QStringLiteral("The connection could not be opened."));
}

bool Connection::isOpen() const
{
    return m_backend && m_backend->isOpen();
}

Backend& Connection::backendForStatement()
{
    Backend& b = backend();
    m_errors.clear();
    if (!b.isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the connection is closed."));
    b.setCommandTimeout(CommandTimeout);
    return b;
}

RowSet Connection::Execute(const QString& sql)
{
    RowSet result;
    if (!backendForStatement().execute(sql, result, m_errors))
        fail(QStringLiteral("The statement failed."));
    return result;
}

RowSet Connection::ExecuteCall(const TextCall& call)
{
    RowSet result;
    if (!backendForStatement().executeCall(call, result, m_errors))
        fail(QStringLiteral("The statement failed."));
    return result;
}

void Connection::BeginTrans()
{
    Backend& b = backend();
    m_errors.clear();
    b.setCommandTimeout(CommandTimeout);
    if (!b.beginTransaction(m_errors))
        fail(QStringLiteral("The transaction could not be started."));
}

void Connection::CommitTrans()
{
    Backend& b = backend();
    m_errors.clear();
    b.setCommandTimeout(CommandTimeout);
    if (!b.commit(m_errors))
        fail(QStringLiteral("The transaction could not be committed."));
}

void Connection::RollbackTrans()
{
    Backend& b = backend();
    m_errors.clear();
    // Unlike begin and commit, rollback sets no command time-out, so it runs under whatever limit
    // the last call set.
    if (!b.rollback(m_errors))
        fail(QStringLiteral("The transaction could not be rolled back."));
}

bool Connection::inTransaction() const
{
    return m_backend && m_backend->inTransaction();
}

} // namespace keldan::db

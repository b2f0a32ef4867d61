/*
 * Holds the session's single connection and forwards each statement helper to the matching free
 * function on it. Connecting also passes the session's settings, connection string and options.
 */
#include "core/session.h"

namespace keldan::core {

Session::Session(db::BackendFactory factory) : m_connection(std::make_unique<db::Connection>(std::move(factory)))
{
}

Session::~Session() = default;

void Session::swapConnection(std::unique_ptr<db::Connection>& other)
{
    // A null `other` is ignored, so the session is never left without a connection.
    if (other)
        std::swap(m_connection, other);
}

ConnectResult Session::ConnectDatabase()
{
    return keldan::ConnectDatabase(*m_connection, settings, connectString, connectOptions);
}

void Session::OpenRecordset(std::unique_ptr<db::Recordset>& rs, QString& sql)
{
    keldan::OpenRecordset(*m_connection, rs, sql);
}

QStringList Session::ReadColumn(QString sql)
{
    return keldan::ReadColumn(*m_connection, std::move(sql));
}

bool Session::ReadFirstValue(QString sql, QString* value)
{
    return keldan::ReadFirstValue(*m_connection, std::move(sql), value);
}

void Session::ExecuteSql(const QString& sql)
{
    keldan::ExecuteSql(*m_connection, sql);
}

} // namespace keldan::core

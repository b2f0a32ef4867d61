#include "data/odbc/odbcbackend.h"

#include <QByteArray>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <vector>

// The whole engine speaks the wide-character ODBC calls so that Korean text
// reaches the driver and comes back as UTF-16 whatever the driver's own
// character set is. unixODBC's SQLWCHAR is a 16-bit unit unless built with
// SQL_WCHART_CONVERT, which would break every conversion below.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

namespace keldan::odbc {

namespace {

using db::ErrorEntry;
using db::ErrorList;

// Statement time-out in seconds until the connection sets its own, the data
// access runtime's default command time-out: a server that stops answering
// must not freeze the window forever.
constexpr SQLULEN kCommandTimeoutSeconds = 30;

// Column values are read in pieces of this many UTF-16 units (terminator
// included), so a value of any length arrives whole.
constexpr SQLLEN kChunkUnits = 2048;

const QString kOwnSource = QStringLiteral("ODBC");

std::vector<SQLWCHAR> toWide(const QString& text)
{
    std::vector<SQLWCHAR> wide(text.size() + 1, 0);
    std::copy(text.utf16(), text.utf16() + text.size(), wide.begin());
    return wide;
}

QString fromWide(const SQLWCHAR* text, qsizetype units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), units);
}

// A name or message the driver wrote into `buffer`, `reported` units long by
// its own count. Some drivers count UTF-8 bytes there instead of UTF-16
// units, so the text also ends at its terminator.
QString fromWideBuffer(const std::vector<SQLWCHAR>& buffer, qsizetype reported)
{
    const qsizetype limit = qBound<qsizetype>(0, reported, qsizetype(buffer.size()) - 1);
    const auto end = std::find(buffer.begin(), buffer.begin() + limit, SQLWCHAR(0));
    return fromWide(buffer.data(), end - buffer.begin());
}

// The leading bracketed parts of a driver message ("[FreeTDS][SQL Server]",
// "[unixODBC][Driver Manager]") name the components that reported it.
QString sourceOf(const QString& message)
{
    qsizetype end = 0;
    while (end < message.size() && message.at(end) == QLatin1Char('[')) {
        const qsizetype close = message.indexOf(QLatin1Char(']'), end);
        if (close < 0)
            break;
        end = close + 1;
    }
    return end > 0 ? message.left(end) : kOwnSource;
}

// Appends every diagnostic record of `handle`, in the driver's order. Must
// run right after the failing call: the next call on the handle clears them.
void appendDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, ErrorList& errors)
{
    if (handle == SQL_NULL_HANDLE)
        return;
    std::vector<SQLWCHAR> text(512);
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(), SQLSMALLINT(text.size()),
                                      &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
            text.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(), SQLSMALLINT(text.size()),
                                &length);
        }
        if (!SQL_SUCCEEDED(rc))
            return; // SQL_NO_DATA after the last record
        ErrorEntry entry;
        entry.description = fromWideBuffer(text, length);
        entry.nativeError = native;
        entry.sqlState = fromWide(state, 5);
        entry.source = sourceOf(entry.description);
        errors.push_back(entry);
    }
}

void appendOwnError(ErrorList& errors, const QString& description, const QString& state, qint32 nativeError = 0)
{
    ErrorEntry entry;
    entry.description = description;
    entry.nativeError = nativeError;
    entry.source = kOwnSource;
    entry.sqlState = state;
    errors.push_back(entry);
}

class StatementHandle {
public:
    ~StatementHandle()
    {
        if (handle != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
    SQLHSTMT handle = SQL_NULL_HSTMT;
};

// Reads one column of the current row as text; a NULL becomes a null
// QVariant, an empty value an empty (not null) string.
bool readValue(SQLHSTMT stmt, SQLUSMALLINT column, QVariant& value, ErrorList& errors)
{
    SQLWCHAR buffer[kChunkUnits];
    QString text = QLatin1String("");
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof(buffer), &indicator);
        if (rc == SQL_NO_DATA)
            break; // every piece has been read
        if (!SQL_SUCCEEDED(rc)) {
            appendDiagnostics(SQL_HANDLE_STMT, stmt, errors);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            value = QVariant();
            return true;
        }
        const bool whole = indicator != SQL_NO_TOTAL && indicator < SQLLEN(sizeof(buffer));
        const qsizetype units = whole ? qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR))) : kChunkUnits - 1;
        text += fromWide(buffer, units);
        if (whole)
            break;
    }
    value = text;
    return true;
}

bool fetchAll(SQLHSTMT stmt, SQLSMALLINT columnCount, db::RowSet& rows, ErrorList& errors)
{
    for (SQLSMALLINT c = 1; c <= columnCount; ++c) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLRETURN rc = SQLDescribeColW(stmt, c, name.data(), SQLSMALLINT(name.size()), &length, &type, &size, &digits,
                                       &nullable);
        if (SQL_SUCCEEDED(rc) && length >= SQLSMALLINT(name.size())) {
            name.resize(size_t(length) + 1);
            rc = SQLDescribeColW(stmt, c, name.data(), SQLSMALLINT(name.size()), &length, &type, &size, &digits,
                                 &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            appendDiagnostics(SQL_HANDLE_STMT, stmt, errors);
            return false;
        }
        rows.columns << fromWideBuffer(name, length);
    }

    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc)) {
            appendDiagnostics(SQL_HANDLE_STMT, stmt, errors);
            return false;
        }
        std::vector<QVariant> row(static_cast<size_t>(columnCount));
        for (SQLSMALLINT c = 1; c <= columnCount; ++c) {
            if (!readValue(stmt, SQLUSMALLINT(c), row[size_t(c - 1)], errors))
                return false;
        }
        rows.rows.push_back(std::move(row));
    }
}

class OdbcBackend final : public db::Backend {
public:
    ~OdbcBackend() override
    {
        disconnect();
        if (m_env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    bool open(const QString& connectionString, int timeoutSeconds, ErrorList& errors) override
    {
        // An open session is never dropped silently: it may hold a
        // transaction, and the caller still relies on it.
        if (m_dbc != SQL_NULL_HDBC) {
            appendOwnError(errors, QStringLiteral("The connection is already open."), QStringLiteral("08002"));
            return false;
        }
        // The text goes to the driver NUL-terminated: whatever follows a
        // NUL would be dropped, keys and values alike.
        if (connectionString.contains(QChar(u'\0'))) {
            appendOwnError(errors, QStringLiteral("The connection string holds a NUL character."),
                           QStringLiteral("08001"));
            return false;
        }
        if (!ensureEnvironment(errors))
            return false;
        prepareFreeTdsEnvironment(serverOfConnectionString(connectionString));

        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &dbc))) {
            appendDiagnostics(SQL_HANDLE_ENV, m_env, errors);
            if (errors.empty())
                appendOwnError(errors, QStringLiteral("No connection handle could be allocated."),
                               QStringLiteral("HY001"));
            return false;
        }
        // A driver that cannot limit the login simply waits longer; that is
        // no reason to refuse the connection.
        if (timeoutSeconds >= 0)
            SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)),
                               SQL_IS_UINTEGER);

        std::vector<SQLWCHAR> text = toWide(connectionString);
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, &outLength,
                                               SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            appendDiagnostics(SQL_HANDLE_DBC, dbc, errors);
            if (errors.empty())
                appendOwnError(errors, QStringLiteral("The driver refused the connection without a reason."),
                               QStringLiteral("08001"));
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            return false;
        }
        m_dbc = dbc;
        m_inTransaction = false;
        return true;
    }

    bool isOpen() const override { return m_dbc != SQL_NULL_HDBC; }

    // The driver's query time-out, 0 meaning none, as the connection's.
    void setCommandTimeout(int seconds) override { m_commandTimeout = seconds > 0 ? SQLULEN(seconds) : 0; }

    bool execute(const QString& sql, db::RowSet& result, ErrorList& errors) override
    {
        if (!requireOpen(errors))
            return false;
        // Sent NUL-terminated, the text would end at a NUL and run as a
        // different statement ("DELETE FROM t<NUL> WHERE ..." empties t).
        if (sql.contains(QChar(u'\0'))) {
            appendOwnError(errors, QStringLiteral("Incorrect syntax: the statement holds a NUL character."),
                           QStringLiteral("42000"), 102);
            return false;
        }
        StatementHandle stmt;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt.handle))) {
            stmt.handle = SQL_NULL_HSTMT;
            appendDiagnostics(SQL_HANDLE_DBC, m_dbc, errors);
            return false;
        }
        SQLSetStmtAttrW(stmt.handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(m_commandTimeout),
                        SQL_IS_UINTEGER);

        std::vector<SQLWCHAR> text = toWide(sql);
        SQLRETURN rc = SQLExecDirectW(stmt.handle, text.data(), SQL_NTS);
        // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            appendDiagnostics(SQL_HANDLE_STMT, stmt.handle, errors);
            return false;
        }

        // A batch or a procedure may send row counts and several results;
        // the caller gets the rows of the last result that has columns.
        db::RowSet last;
        for (;;) {
            SQLSMALLINT columnCount = 0;
            if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.handle, &columnCount))) {
                appendDiagnostics(SQL_HANDLE_STMT, stmt.handle, errors);
                return false;
            }
            if (columnCount > 0) {
                db::RowSet rows;
                if (!fetchAll(stmt.handle, columnCount, rows, errors))
                    return false;
                last = std::move(rows);
            }
            rc = SQLMoreResults(stmt.handle);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                appendDiagnostics(SQL_HANDLE_STMT, stmt.handle, errors);
                return false;
            }
        }
        result = std::move(last);
        return true;
    }

    bool beginTransaction(ErrorList& errors) override
    {
        if (!requireOpen(errors))
            return false;
        if (m_inTransaction) {
            appendOwnError(errors, QStringLiteral("A transaction is already active."), QStringLiteral("HY010"));
            return false;
        }
        if (!setAutocommit(false, errors))
            return false;
        m_inTransaction = true;
        return true;
    }

    bool commit(ErrorList& errors) override { return endTransaction(SQL_COMMIT, errors); }
    bool rollback(ErrorList& errors) override { return endTransaction(SQL_ROLLBACK, errors); }
    bool inTransaction() const override { return m_inTransaction; }

private:
    bool ensureEnvironment(ErrorList& errors)
    {
        if (m_env != SQL_NULL_HENV)
            return true;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
            m_env = SQL_NULL_HENV;
            appendOwnError(errors, QStringLiteral("The ODBC driver manager could not be initialised."),
                           QStringLiteral("HY001"));
            return false;
        }
        if (!SQL_SUCCEEDED(
                SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_OV_ODBC3)), 0))) {
            appendDiagnostics(SQL_HANDLE_ENV, m_env, errors);
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = SQL_NULL_HENV;
            return false;
        }
        return true;
    }

    bool requireOpen(ErrorList& errors)
    {
        if (m_dbc != SQL_NULL_HDBC)
            return true;
        appendOwnError(errors, QStringLiteral("The connection is not open."), QStringLiteral("08003"));
        return false;
    }

    bool setAutocommit(bool on, ErrorList& errors)
    {
        const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        if (SQL_SUCCEEDED(
                SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER)))
            return true;
        appendDiagnostics(SQL_HANDLE_DBC, m_dbc, errors);
        return false;
    }

    // A failed commit or roll-back leaves the transaction active, so the
    // caller can still roll it back. Autocommit is switched back on only
    // after the transaction has ended: switching it on earlier would commit
    // the pending work.
    bool endTransaction(SQLSMALLINT completion, ErrorList& errors)
    {
        if (!requireOpen(errors))
            return false;
        if (!m_inTransaction) {
            appendOwnError(errors, QStringLiteral("No transaction is active."), QStringLiteral("HY010"));
            return false;
        }
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, completion))) {
            appendDiagnostics(SQL_HANDLE_DBC, m_dbc, errors);
            return false;
        }
        if (!setAutocommit(true, errors))
            return false;
        m_inTransaction = false;
        return true;
    }

    void disconnect()
    {
        if (m_dbc == SQL_NULL_HDBC)
            return;
        // Work that was never committed is dropped, never stored by the
        // switch back to autocommit or by the driver's own disconnect.
        if (m_inTransaction)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = SQL_NULL_HDBC;
        m_inTransaction = false;
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_inTransaction = false;
    SQLULEN m_commandTimeout = kCommandTimeoutSeconds;
};

void setDefault(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

void prepareFreeTdsEnvironment(const QString& server)
{
    setDefault("TDSVER", QByteArrayLiteral("7.4"));
    // The host part may be an IPv6 address in brackets, whose colons are
    // no port; a comma or a backslash after it is.
    const qsizetype hostEnd = server.startsWith(QLatin1Char('[')) ? server.indexOf(QLatin1Char(']')) : 0;
    const QString rest = server.mid(qMax<qsizetype>(hostEnd, 0));
    if (rest.contains(QLatin1Char(',')) || rest.contains(QLatin1Char('\\')))
        qunsetenv("TDSPORT");
    else
        setDefault("TDSPORT", QByteArrayLiteral("1433"));
}

QString serverOfConnectionString(const QString& text)
{
    QString server;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed();
        QString value;
        i = equals + 1;
        if (i < text.size() && text.at(i) == QLatin1Char('{')) {
            // A braced value ends at a "}" that is not doubled.
            for (++i; i < text.size(); ++i) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i);
            }
            const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
            i = semicolon < 0 ? text.size() : semicolon + 1;
        } else {
            const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
            const qsizetype end = semicolon < 0 ? text.size() : semicolon;
            value = text.mid(i, end - i);
            i = end + 1;
        }
        if (key.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0)
            server = value;
    }
    return server;
}

std::unique_ptr<db::Backend> createOdbcBackend()
{
    return std::make_unique<OdbcBackend>();
}

} // namespace keldan::odbc

// The statement runners of an embedded session.
#include "engine/runners.h"

#include "engine/collation.h"
#include "engine/errors.h"

#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace keldan::engine {

namespace {

// Most values are short ASCII codes and flags: widened directly, they skip
// the general UTF-8 decoder.
QString textValue(const char* text, int size)
{
    QString out(size, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c & 0x80)
            return QString::fromUtf8(text, size);
        d[i] = c;
    }
    return out;
}

// Codes and flags repeat from row to row: an ASCII value equal to the
// column's value in the row before shares its text instead of a copy.
QString textValue(const char* text, int size, QString& previous)
{
    if (size > 0 && size == previous.size()) {
        const QChar* p = previous.constData();
        int i = 0;
        while (i < size && static_cast<unsigned char>(text[i]) < 0x80
               && p[i].unicode() == static_cast<unsigned char>(text[i]))
            ++i;
        if (i == size)
            return previous;
    }
    previous = textValue(text, size);
    return previous;
}

// The name of a result column. A computed column has none, as with SQL
// Server, rather than showing the translated expression.
QString columnName(sqlite3_stmt* stmt, int i)
{
    const char* name = sqlite3_column_name(stmt, i);
    if (!sqlite3_column_decltype(stmt, i) && (std::strchr(name, '?') || std::strstr(name, " COLLATE TSQL")))
        return QString();
    return QString::fromUtf8(name);
}

} // namespace

StatementRunner::StatementRunner(sqlite3* db, const QString& databaseName)
    : m_db(db), m_dbName(databaseName), m_limits(ResultLimits::fromEnvironment())
{
}

StatementRunner::~StatementRunner()
{
    m_cache.clear();
    for (sqlite3_stmt** stmt : {&m_procLookup, &m_beginRead, &m_endRead})
        sqlite3_finalize(*stmt);
}

// The names of a statement's columns, made once for a statement run again
// and again. They are checked against what the statement says each time:
// SQLite prepares a statement anew after a change of the schema, and a
// finalized statement's place may go to another one.
const QStringList& StatementRunner::columnNames(sqlite3_stmt* stmt, int columns)
{
    constexpr qsizetype kMostStatements = 256;
    if (m_columnNames.size() >= kMostStatements && !m_columnNames.contains(stmt))
        m_columnNames.clear();
    ColumnNames& known = m_columnNames[stmt];
    bool same = known.sources.size() == size_t(columns);
    for (int i = 0; same && i < columns; ++i) {
        same = std::strcmp(known.sources[size_t(i)].constData(), sqlite3_column_name(stmt, i)) == 0
               && known.declared[size_t(i)] == (sqlite3_column_decltype(stmt, i) != nullptr);
    }
    if (!same) {
        known.sources.clear();
        known.declared.clear();
        known.names.clear();
        for (int i = 0; i < columns; ++i) {
            known.sources.emplace_back(sqlite3_column_name(stmt, i));
            known.declared.push_back(sqlite3_column_decltype(stmt, i) != nullptr);
            known.names << columnName(stmt, i);
        }
    }
    return known.names;
}

bool StatementRunner::undeclared(const QString& variable, db::ErrorList& errors)
{
    errors.push_back(
        errors::entry(errors::kStateSyntax, 137, QStringLiteral("The variable %1 is not declared.").arg(variable)));
    return false;
}

namespace {

// A statement that changes the schema makes the cached statements stale,
// and the statements after it in its batch may use what it made.
bool changesSchema(sqlite3_stmt* stmt)
{
    if (sqlite3_stmt_readonly(stmt))
        return false;
    const QString keyword = dialect::firstKeyword(QString::fromUtf8(sqlite3_sql(stmt)));
    return keyword == QLatin1String("CREATE") || keyword == QLatin1String("DROP") || keyword == QLatin1String("ALTER");
}

// VACUUM asks the authorizer nothing when it is prepared (it is checked,
// and refused, only on the way, by the ATTACH it runs inside): it is
// refused here, before anything of its batch runs.
bool refusedUnprepared(sqlite3_stmt* stmt)
{
    return dialect::firstKeyword(QString::fromUtf8(sqlite3_sql(stmt))) == QLatin1String("VACUUM");
}

qint64 environmentLimit(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

ResultLimits ResultLimits::fromEnvironment()
{
    ResultLimits limits;
    limits.rows = environmentLimit("KELDAN_RESULT_ROWS", limits.rows);
    limits.bytes = environmentLimit("KELDAN_RESULT_MB", limits.bytes / (1024 * 1024)) * 1024 * 1024;
    return limits;
}

namespace {

// What a row of `columns` values costs to hold, before its texts.
qint64 rowCost(int columns)
{
    return qint64(sizeof(std::vector<QVariant>)) + qint64(columns) * qint64(sizeof(QVariant));
}

} // namespace

// Steps the statement to its end, keeping its columns and rows in `rows`,
// as long as they stay within the result limits.
bool StatementRunner::collectRows(sqlite3_stmt* stmt, int columns, db::RowSet* rows, db::ErrorList& errors)
{
    rows->rows.clear();
    rows->columns = columnNames(stmt, columns);
    QVarLengthArray<QString, 8> previous(columns);
    qint64 held = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (qint64(rows->rows.size()) >= m_limits.rows || held > m_limits.bytes) {
            *rows = db::RowSet();
            errors.push_back(errors::outOfMemory(
                QStringLiteral("The result grows past %1 rows or %2 MB, the most this server holds for a statement "
                               "(KELDAN_RESULT_ROWS, KELDAN_RESULT_MB).")
                    .arg(m_limits.rows)
                    .arg(m_limits.bytes / (1024 * 1024))));
            return false;
        }
        held += rowCost(columns);
        std::vector<QVariant>& row = rows->rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_NULL:
                row.emplace_back();
                break;
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                const int size = sqlite3_column_bytes(stmt, i);
                held += size;
                row.emplace_back(QByteArray(data, size));
                break;
            }
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                const int size = sqlite3_column_bytes(stmt, i);
                held += 2 * qint64(size);
                row.emplace_back(textValue(text, size, previous[size_t(i)]));
                break;
            }
            }
        }
    }
    if (rc != SQLITE_DONE)
        errors.push_back(errors::fromSqlite(m_db, rc));
    return rc == SQLITE_DONE;
}

// Binds the values of the statement's parameters, steps it to its end and
// resets it (it may be a cached one). With `rows` the statement's columns
// and rows are put there. Memory that runs out on the way ends the
// statement with a database error.
bool StatementRunner::runStatement(sqlite3_stmt* stmt, const std::vector<QByteArray>& values, db::RowSet* rows,
                                   db::ErrorList& errors)
{
    // Parameters are numbered ?1, ?2, ... for the whole batch; a statement
    // of a batch binds the numbers it uses.
    const int parameters = std::min(sqlite3_bind_parameter_count(stmt), static_cast<int>(values.size()));
    for (int i = 1; i <= parameters; ++i) {
        const QByteArray& v = values[size_t(i - 1)];
        sqlite3_bind_text(stmt, i, v.constData(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(stmt);
    bool ok = false;
    try {
        if (rows && columns > 0) {
            ok = collectRows(stmt, columns, rows, errors);
        } else {
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
            if (rc != SQLITE_DONE)
                errors.push_back(errors::fromSqlite(m_db, rc));
            ok = rc == SQLITE_DONE;
        }
    } catch (const std::bad_alloc&) {
        if (rows)
            *rows = db::RowSet();
        errors.push_back(errors::outOfMemory());
        ok = false;
    }
    sqlite3_reset(stmt);
    // Values bound to every parameter are all bound anew before the next
    // run; otherwise none may be left for it.
    if (parameters < sqlite3_bind_parameter_count(stmt))
        sqlite3_clear_bindings(stmt);
    return ok;
}

// Prepares the statements of a batch's text in order. A statement that
// does not compile fails the batch before anything runs, unless a
// statement before it changes the schema: then `deferred` points at it,
// to be prepared once those before it have run.
bool StatementRunner::prepareBatch(const QByteArray& text, std::vector<sqlite3_stmt*>* prepared, const char** deferred,
                                   db::ErrorList& errors)
{
    const char* p = text.constData();
    const char* end = p + text.size();
    bool schema = false;
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, p, static_cast<int>(end - p), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) {
            if (schema) {
                *deferred = p;
                return true;
            }
            errors.push_back(errors::fromSqlite(m_db, rc));
            for (sqlite3_stmt* s : *prepared)
                sqlite3_finalize(s);
            prepared->clear();
            return false;
        }
        if (!stmt) // only blanks or comments left
            break;
        prepared->push_back(stmt);
        if (refusedUnprepared(stmt)) {
            errors.push_back(errors::fromSqlite(SQLITE_AUTH, QStringLiteral("not authorized: VACUUM")));
            for (sqlite3_stmt* s : *prepared)
                sqlite3_finalize(s);
            prepared->clear();
            return false;
        }
        schema = schema || changesSchema(stmt);
        p = tail;
    }
    return true;
}

bool StatementRunner::runBatch(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    const dialect::Translation& statement = m_translations.translate(sql);
    if (!statement.variable.isEmpty())
        return undeclared(statement.variable, errors);
    db::RowSet rows;
    if (sqlite3_stmt* stmt = m_cache.find(statement.text, nullptr)) {
        if (!runStatement(stmt, statement.values, &rows, errors))
            return false;
        result = std::move(rows);
        return true;
    }

    std::vector<sqlite3_stmt*> prepared;
    const char* deferred = nullptr;
    if (!prepareBatch(statement.text, &prepared, &deferred, errors))
        return false;
    const bool single = prepared.size() == 1 && !deferred;
    bool schemaChanged = false;
    for (size_t i = 0; i < prepared.size(); ++i) {
        sqlite3_stmt* stmt = prepared[i];
        schemaChanged = schemaChanged || changesSchema(stmt);
        const bool ok = runStatement(stmt, statement.values, &rows, errors);
        if (ok && single && !schemaChanged) {
            m_cache.insert(statement.text, stmt,
                           sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0
                               && dialect::firstKeyword(sql) == QLatin1String("SELECT"));
        } else {
            sqlite3_finalize(stmt);
        }
        if (!ok) {
            for (size_t j = i + 1; j < prepared.size(); ++j)
                sqlite3_finalize(prepared[j]);
            if (schemaChanged)
                m_cache.clear();
            return false;
        }
    }

    // The rest of a batch that changed the schema, one statement at a time.
    const char* end = statement.text.constData() + statement.text.size();
    for (const char* p = deferred; p && p < end;) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, p, static_cast<int>(end - p), 0, &stmt, &tail);
        if (rc != SQLITE_OK) {
            errors.push_back(errors::fromSqlite(m_db, rc));
            m_cache.clear();
            return false;
        }
        if (!stmt)
            break;
        p = tail;
        if (refusedUnprepared(stmt)) {
            sqlite3_finalize(stmt);
            errors.push_back(errors::fromSqlite(SQLITE_AUTH, QStringLiteral("not authorized: VACUUM")));
            m_cache.clear();
            return false;
        }
        const bool ok = runStatement(stmt, statement.values, &rows, errors);
        sqlite3_finalize(stmt);
        if (!ok) {
            m_cache.clear();
            return false;
        }
    }
    if (schemaChanged)
        m_cache.clear();
    result = std::move(rows);
    return true;
}

// Runs one of the session's own fixed statements, prepared on first use.
bool StatementRunner::stepOnce(sqlite3_stmt** stmt, const char* sql)
{
    if (!*stmt && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        *stmt = nullptr;
        return false;
    }
    const int rc = sqlite3_step(*stmt);
    sqlite3_reset(*stmt);
    return rc == SQLITE_DONE;
}

unsigned StatementRunner::dataVersion() const
{
    unsigned version = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

StatementRunner::Lookup StatementRunner::lookUpProcedure(const QString& name, Procedure* procedure,
                                                         db::ErrorList& errors)
{
    if (!m_procLookup
        && sqlite3_prepare_v3(m_db, "SELECT parameter, max_length, kind FROM keldan_procedures WHERE name = ?1", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_procLookup, nullptr)
               != SQLITE_OK) {
        m_procLookup = nullptr;
        return Lookup::Unknown;
    }
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(m_procLookup, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_procLookup);
    if (rc == SQLITE_ROW) {
        procedure->parameter = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_procLookup, 0)));
        procedure->maxLength = sqlite3_column_int64(m_procLookup, 1);
        procedure->kind = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_procLookup, 2)));
    } else if (rc != SQLITE_DONE) {
        errors.push_back(errors::fromSqlite(m_db, rc));
    }
    sqlite3_reset(m_procLookup);
    sqlite3_clear_bindings(m_procLookup);
    return rc == SQLITE_ROW ? Lookup::Found : rc == SQLITE_DONE ? Lookup::Unknown : Lookup::Failed;
}

bool StatementRunner::runProcedure(const dialect::ProcedureCall& call, db::RowSet& result, db::ErrorList& errors)
{
    // Inside the caller's transaction the catalog is read each time: what
    // it says there may yet be rolled back.
    if (!sqlite3_get_autocommit(m_db))
        return runProcedureLookedUp(call, false, result, errors);

    // A procedure called before runs as it was found in the catalog, in
    // the read transaction of its own statement alone, when that statement
    // saw the database as it was when the procedure was read (its data
    // version unchanged). A 'select' procedure changes nothing, so after a
    // change, or a failure (which may come before any read), its answer is
    // kept if the catalog still says the same, and otherwise it runs again
    // as a procedure not called before.
    if (const auto known = m_procedures.constFind(call.name); known != m_procedures.cend()) {
        // Left alone by the run; the entry changes only below.
        const KnownProcedure& was = *known;
        const size_t firstError = errors.size();
        db::RowSet rows;
        const bool ok = runProcedureAsKnown(call, was.procedure, rows, errors);
        bool current = ok && dataVersion() == was.version;
        if (!current) {
            Procedure now;
            db::ErrorList ignored;
            current = lookUpProcedure(call.name, &now, ignored) == Lookup::Found && now == was.procedure;
            if (current)
                m_procedures[call.name].version = dataVersion();
            else
                m_procedures.remove(call.name);
        }
        if (current) {
            if (ok)
                result = std::move(rows);
            return ok;
        }
        errors.resize(firstError);
    }

    // Otherwise the catalog look-up and the procedure's own statement share
    // one read transaction, so that the procedure runs as it was found.
    if (!stepOnce(&m_beginRead, "BEGIN")) {
        errors.push_back(errors::fromSqlite(m_db, sqlite3_errcode(m_db)));
        return false;
    }
    const bool ok = runProcedureLookedUp(call, true, result, errors);
    if (!sqlite3_get_autocommit(m_db) && !stepOnce(&m_endRead, "COMMIT"))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

bool StatementRunner::runProcedureLookedUp(const dialect::ProcedureCall& call, bool remember, db::RowSet& result,
                                           db::ErrorList& errors)
{
    Procedure procedure;
    switch (lookUpProcedure(call.name, &procedure, errors)) {
    case Lookup::Found:
        break;
    case Lookup::Unknown:
        errors.push_back(errors::entry(
            errors::kStateSyntax, 2812,
            QStringLiteral("There is no stored procedure named '%1' in database '%2'.").arg(call.name, m_dbName)));
        return false;
    case Lookup::Failed:
        return false;
    }
    // The data version of the read transaction that read the catalog.
    if (remember)
        m_procedures.insert(call.name, KnownProcedure{procedure, dataVersion()});
    return runProcedureAsKnown(call, procedure, result, errors);
}

bool StatementRunner::runProcedureAsKnown(const dialect::ProcedureCall& call, const Procedure& procedure,
                                          db::RowSet& result, db::ErrorList& errors)
{
    const QString& parameter = procedure.parameter;
    const qint64 maxLength = procedure.maxLength;
    const QString& kind = procedure.kind;

    if (call.arguments.size() > 1) {
        errors.push_back(errors::entry(errors::kStateSyntax, 8144,
                                       QStringLiteral("Procedure '%1' was given too many arguments.").arg(call.name)));
        return false;
    }
    if (call.arguments.empty()) {
        errors.push_back(
            errors::entry(errors::kStateSyntax, 201,
                          QStringLiteral("Procedure '%1' expects the parameter '%2', which was not supplied.")
                              .arg(call.name, parameter)));
        return false;
    }
    const dialect::Argument& arg = call.arguments.front();
    if (!arg.name.isEmpty() && arg.name != parameter && compareTsql(arg.name.toUtf8(), parameter.toUtf8()) != 0) {
        errors.push_back(errors::entry(errors::kStateSyntax, 8145,
                                       QStringLiteral("'%1' is not a parameter of procedure '%2'; it takes '%3'.")
                                           .arg(arg.name, call.name, parameter)));
        return false;
    }
    if (arg.value.size() > maxLength) {
        errors.push_back(
            errors::entry(QStringLiteral("22001"), 8152,
                          QStringLiteral("The value of '%1' holds %2 characters; procedure '%3' takes at most %4.")
                              .arg(parameter)
                              .arg(arg.value.size())
                              .arg(call.name)
                              .arg(maxLength)));
        return false;
    }
    if (kind == QLatin1String("select"))
        return runSelectOnly(call.name, arg.value, result, errors);
    errors.push_back(
        errors::entry(errors::kStateGeneral, 50000,
                      QStringLiteral("Procedure '%1' is of a kind this server cannot run: '%2'.").arg(call.name, kind)));
    return false;
}

// The body of a 'select' procedure: exactly one statement, and that one a
// SELECT that changes nothing.
bool StatementRunner::runSelectOnly(const QString& procedure, const QString& sql, db::RowSet& result,
                                    db::ErrorList& errors)
{
    auto notSelect = [&] {
        errors.push_back(errors::entry(
            errors::kStateSyntax, 50000,
            QStringLiteral("Procedure '%1' runs a SELECT statement only; it was given something else.").arg(procedure)));
        return false;
    };

    const dialect::Translation& statement = m_translations.translate(sql);
    if (!statement.variable.isEmpty())
        return undeclared(statement.variable, errors);
    bool readOnlySelect = false;
    sqlite3_stmt* stmt = m_cache.find(statement.text, &readOnlySelect);
    if (stmt && !readOnlySelect)
        return notSelect();
    if (!stmt) {
        const QByteArray& text = statement.text;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) {
            errors.push_back(errors::fromSqlite(m_db, rc));
            return false;
        }
        if (!stmt)
            return notSelect();
        if (!dialect::isBlank(QByteArrayView(tail, text.constData() + text.size()))) {
            sqlite3_finalize(stmt);
            errors.push_back(
                errors::entry(errors::kStateSyntax, 50000,
                              QStringLiteral("Procedure '%1' runs exactly one statement; the text holds a second one.")
                                  .arg(procedure)));
            return false;
        }
        if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0
            || dialect::firstKeyword(sql) != QLatin1String("SELECT")) {
            sqlite3_finalize(stmt);
            return notSelect();
        }
        m_cache.insert(text, stmt, true);
    }
    db::RowSet rows;
    if (!runStatement(stmt, statement.values, &rows, errors))
        return false;
    result = std::move(rows);
    return true;
}

} // namespace keldan::engine

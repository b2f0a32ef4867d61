#pragma once
// Value types shared by the statement layer and every database engine.
// Qt Core only: the engines and the data layer know nothing of forms.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace keldan::db {

// One entry of a connection's error collection, as an ODBC driver reports it.
struct ErrorEntry {
    QString description;
    qint32 nativeError = 0;
    QString source;
    QString sqlState;
};

using ErrorList = std::vector<ErrorEntry>;

// The rows of one statement, all read at once. A NULL column value is a
// null QVariant; every other value is held as the engine returned it.
struct RowSet {
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
};

// A failure of the database or of a statement, raised into the caller the
// way the data access runtime raises a run-time error. what() and
// description() are the runtime's description of the failure; entries()
// holds the driver's error records in order (possibly none).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description, ErrorList entries = {})
        : std::runtime_error(description.toStdString()), m_description(description), m_entries(std::move(entries))
    {
    }

    const QString& description() const { return m_description; }
    const ErrorList& entries() const { return m_entries; }

private:
    QString m_description;
    ErrorList m_entries;
};

} // namespace keldan::db

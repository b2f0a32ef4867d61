#pragma once
// The connection string a session of the embedded server is opened with.

#include <QHash>
#include <QString>
#include <QStringView>

#include <initializer_list>

namespace keldan::engine {

// The keys and values of an ODBC-style connection string. Keys are matched
// without regard to case and to the blanks around them and come back in
// lower case; as with ODBC, the first occurrence of a key counts. A value
// in braces runs to the closing brace, ";" and "=" included, and "}}"
// inside stands for "}"; any other value runs to the next ";".
QHash<QString, QString> parseConnectionString(QStringView text);

// The value of the first of `keys` (in lower case) that the parsed string
// holds, or an empty string: several keys name the same thing.
QString valueOf(const QHash<QString, QString>& params, std::initializer_list<const char*> keys);

} // namespace keldan::engine

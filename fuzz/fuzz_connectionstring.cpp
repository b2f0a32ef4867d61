// The connection-string parser on arbitrary text, and the way the launcher
// writes its four settings into a connection string: whatever the settings
// hold (";", braces, "=", blanks at either end), the parser gives each one
// back unchanged and no setting can add or replace a key.

#include "data/databasemodules.h"
#include "engine/connectionstring.h"
#include "fuzz/fuzz_support.h"

using namespace keldan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::inputText(data, size);
    const QHash<QString, QString> any = engine::parseConnectionString(text);
    for (auto it = any.constBegin(); it != any.constEnd(); ++it)
        fuzz::expect(!it.key().isEmpty() && it.key() == it.key().toLower(), "keys come back in lower case", text);

    // The input split at its first three line feeds into the four settings.
    DbSettings s;
    QString* fields[] = {&s.userID, &s.password, &s.serverIP, &s.dbName};
    qsizetype from = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype nl = i < 3 ? text.indexOf(QLatin1Char('\n'), from) : -1;
        *fields[i] = text.mid(from, nl < 0 ? -1 : nl - from);
        if (nl < 0)
            break;
        from = nl + 1;
    }
    const QString built = buildConnectString(s);
    const QHash<QString, QString> params = engine::parseConnectionString(built);
    const QString detail = QLatin1String("connection string: ") + built;
    fuzz::expect(params.size() == 5, "exactly the five keys", detail);
    fuzz::expect(params.value(QStringLiteral("uid")) == s.userID, "user ID unchanged", detail);
    fuzz::expect(params.value(QStringLiteral("pwd")) == s.password, "password unchanged", detail);
    fuzz::expect(params.value(QStringLiteral("server")) == s.serverIP, "server unchanged", detail);
    fuzz::expect(params.value(QStringLiteral("database")) == s.dbName, "database unchanged", detail);
    fuzz::expect(params.value(QStringLiteral("driver")) == QLatin1String("SQL Server"), "driver unchanged", detail);
    return 0;
}

// The line typed into the reconnect input box: split into the four
// connection settings and saved. For every line the split must agree with
// the line (three commas or nothing saved; the fields in order, the outer
// blanks of the later ones dropped) and the store must give back exactly
// the values saved, whatever characters they hold.

#include "data/settings.h"
#include "fuzz/fuzz_support.h"
#include "launcher/globalum.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace keldan;

namespace {

QString stored(const char* key)
{
    return settings::GetSetting(QLatin1String(settings::kDbInfo), QLatin1String(key), QStringLiteral("<none>"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A settings store of our own, never the user's; in memory where the
    // machine has such a folder, as every input writes the store.
    static QTemporaryDir home(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/keldan-fuzz-XXXXXX")
                                                        : QDir::tempPath() + QLatin1String("/keldan-fuzz-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", home.path().toUtf8() + "/site");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = fuzz::inputText(data, size);
    QFile::remove(settings::filePath());

    DbSettings s;
    const bool ok = ParseReconnectInput(line, s);
    fuzz::expect(ok == (line.count(QLatin1Char(',')) >= 3), "true exactly for three commas", line);
    if (!ok) {
        fuzz::expect(stored("UserID") == QLatin1String("<none>"), "a failed split saves nothing", line);
        return 0;
    }

    fuzz::expect(line.startsWith(s.userID + QLatin1Char(',')) && !s.userID.contains(QLatin1Char(',')),
                 "the user ID is the text before the first comma", line);
    fuzz::expect(!s.password.contains(QLatin1Char(',')) && !s.password.startsWith(QLatin1Char(' ')),
                 "the password: no comma, no leading blank", line);
    static const QRegularExpression server(QStringLiteral("^[^,]*(,[0-9]{1,5})?$"));
    fuzz::expect(server.match(s.serverIP).hasMatch() && !s.serverIP.startsWith(QLatin1Char(' ')),
                 "the server: no comma but one before its port, no leading blank", line);
    fuzz::expect(!s.dbName.startsWith(QLatin1Char(' ')) && !s.dbName.endsWith(QLatin1Char(' ')),
                 "the database name loses its outer blanks", line);
    qsizetype at = s.userID.size() + 1;
    for (const QString* later : {&s.password, &s.serverIP, &s.dbName}) {
        const qsizetype found = line.indexOf(*later, at);
        fuzz::expect(found >= 0, "the fields stand in the line in order", line);
        at = found + later->size();
    }

    fuzz::expect(stored("UserID") == s.userID && stored("Password") == s.password && stored("ServerIP") == s.serverIP
                     && stored("Dbname") == s.dbName,
                 "the store gives back what was saved", line);
    return 0;
}

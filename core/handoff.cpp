/*
 * Turns a launch's login context into the registry values the Windows modules read, and serialises
 * them as a registry import file. handOffValues lists the values in a fixed order, grouped by
 * section. registryImport walks that list, writes a key header whenever the section changes, and
 * writes each value as quoted text, or as hex bytes when it holds a control character. The
 * finished text is encoded by hand into UTF-16LE behind a byte-order mark.
 */
#include "core/handoff.h"

#include "core/login.h"
#include "data/settings.h"

namespace keldan::core {

namespace {

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

bool needsBytes(const QString& value)
{
    for (const QChar c : value) {
        // A control character below 0x20, or DEL, sends the whole value to the byte form.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// hex(1): the UTF-16LE bytes of the string with its terminating zero.
QString asBytes(const QString& value)
{
    QString out = QStringLiteral("hex(1):");
    QString digits;
    // Each UTF-16 unit is written low byte first. For example, "A" (0x0041) plus the terminating
    // zero becomes "hex(1):41,00,00,00".
    const auto put = [&](ushort unit) { digits += QString::asprintf("%02x,%02x,", unit & 0xff, unit >> 8); };
    for (const QChar c : value)
        put(c.unicode());
    put(0);
    // This drops the comma after the last byte.
    digits.chop(1);
    return out + digits;
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        // Only backslash and double quote are escaped, so a\b"c becomes "a\\b\"c".
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

QList<HandOffValue> handOffValues(const LoginContext& context, const QString& sysCode, const DbSettings& connection)
{
    const QString login = l1(settings::kLogin);
    const QString dbInfo = l1(settings::kDbInfo);
    return {
        {login, QStringLiteral("CompCD"), context.CompCD},
        {login, QStringLiteral("ConnDate"), context.ConnDate},
        {login, QStringLiteral("LoginDept"), context.LoginDept},
        {login, QStringLiteral("LoginID"), context.LoginID},
        {login, QStringLiteral("LoginName"), context.LoginName},
        {login, QStringLiteral("SysMag"), context.SysMag},
        {dbInfo, QStringLiteral("ExePath"), sysCode},
        {dbInfo, QStringLiteral("UserID"), connection.userID},
        {dbInfo, QStringLiteral("Password"), connection.password},
        {dbInfo, QStringLiteral("ServerIP"), connection.serverIP},
        {dbInfo, QStringLiteral("Dbname"), connection.dbName},
    };
}

QString handOffKey(const QString& section)
{
    return QStringLiteral("Software\\VB and VBA Program Settings\\KELDAN\\") + section;
}

QByteArray registryImport(const QList<HandOffValue>& values)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    QString section;
    bool first = true;
    for (const HandOffValue& v : values) {
        // A header is written only where the section changes, so each section's values must be
        // adjacent in the list. A section that reappears later gets a second header for the same
        // key.
        if (first || v.section != section) {
            section = v.section;
            first = false;
            text += QStringLiteral("\r\n[HKEY_CURRENT_USER\\") + handOffKey(section) + QStringLiteral("]\r\n");
        }
        text += quoted(v.key) + QLatin1Char('=') + (needsBytes(v.value) ? asBytes(v.value) : quoted(v.value))
                + QStringLiteral("\r\n");
    }
    // FF FE is the little-endian byte-order mark. Every QChar, surrogate halves included, then
    // follows as its low byte and then its high byte.
    QByteArray out("\xff\xfe", 2);
    for (const QChar c : text) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}

} // namespace keldan::core

/*
 * Splits an ODBC-style connection string into a map of lower-case keys and their values, piece by
 * piece from each key's "=" to the next ";" or through a braced value, and lets callers read a
 * setting that goes by several key names.
 */
#include "engine/connectionstring.h"

namespace keldan::engine {

QHash<QString, QString> parseConnectionString(QStringView text)
{
    QHash<QString, QString> out;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype eq = text.indexOf(u'=', pos);
        const qsizetype semi = text.indexOf(u';', pos);
        // With no "=" left, the rest of the text is dropped, even a trailing piece without one.
        if (eq < 0)
            break;
        if (semi >= 0 && semi < eq) { // a piece without "=": ignored
            pos = semi + 1;
            continue;
        }
        const QString key = text.mid(pos, eq - pos).trimmed().toString().toLower();
        qsizetype p = eq + 1;
        qsizetype q = p;
        while (q < n && text[q] == u' ')
            ++q;
        QString value;
        // Blanks are skipped only to find an opening brace; a value without braces keeps them,
        // since it is read from p: "Pwd= a b;" gives " a b".
        if (q < n && text[q] == u'{') {
            ++q;
            while (q < n) {
                if (text[q] == u'}') {
                    if (q + 1 < n && text[q + 1] == u'}') {
                        value += u'}';
                        q += 2;
                        continue;
                    }
                    ++q;
                    break;
                }
                value += text[q++];
            }
            // Whatever follows the closing brace up to the next ";" is discarded: "{x}y;" gives
            // "x".
            const qsizetype end = text.indexOf(u';', q);
            pos = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(u';', p);
            value = text.mid(p, (end < 0 ? n : end) - p).toString();
            pos = end < 0 ? n : end + 1;
        }
        // An empty key, as in "=x;", is dropped.
        if (!key.isEmpty() && !out.contains(key))
            out.insert(key, value);
    }
    return out;
}

QString valueOf(const QHash<QString, QString>& params, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto it = params.constFind(QLatin1String(k));
        if (it != params.constEnd())
            return it.value();
    }
    return QString();
}

} // namespace keldan::engine

#include "engine/collation.h"

#include <sqlite3.h>

namespace keldan::engine {

namespace {

qsizetype withoutTrailingBlanks(QByteArrayView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
}

inline unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

int tsqlCallback(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareTsql(QByteArrayView(static_cast<const char*>(a), lenA),
                       QByteArrayView(static_cast<const char*>(b), lenB));
}

} // namespace

int compareTsql(QByteArrayView a, QByteArrayView b)
{
    const qsizetype na = withoutTrailingBlanks(a);
    const qsizetype nb = withoutTrailingBlanks(b);
    const qsizetype n = na < nb ? na : nb;
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = fold(pa[i]);
        const unsigned char cb = fold(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int registerTsqlCollation(sqlite3* db)
{
    return sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, tsqlCallback, nullptr);
}

} // namespace keldan::engine

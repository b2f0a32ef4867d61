#include "engine/collation.h"

#include <sqlite3.h>

#include <cstring>

namespace keldan::engine {

namespace {

inline unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline bool blanksOnly(const unsigned char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != ' ')
            return false;
    }
    return true;
}

// Length of the common prefix of two byte runs of length n: sorting and
// grouping compare many equal or nearly equal keys, so equal bytes are
// skipped eight at a time.
inline qsizetype samePrefix(const unsigned char* a, const unsigned char* b, qsizetype n)
{
    qsizetype i = 0;
    while (i + 8 <= n) {
        quint64 wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb)
            break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

int tsqlCallback(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareTsql(QByteArrayView(static_cast<const char*>(a), lenA),
                       QByteArrayView(static_cast<const char*>(b), lenB));
}

} // namespace

int compareTsql(QByteArrayView a, QByteArrayView b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    const qsizetype n = na < nb ? na : nb;
    for (qsizetype i = samePrefix(pa, pb, n); i < n; i += 1 + samePrefix(pa + i + 1, pb + i + 1, n - i - 1)) {
        const unsigned char ca = fold(pa[i]);
        const unsigned char cb = fold(pb[i]);
        if (ca == cb)
            continue;
        // Trailing blanks do not count: a side that has only blanks left
        // has ended.
        if (blanksOnly(pa + i, na - i))
            return -1;
        if (blanksOnly(pb + i, nb - i))
            return 1;
        return ca < cb ? -1 : 1;
    }
    if (na == nb)
        return 0;
    if (na > nb)
        return blanksOnly(pa + n, na - n) ? 0 : 1;
    return blanksOnly(pb + n, nb - n) ? 0 : -1;
}

int registerTsqlCollation(sqlite3* db)
{
    return sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, tsqlCallback, nullptr);
}

} // namespace keldan::engine

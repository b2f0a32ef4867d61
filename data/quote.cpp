#include "data/quote.h"

#include <algorithm>

namespace keldan::db {

QString sqlEscape(const QString& value)
{
    // Written out by hand: every statement and every value of it passes
    // here, and most hold no quote at all, which then costs no copy.
    const char16_t* from = reinterpret_cast<const char16_t*>(value.constData());
    const char16_t* end = from + value.size();
    const qsizetype quotes = std::count(from, end, u'\'');
    if (quotes == 0)
        return value;
    QString out(value.size() + quotes, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (; from != end; ++from) {
        *to++ = *from;
        if (*from == u'\'')
            *to++ = u'\'';
    }
    return out;
}

} // namespace keldan::db

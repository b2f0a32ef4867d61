#include "data/quote.h"

namespace keldan::db {

QString sqlEscape(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

} // namespace keldan::db

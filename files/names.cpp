/*
 * Rejects empty and dot names and any name holding a slash, backslash or NUL character.
 */
#include "files/names.h"

namespace keldan::files {

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

} // namespace keldan::files

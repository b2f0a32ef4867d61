#pragma once

#include <QString>

namespace keldan::db {

// Every value that goes into a statement between single quotes passes
// through here: its quotes are doubled, so the value stays one literal
// whatever it holds ("O'Neil" -> "O''Neil").
QString sqlEscape(const QString& value);

} // namespace keldan::db

#pragma once
// The login hand-off as the suite's Windows modules read it: the registry
// of their platform, per user, under
//   HKEY_CURRENT_USER\Software\VB and VBA Program Settings\KELDAN\<section>
// where the platform's own settings calls keep an application's sections.
// The same values go to the settings store of data/settings.h; this file
// only says what goes to the registry and in which import format.

#include "data/databasemodules.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace keldan::core {

struct LoginContext;

struct HandOffValue {
    QString section;
    QString key;
    QString value;
};

// The eleven values a module reads: the six Login keys and ExePath (the
// bare system code) in the order they are written to the settings store,
// then the four connection settings of DBinfo.
QList<HandOffValue> handOffValues(const LoginContext& context, const QString& sysCode, const DbSettings& connection);

// The registry key of `section`, below HKEY_CURRENT_USER.
QString handOffKey(const QString& section);

// A registry import file ("Windows Registry Editor Version 5.00", UTF-16LE
// with its byte-order mark, CR LF line ends) that sets every value as a
// string value, the sections' keys created where missing. A value holding
// a control character (a line break, a tab) is written as the bytes of
// the string, which every importer reads back exactly; any other value is
// written as quoted text with backslash and double quote escaped.
QByteArray registryImport(const QList<HandOffValue>& values);

} // namespace keldan::core

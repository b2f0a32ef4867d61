#include "launcher/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace keldan {

bool installQtKorean(const QString& folder)
{
    // Owned by the application: it must outlive every box of the run.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Loaded by file name, not by QLocale: the desktop's language must not
    // decide which texts the suite shows.
    if (translator->load(QStringLiteral("qtbase_ko"),
                         folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder)
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace keldan

/*
 * Loads Qt's French qtbase catalogue from Qt's translations path into a translator owned by the
 * application object.
 */
#include "platform/foundation/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace foundation {

bool installQtFrenchTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator))
        return true;
    // A translator that failed to load or install is deleted rather than left under the
    // application.
    delete translator;
    return false;
}

} // namespace foundation

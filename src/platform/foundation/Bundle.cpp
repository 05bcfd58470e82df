#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace foundation {

namespace {
QString besideExecutable() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Resources"); }
} // namespace

bool mainBundleIsInstalled() { return !QFileInfo(besideExecutable()).isDir(); }

QString mainBundleResourcesPath()
{
    if (!mainBundleIsInstalled())
        return besideExecutable();
    // The build names the data folder relative to the executables' folder.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(DEVADA_RESOURCES_FROM_BINDIR));
}

} // namespace foundation

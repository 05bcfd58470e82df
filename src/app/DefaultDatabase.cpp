#include "app/DefaultDatabase.h"

#include "base/ZELApplicationOC.h"
#include "db/Database.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <exception>

namespace devada::app {

namespace {

// The default database's file when the start-up will open it: an installed program, no
// DEVADA_DATABASE, a model naming its file by a relative path. Empty otherwise.
QString defaultFile()
{
    if (!qEnvironmentVariableIsEmpty("DEVADA_DATABASE") || !foundation::mainBundleIsInstalled())
        return {};
    const QList<eo::EOModel *> models = eo::EOModelGroup::defaultGroup()->models();
    if (models.isEmpty())
        return {};
    const QString own = models.first()->connectionDictionary().value(QStringLiteral("databaseFile")).toString();
    if (own.isEmpty() || QFileInfo(own).isAbsolute())
        return {};
    return QDir(ZELApplicationOC::defaultDatabaseFolder()).absoluteFilePath(own);
}

// Fills a new file with the demo data; the file appears under its name only once complete.
// Answers the reason of a failure (empty: done).
QString generate(const QString &file)
{
    const QString partial = file + QStringLiteral(".creation");
    const QString connection = QStringLiteral("devada-first-start");
    QFile::remove(partial);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(partial);
        try {
            if (!db.open())
                failure = db.lastError().text();
            else
                devada::db::generateDemoData(db, 1);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isEmpty() && !QFile::rename(partial, file))
        failure = QStringLiteral("le fichier %1 n'a pu être renommé").arg(QDir::toNativeSeparators(partial));
    if (!failure.isEmpty())
        QFile::remove(partial);
    return failure;
}

} // namespace

QString createDefaultDatabaseIfAbsent()
{
    const QString file = defaultFile();
    if (file.isEmpty() || QFileInfo::exists(file))
        return {};
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("Dossier %1 impossible à créer.")
            .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    const QString failure = generate(file);
    if (!failure.isEmpty())
        return QStringLiteral("Création de la base %1 impossible : %2").arg(QDir::toNativeSeparators(file), failure);
    return {};
}

} // namespace devada::app

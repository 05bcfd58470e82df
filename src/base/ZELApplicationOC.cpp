/*
 * Builds the application's base: the constructor reads the configuration file into `parameters`,
 * sets the time zone and loads every model file into the default model group. initAccesBase later
 * completes the models' connection dictionaries (from the KEVA service, then from DEVADA_DATABASE
 * or the model's own file), builds the data bus on the first model and checks its database; any
 * failure there shows an alert and ends the program. The parameter lookups and the super…
 * accessors all go through that bus and answer empty or null without it. closeDatabaseStack, run
 * by the destructor and by endWithoutConfirmation, rolls back an open transaction, drops the bus
 * and unloads the models.
 */
#include "base/ZELApplicationOC.h"

#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "identity/KEVAClientOC.h"
#include "identity/YORClientOC.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOSQLFactory.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/StringsFile.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "toolkit/WaitCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

namespace {
// A function-local static, so it exists whenever it is first asked for. While it is empty, the
// paths below fall back to the program's own folder and bundle.
QString &bundlePath()
{
    static QString path;
    return path;
}
// The time zone set first in initApplication, and the fallback when the configured one cannot be
// set.
const QString kWest = QStringLiteral("WEST");

// The models of the default group go, and with them their database contexts and
// connections. The group is a static of the object layer: left to the end of the process,
// it would close its connections after Qt's SQL machinery has gone.
void removeAllModels()
{
    // Removing the models takes their database contexts and connections with them, so nothing of
    // the database layer is left for static destruction.
    eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
    for (eo::EOModel *model : group->models())
        group->removeModel(model);
}

// Run at the end of the process (std::exit, or return from main with the application object
// still alive). Registered once a connection is open, that is after Qt's SQL statics are
// built, so it runs before they are destroyed.
void closeModelsAtExit()
{
    // The static lambda runs once, so std::atexit gets removeAllModels a single time even when
    // createDataBus runs again.
    static const bool registered = [] {
        std::atexit(removeAllModels);
        return true;
    }();
    (void)registered;
}
} // namespace

// An empty path brings back the defaults of mainBundlePath, resourcesPath and
// defaultDatabaseFolder.
void ZELApplicationOC::setMainBundlePath(const QString &path) { bundlePath() = path; }

QString ZELApplicationOC::mainBundlePath()
{
    // For example, a bundle path "/opt/x" gives "/opt/x" here and "/opt/x/Resources" from
    // resourcesPath.
    return bundlePath().isEmpty() ? QCoreApplication::applicationDirPath() : bundlePath();
}

QString ZELApplicationOC::resourcesPath()
{
    return bundlePath().isEmpty() ? foundation::mainBundleResourcesPath() : bundlePath() + QStringLiteral("/Resources");
}

QString ZELApplicationOC::defaultDatabaseFolder()
{
    // With a bundle path set, or with a bundle that is not installed, databases lie beside the
    // program; an installed bundle keeps them in the user's generic data folder under "devada".
    if (!bundlePath().isEmpty() || !foundation::mainBundleIsInstalled())
        return mainBundlePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/devada");
}

QString ZELApplicationOC::resourcePath(const QString &fileName) const
{
    // For example, "Models" gives resourcesPath() + "/Models".
    return resourcesPath() + QLatin1Char('/') + fileName;
}

ZELApplicationOC::ZELApplicationOC()
{
    // The names are set only when none has been set yet, so an earlier setting stands;
    // QStandardPaths uses them.
    if (QCoreApplication::organizationName().isEmpty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("DEVADA"));
        QCoreApplication::setApplicationName(QStringLiteral("DEVADA"));
    }
    // Runs in the constructor, so the configuration, the time zone and the models are ready before
    // any start-up step.
    initApplication();
}

ZELApplicationOC *ZELApplicationOC::sharedApplicationBase()
{
    // Null when there is no shared application or when it is not of this type.
    return dynamic_cast<ZELApplicationOC *>(appkit::Application::sharedApplication());
}

ZELApplicationOC::~ZELApplicationOC() { closeDatabaseStack(); }

// ---- construction ----------------------------------------------------------------------

void ZELApplicationOC::initApplication()
{
    // A zone is in place before the configuration is read; initTimeZone replaces it.
    foundation::setDefaultTimeZone(kWest);
    // Answers "Application" followed by the abbreviation when that file exists, otherwise plain
    // "Application".
    const QString name = trouverFichier(QStringLiteral("Application"), QStringLiteral("config"));
    const QString path = resourcesPath() + QStringLiteral("/%1.config").arg(name);
    std::optional<foundation::StringsDictionary> dict = foundation::readStringsFile(path);
    // Without a readable file, `parameters` stays empty and configurationValue answers an invalid
    // value for every key.
    parameters.reset();
    if (dict) {
        QVariantMap map;
        for (auto it = dict->cbegin(); it != dict->cend(); ++it)
            map.insert(it.key(), it.value());
        parameters = map;
    }
    initTimeZone();
    // For example, a DEFAULT_TITLE of "Gestion" gives "Gestion - Identification...".
    localTitle = QStringLiteral("%1 - Identification...")
                     .arg(foundation::description(configurationValue(QStringLiteral("DEFAULT_TITLE"))));
    loadModels();
}

QVariant ZELApplicationOC::configurationValue(const QString &key) const
{
    // An invalid QVariant when there is no configuration or the key is absent.
    return parameters ? parameters->value(key) : QVariant();
}

void ZELApplicationOC::initTimeZone()
{
    const QVariant configured = configurationValue(QStringLiteral("DEFAULT_TIME_ZONE"));
    // An unset key gives WEST. A name the platform refuses is logged, and WEST is set instead.
    const QString name = configured.isValid() ? configured.toString() : kWest;
    try {
        foundation::setDefaultTimeZone(name);
    } catch (const foundation::Exception &) {
        foundation::NSLog(
            foundation::stringWithFormatArgs(QStringLiteral(">>>>> Error while setting the time zone to <%@>"), name));
        foundation::NSLog(QStringLiteral(">>>>> The time zone was set to <WEST>"));
        foundation::setDefaultTimeZone(kWest);
    }
}

// The models of the default model group: every model file of Resources/Models, loaded once.
// A folder without model, or a model that cannot be read, is remembered: the program stops
// when it needs the database (initAccesBase), with the file named.
void ZELApplicationOC::loadModels()
{
    eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
    m_modelFailure.clear();
    // Models are loaded only once per process: a group that already has models is kept, and the
    // failure stays cleared.
    if (!group->models().isEmpty())
        return;
    const QDir dir(resourcePath(QStringLiteral("Models")));
    // Sorted by name, so the first model, which createDataBus takes, is always the same one for a
    // given folder.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        m_modelFailure = QStringLiteral("Aucun modèle de base de données (fichier .json) dans %1.")
                             .arg(QDir::toNativeSeparators(dir.path()));
        return;
    }
    for (const QString &file : files) {
        const QString path = dir.filePath(file);
        try {
            group->addModelWithFile(path);
        } catch (const std::exception &e) {
            m_modelFailure = QStringLiteral("Le modèle %1 est illisible : %2")
                                 .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()));
            // The group is left as it was found.
            for (eo::EOModel *model : group->models())
                group->removeModel(model);
            return;
        }
    }
}

// ---- database access -------------------------------------------------------------------

bool ZELApplicationOC::initAccesBase()
{
    // When useDatabase() is false, nothing is built; dataBus can then be null and the title shows
    // an invalid server id.
    if (useDatabase()) {
        const QString failure = createDataBus();
        if (!failure.isEmpty()) {
            // The partly built bus is dropped before the alert, so endWithoutConfirmation finds
            // nothing half open.
            dropDataBus();
            appkit::NSRunAlertPanel(QStringLiteral("ERREUR..."), QStringLiteral("%@\nLe programme s'arrête."),
                                    QStringLiteral("OK"), QString(), QString(), failure);
            // Exit code 1 marks the failed start.
            endWithoutConfirmation(1);
            return false;
        }
    }
    eo::EOModel *model = dataBus ? dataBus->dataBusModel() : nullptr;
    const QVariant serverId = model ? model->connectionDictionary().value(QStringLiteral("serverId")) : QVariant();
    // For example, DEFAULT_TITLE "Gestion" with serverId "localhost/devada" gives "Gestion -
    // (localhost/devada)".
    localTitle = foundation::stringWithFormatArgs(QStringLiteral("%@ - (%@)"),
                                                  configurationValue(QStringLiteral("DEFAULT_TITLE")), serverId);
    return true;
}

// Completes the connection dictionaries, then builds the data bus on the first model of the
// group and checks that it reaches its database. Answers the reason of a failure, in
// French and naming the file (empty: the bus stands).
QString ZELApplicationOC::createDataBus()
{
    // A load failure from the constructor is reported first, with the file it names.
    if (!m_modelFailure.isEmpty())
        return m_modelFailure;
    const QList<eo::EOModel *> models = eo::EOModelGroup::defaultGroup()->models();
    if (models.isEmpty())
        return QStringLiteral("Aucun modèle de base de données (fichier .json) dans %1.")
            .arg(QDir::toNativeSeparators(resourcePath(QStringLiteral("Models"))));
    eo::EOModel *model = models.first();
    try {
        // The KEVA connection info is merged in first, so chooseDatabase can then override the
        // database location from the environment.
        resetAllModels();
        chooseDatabase(model);
        dataBus = std::make_unique<ZELDataBusOC>();
        dataBus->setHost(this);
        // A display group set from an interface file is used as it is; otherwise the owned chain
        // of editing context, data source and display group is built, and dropDataBus releases it.
        if (!parametreEOD) {
            // No parameter display group from an interface file: one of our own.
            m_ownEditingContext = std::make_unique<eo::EOEditingContext>();
            m_ownDataSource = std::make_unique<eo::EODatabaseDataSource>(m_ownEditingContext.get(),
                                                                         databus::kParametres);
            m_ownParametreEOD = std::make_unique<eo::EODisplayGroup>();
            m_ownParametreEOD->setDataSource(m_ownDataSource.get());
            parametreEOD = m_ownParametreEOD.get();
        }
        dataBus->initDataBusWithModel(model->name(), parametreEOD->dataSource()->editingContext());
        checkDatabase();
        // Registered only after the connection has opened, so Qt's SQL statics already exist and
        // outlive the atexit handler.
        closeModelsAtExit();
    } catch (const std::exception &e) {
        // The failure names the model's file, or its name when it was not read from a file.
        const QString modelFile = QDir::toNativeSeparators(model->path().isEmpty() ? model->name() : model->path());
        const QString database = databaseDescription(model);
        // Empty means the dictionary names neither a PostgreSQL server nor a database file.
        if (database.isEmpty())
            return QStringLiteral("Le modèle %1 ne désigne aucune base de données utilisable : %2")
                .arg(modelFile, QString::fromUtf8(e.what()));
        return QStringLiteral("La base de données %1 (modèle %2) est inutilisable : %3")
            .arg(database, modelFile, QString::fromUtf8(e.what()));
    }
    return QString();
}

// The database of the model: the one DEVADA_DATABASE names, when set (a postgresql:// URL,
// or a file whose relative path is the user's, from the working directory); otherwise the
// model's own file, a relative path lying beside the program.
void ZELApplicationOC::chooseDatabase(eo::EOModel *model) const
{
    QVariantMap connection = model->connectionDictionary();
    // Empty when the variable is unset.
    const QString chosen = qEnvironmentVariable("DEVADA_DATABASE");
    if (eo::isPostgreSQLURL(chosen)) {
        connection.remove(QStringLiteral("databaseFile"));
        connection.insert(QStringLiteral("URL"), chosen);
        // The title names the server and database, never the password.
        QString serverId = QStringLiteral("PostgreSQL");
        // A URL that cannot be parsed keeps the plain "PostgreSQL" server id.
        try {
            const eo::EOPostgreSQLLocation where = eo::postgreSQLLocationWithURL(chosen);
            serverId = where.host + QLatin1Char('/') + where.database;
        } catch (const std::exception &) {
            // The opening says what is wrong with the URL.
        }
        connection.insert(QStringLiteral("serverId"), serverId);
        model->setConnectionDictionary(connection);
        return;
    }
    const QString own = connection.value(QStringLiteral("databaseFile")).toString();
    // For example, "data/x.db" from the working directory "/home/u" gives "/home/u/data/x.db";
    // absoluteFilePath leaves an absolute path unchanged.
    if (!chosen.isEmpty())
        connection.insert(QStringLiteral("databaseFile"), QDir::cleanPath(QDir::current().absoluteFilePath(chosen)));
    else if (!own.isEmpty())
        connection.insert(QStringLiteral("databaseFile"),
                          QDir::cleanPath(QDir(defaultDatabaseFolder()).absoluteFilePath(own)));
    else
        return;
    // The title names the database file when the model names no server.
    if (!connection.contains(QStringLiteral("serverId")))
        connection.insert(QStringLiteral("serverId"),
                          QFileInfo(connection.value(QStringLiteral("databaseFile")).toString()).fileName());
    model->setConnectionDictionary(connection);
}

// How a failure names the model's database: its file, or its server without the password.
QString ZELApplicationOC::databaseDescription(const eo::EOModel *model)
{
    const QVariantMap &connection = model->connectionDictionary();
    if (!eo::dictionaryNamesPostgreSQL(connection))
        return QDir::toNativeSeparators(connection.value(QStringLiteral("databaseFile")).toString());
    try {
        // The location's description leaves the password out; a dictionary it cannot read is named
        // only "PostgreSQL".
        return eo::postgreSQLLocationWithDictionary(connection).description();
    } catch (const std::exception &) {
        return QStringLiteral("PostgreSQL");
    }
}

// Opens the connection, checks that every table and view of the model is there, and reads one
// parameter row: a missing file, a file that is no database, or a database without the
// program's tables fails here, naming what is missing, rather than later.
void ZELApplicationOC::checkDatabase()
{
    dataBus->dataBusAdaptorChannel()->openChannel();
    // For example, a single missing table X gives "il y manque la table ou vue X."; the exception
    // reaches createDataBus's handler.
    if (const QStringList missing = dataBus->missingTables(); !missing.isEmpty())
        throw foundation::Exception(
            foundation::kDatabaseException,
            QStringLiteral("il y manque %1 %2.")
                .arg(missing.size() == 1 ? QStringLiteral("la table ou vue") : QStringLiteral("les tables ou vues"),
                     missing.join(QStringLiteral(", "))));
    eo::EOFetchSpecification probe = eo::EOFetchSpecification::fetchSpecificationWithEntityName(
        databus::kParametres, eo::EOQualifierPtr(), {});
    // One row is enough to prove the parameter table can be read.
    probe.setFetchLimit(1);
    dataBus->dataBusEditingContext()->objectsWithFetchSpecification(probe);
}

// Forgets the data bus and the parameter display group made for it.
void ZELApplicationOC::dropDataBus()
{
    dataBus.reset();
    // Only the display group made here is forgotten; one set from an interface file stays.
    if (m_ownParametreEOD && parametreEOD == m_ownParametreEOD.get())
        parametreEOD = nullptr;
    m_ownParametreEOD.reset();
    m_ownDataSource.reset();
    m_ownEditingContext.reset();
}

void ZELApplicationOC::closeDatabaseStack()
{
    if (eo::EOAdaptorContext *context = dataBus ? dataBus->dataBusAdaptorContext() : nullptr) {
        try {
            // A pending transaction is rolled back; a failure is only logged, so the teardown goes
            // on.
            if (context->hasOpenTransaction())
                context->rollbackTransaction();
        } catch (const std::exception &e) {
            foundation::NSLog(QStringLiteral(">>>>> %1").arg(QString::fromUtf8(e.what())));
        }
    }
    dropDataBus();
    // removeAllModels may run again at exit; by then the group is empty and nothing happens.
    removeAllModels();
}

void ZELApplicationOC::endWithoutConfirmation(int exitCode)
{
    // Posted before the database stack closes, so observers can still reach it.
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("NSApplicationWillTerminateNotification"), this);
    closeDatabaseStack();
    appkit::presenter().terminate(exitCode);
}

void ZELApplicationOC::resetAllModels()
{
    // A model whose dictionary already carries a user name under either spelling is taken as
    // complete and left alone.
    for (eo::EOModel *model : eo::EOModelGroup::defaultGroup()->models()) {
        const QVariantMap connection = model->connectionDictionary();
        const QVariantMap userInfo = model->userInfo();
        if (!recupererChaine(connection.value(QStringLiteral("userName"))).isEmpty()
            || !recupererChaine(connection.value(QStringLiteral("username"))).isEmpty())
            continue;
        QVariantMap chosen;
        // A model's own identifier comes first; the configuration's APP_ID is used when it gives
        // nothing.
        const QString modelId = recupererChaine(userInfo.value(QStringLiteral("modelId")));
        if (!modelId.isEmpty())
            chosen = connectionDictionaryForID(modelId);
        if (chosen.isEmpty())
            chosen = defaultConnectionDictionary();
        // The chosen keys override the model's own on equal names.
        model->setConnectionDictionary(resetDictionary(connection, chosen));
    }
}

// Later maps win on equal keys, and a value that is not a map adds nothing. For example,
// {databaseFile: f, serverId: "x"} merged with {serverId: "y"} gives {databaseFile: f, serverId:
// "y"}.
QVariantMap ZELApplicationOC::resetDictionary(const QVariant &a, const QVariant &b) const
{
    QVariantMap result;
    for (const QVariant &d : {a, b}) {
        const QVariantMap m = d.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

QVariantMap ZELApplicationOC::defaultConnectionDictionary()
{
    return connectionDictionaryForID(configurationValue(QStringLiteral("APP_ID")));
}

QVariantMap ZELApplicationOC::connectionDictionaryForID(const QVariant &identifier)
{
    QVariantMap answer;
    // An empty identifier, a missing configuration or a missing KEVA_URL each give an empty
    // dictionary, which resetAllModels then replaces with the default.
    if (recupererChaine(identifier).isEmpty())
        return answer;
    if (!parameters || recupererChaine(configurationValue(QStringLiteral("KEVA_URL"))).isEmpty())
        return answer;
    identity::KEVAClientOC client;
    client.initClient(configurationValue(QStringLiteral("KEVA_URL")).toString());
    const QVariant converted = identity::KEVAClientOC::toDictionary(client.requestDecryptedConnectionInfo(
        identifier.toString(), configurationValue(QStringLiteral("APP_ALIAS")).toString()));
    // An answer that is null or not a dictionary gives an empty result.
    if (foundation::isNullValue(converted) || converted.typeId() != QMetaType::QVariantMap)
        return answer;
    const QVariantMap info = converted.toMap();
    // Only these five keys are copied, under the same names; absent or invalid ones are skipped.
    for (const char *key : {"username", "userName", "password", "serverId", "URL"})
        addKey(QString::fromLatin1(key), info, QString::fromLatin1(key), answer);
    return answer;
}

void ZELApplicationOC::addKey(const QString &key1, const QVariantMap &source, const QString &key2,
                              QVariantMap &target) const
{
    if (source.contains(key1) && source.value(key1).isValid())
        target.insert(key2, source.value(key1));
}

QString ZELApplicationOC::getCASUserName()
{
    auto &defaults = foundation::UserDefaults::standardUserDefaults();
    // Both the port and the ticket are needed; without either, the answer is an empty login.
    const QString port = recupererChaine(defaults.objectForKey(QStringLiteral("QXAppDockPort")));
    const QString ticket = recupererChaine(defaults.objectForKey(QStringLiteral("QXAppDockTicket")));
    if (port.isEmpty() || ticket.isEmpty())
        return QString();
    const QVariant login = identity::YORClientOC().getNetID(QString(), port, ticket);
    return login.toString();
}

QVariant ZELApplicationOC::initIdentification(const QString &login, const QString &password)
{
    // Without a configuration or a KEVA_URL the answer is an invalid QVariant, which the caller
    // has to treat as a failed identification.
    if (!parameters)
        return {};
    const QString url = recupererChaine(configurationValue(QStringLiteral("KEVA_URL")));
    if (url.isEmpty())
        return {};
    identity::KEVAClientOC client;
    client.initClient(url);
    return identity::KEVAClientOC::toDictionary(client.requestDecryptedUserInfo(
        login, password, recupererChaine(configurationValue(QStringLiteral("APP_ALIAS")))));
}

// ---- accessors -------------------------------------------------------------------------

eo::EOModel *ZELApplicationOC::superModel() const { return dataBus ? dataBus->dataBusModel() : nullptr; }
// Each accessor answers null until createDataBus has succeeded and after dropDataBus.
eo::EOAdaptor *ZELApplicationOC::superAdaptor() const { return dataBus ? dataBus->dataBusAdaptor() : nullptr; }
eo::EODatabaseContext *ZELApplicationOC::superDatabaseContext() const
{
    return dataBus ? dataBus->dataBusDatabaseContext() : nullptr;
}
eo::EODatabaseChannel *ZELApplicationOC::superDatabaseChannel() const
{
    return dataBus ? dataBus->dataBusDatabaseChannel() : nullptr;
}
eo::EOAdaptorContext *ZELApplicationOC::superAdaptorContext() const
{
    return dataBus ? dataBus->dataBusAdaptorContext() : nullptr;
}
eo::EOAdaptorChannel *ZELApplicationOC::superAdaptorChannel() const
{
    return dataBus ? dataBus->dataBusAdaptorChannel() : nullptr;
}
eo::EOEditingContext *ZELApplicationOC::superEditingContext() const
{
    return dataBus ? dataBus->dataBusEditingContext() : nullptr;
}

// ---- what the data bus shows -----------------------------------------------------------

void ZELApplicationOC::setMainWindowTitle(const QString &title)
{
    if (appkit::Window *window = superWindow())
        window->setTitle(title);
}

void ZELApplicationOC::runDataBusAlert(const QString &title, const QString &message, const QString &button)
{
    // The message goes in as the argument of "%@", so any format signs in it are shown as they
    // are.
    appkit::NSRunAlertPanel(title, QStringLiteral("%@"), button, QString(), QString(), message);
}

void ZELApplicationOC::startDataBusWaitCursor() { StartWaitCursor(); }

void ZELApplicationOC::stopDataBusWaitCursor() { StopWaitCursor(); }

void ZELApplicationOC::reportEventException(const QString &detail)
{
    // The wait cursor is stopped and the title restored before the base class reports, so a
    // failure does not leave a busy cursor behind.
    StopWaitCursor();
    setMainWindowTitle(superTitle());
    appkit::Application::reportEventException(detail);
}

// ---- text helpers ----------------------------------------------------------------------

QString ZELApplicationOC::recupererChaine(const QVariant &text) const
{
    // Whatever isEmptyLike accepts becomes an empty string, so callers test only isEmpty.
    return foundation::isEmptyLike(text) ? QString() : text.toString();
}

QString ZELApplicationOC::trouverFichier(const QString &name, const QString &type)
{
    // For example, the abbreviation "FR" makes it look for Resources/ApplicationFR.config and
    // answer "ApplicationFR" when that file exists. myPath keeps the path it tried, even when that
    // file is absent.
    const QString abbreviation = recupererChaine(localAbreviation);
    myPath = resourcesPath() + QStringLiteral("/%1%2.%3").arg(name, abbreviation, type);
    return QFileInfo::exists(myPath) ? name + abbreviation : name;
}

// ---- parameter lookups -----------------------------------------------------------------

eo::EOArray ZELApplicationOC::getValues(const QString &key, const QString &type)
{
    // Without a data bus (the program is ending: its database could not be used) there is
    // nothing to read.
    if (!dataBus)
        return {};
    // The key is bound as a value: a quote in it can never end the literal.
    auto lookup = [this](const QString &k) {
        // The text form is kept in myStringQualifier only; the fetch uses the qualifier built on
        // the next line.
        myStringQualifier = QStringLiteral("paramKey = '%1'").arg(k);
        myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("paramKey = %@"), {k});
        myResult = dataBus->fetchEntityName(databus::kParametres, myQualifier, {});
        return myResult;
    };
    // A key found as it is wins; the prefixed defaults are looked up only when it is absent.
    if (!lookup(key).isEmpty())
        return myResult;
    // For example, a DEFAULT_PREFIXE of "ORVI" and the type "STRING" make the fallback key
    // "ORVI_DEFAULT_STRING".
    const QString prefix = foundation::description(configurationValue(QStringLiteral("DEFAULT_PREFIXE")));
    if (type == QLatin1String("STRING"))
        return lookup(prefix + QStringLiteral("_DEFAULT_STRING"));
    if (type == QLatin1String("NUMBER"))
        return lookup(prefix + QStringLiteral("_DEFAULT_NUMBER"));
    // Any other type repeats the same lookup, so an absent key stays absent.
    return lookup(key);
}

QVariant ZELApplicationOC::getStringValue(const QString &key)
{
    const eo::EOArray records = getValues(key, QStringLiteral("STRING"));
    // The first matching record's paramValue; an invalid QVariant when even the default row is
    // missing.
    return records.isEmpty() ? QVariant() : records.first()->valueForKey(QStringLiteral("paramValue"));
}

QVariant ZELApplicationOC::getNumberValue(const QString &key)
{
    const eo::EOArray records = getValues(key, QStringLiteral("NUMBER"));
    return records.isEmpty() ? QVariant() : records.first()->valueForKey(QStringLiteral("paramValue"));
}

QList<QVariantMap> ZELApplicationOC::getValues(const QString &key, const QString &table, const QString &type)
{
    (void)type;
    if (!dataBus)
        return {};
    // The key enters the statement as a literal written by the engine's own quoting.
    const QString quotedKey = superAdaptor()->sqlFactory().quotedLiteral(key);
    // Each row comes back as a map; the selected column is read under "Attribute0" below.
    return dataBus->executeSQLQuery(
        QStringLiteral("select param_value from %1 where param_key = %2").arg(table, quotedKey));
}

QVariant ZELApplicationOC::getStringValue(const QString &key, const QString &table)
{
    const QList<QVariantMap> rows = getValues(key, table, QStringLiteral("STRING"));
    // A key missing from the given table falls back to the parameter entity, with its prefixed
    // defaults.
    if (rows.isEmpty())
        return getStringValue(key);
    return rows.first().value(QStringLiteral("Attribute0"));
}

QVariant ZELApplicationOC::getNumberValue(const QString &key, const QString &table)
{
    const QList<QVariantMap> rows = getValues(key, table, QStringLiteral("NUMBER"));
    if (rows.isEmpty())
        return getNumberValue(key);
    return rows.first().value(QStringLiteral("Attribute0"));
}

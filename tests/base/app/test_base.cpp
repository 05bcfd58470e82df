#include "base/ZELApplicationOC.h"

#include "databus/ZELDataBusOC.h"
#include "identity/LoopbackServers.h"
#include "platform/appkit/Cell.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Matrix.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QDateTime>
#include <QJsonArray>
#include <QProcess>
#include <QThread>

namespace {

QStringList captureLog(const std::function<void()> &action)
{
    QStringList lines;
    auto old = foundation::setLogSink([&](const QString &l) { lines << l; });
    action();
    foundation::setLogSink(old);
    return lines;
}

TEST(Configuration, FileTimeZoneAndFirstTitle)
{
    struct Case {
        const char *config;
        QByteArray zone;
        QStringList log;
        QString title;
    };
    const Case cases[] = {
        {testsupport::kDefaultConfig, "Europe/Paris", {}, "DEVADA - Identification..."},
        {nullptr, "WET", {}, "(null) - Identification..."},
        {"\"DEFAULT_TITLE\" = \"DEVADA\"", "WET", {}, "(null) - Identification..."}, // malformed: no dictionary
        {"\"DEFAULT_TITLE\" = \"DEVADA\";", "WET", {}, "DEVADA - Identification..."},
        {"\"DEFAULT_TITLE\" = \"DEVADA\"; \"DEFAULT_TIME_ZONE\" = \"Mars/Olympus\";",
         "WET",
         {">>>>> Error while setting the time zone to <Mars/Olympus>", ">>>>> The time zone was set to <WEST>"},
         "DEVADA - Identification..."},
    };
    for (const Case &c : cases) {
        testsupport::DevadaTestBundle bundle(c.config);
        std::unique_ptr<ZELApplicationOC> app;
        const QStringList log = captureLog([&] { app = std::make_unique<ZELApplicationOC>(); });
        EXPECT_EQ(foundation::defaultTimeZone().id(), c.zone) << c.config;
        EXPECT_EQ(log, c.log) << c.config;
        EXPECT_EQ(app->superTitle(), c.title) << c.config;
        EXPECT_EQ(app->parametersDictionary().has_value(), c.config && QByteArray(c.config).trimmed().endsWith(';'));
        EXPECT_EQ(app->superDataBus(), nullptr);
        EXPECT_EQ(app->superModel(), nullptr);
    }
}

TEST(Configuration, TextHelpersAndResourceLookup)
{
    testsupport::DevadaTestBundle bundle;
    ZELApplicationOC app;
    for (const QVariant &v : {QVariant(), foundation::nullValue(), QVariant(QString()), QVariant("<null>"),
                              QVariant("NaN"), QVariant("*nil*")})
        EXPECT_EQ(app.recupererChaine(v), QString());
    EXPECT_EQ(app.recupererChaine(QStringLiteral("nan")), "nan");
    EXPECT_EQ(app.trouverFichier(QStringLiteral("Application"), QStringLiteral("config")), "Application");
    EXPECT_EQ(app.lastVariantPath(), bundle.path() + "/Resources/Application.config");

    EXPECT_EQ(app.resetDictionary(QVariantMap{{"a", 1}, {"b", 2}}, QVariantMap{{"b", 3}}),
              (QVariantMap{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(app.resetDictionary(QVariant(), QVariantMap{{"b", 3}}), (QVariantMap{{"b", 3}}));
}

// The identity service answers connection information by identifier.
struct Keva {
    QMap<QString, QJsonObject> byId;
    testsupport::TestHttpServer server{[this](const testsupport::HttpExchange &r) {
        const QString id = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("id")).toString();
        testsupport::HttpAnswer a;
        a.body = byId.contains(id) ? QJsonDocument(byId.value(id)).toJson() : QByteArray("null");
        return a;
    }};
};

TEST(Connection, DictionaryPrecedence)
{
    Keva keva;
    keva.byId.insert("DEVADA", QJsonObject{{"userName", "app_user"}, {"password", "app_pw"}, {"serverId", "APPSRV"}});
    keva.byId.insert("M1", QJsonObject{{"username", "m1_user"},
                                       {"userName", "M1_USER"},
                                       {"password", "m1_pw"},
                                       {"serverId", "PROD"},
                                       {"URL", "sqlite://m1"},
                                       {"ignored", "x"}});
    const QByteArray config = QByteArray(testsupport::kDefaultConfig) + "\"KEVA_URL\" = \""
                              + keva.server.baseUrl().toUtf8() + "\";";
    struct Case {
        QJsonObject connection; // besides databaseFile
        QString modelId;
        QVariantMap expected; // entries checked in the completed dictionary
        int requests;
    };
    const Case cases[] = {
        // Own user name: unchanged, nothing asked.
        {{{"userName", "scott"}, {"serverId", "OWN"}}, "M1", {{"userName", "scott"}, {"serverId", "OWN"}}, 0},
        // "<null>" user name: completed from the model's own identifier, other entries kept.
        {{{"username", "<null>"}, {"autre", "garde"}},
         "M1",
         {{"username", "m1_user"},
          {"userName", "M1_USER"},
          {"password", "m1_pw"},
          {"serverId", "PROD"},
          {"URL", "sqlite://m1"},
          {"autre", "garde"}},
         1},
        // The service knows nothing of the model's identifier: the application's entries.
        {{}, "M2", {{"userName", "app_user"}, {"serverId", "APPSRV"}}, 2},
        // No model identifier: the application's entries.
        {{}, QString(), {{"userName", "app_user"}, {"password", "app_pw"}}, 1},
    };
    for (const Case &c : cases) {
        const qsizetype before = keva.server.requests().size();
        testsupport::DevadaTestBundle bundle(config.constData(), [&](QJsonObject &model) {
            QJsonObject connection = model.value("connectionDictionary").toObject();
            for (auto it = c.connection.begin(); it != c.connection.end(); ++it)
                connection.insert(it.key(), it.value());
            model.insert("connectionDictionary", connection);
            if (!c.modelId.isEmpty())
                model.insert("userInfo", QJsonObject{{"modelId", c.modelId}});
        });
        ZELApplicationOC app;
        app.resetAllModels();
        const QVariantMap dict = eo::EOModelGroup::defaultGroup()->models().first()->connectionDictionary();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(dict.value(it.key()), it.value()) << it.key().toStdString() << " / " << c.modelId.toStdString();
        EXPECT_FALSE(dict.contains("ignored"));
        EXPECT_EQ(keva.server.requests().size() - before, c.requests) << c.modelId.toStdString();
    }
}

TEST(Connection, TitleShowsTheServerAndTheBusReachesTheDatabase)
{
    testsupport::DevadaTestBundle bundle(testsupport::kDefaultConfig, [](QJsonObject &model) {
        QJsonObject connection = model.value("connectionDictionary").toObject();
        connection.insert("serverId", "PROD");
        connection.insert("userName", "devada");
        model.insert("connectionDictionary", connection);
    });
    ZELApplicationOC app;
    app.initAccesBase();
    EXPECT_EQ(app.superTitle(), "DEVADA - (PROD)");
    ASSERT_NE(app.superDataBus(), nullptr);
    EXPECT_EQ(app.superModel()->name(), "DEVADA");
    EXPECT_EQ(app.superAdaptor()->connectionDictionary().value("serverId"), "PROD");
    EXPECT_NE(app.superEditingContext(), nullptr);
    EXPECT_TRUE(app.superDataBus()->fetchArray("OrviDroitLogin", eo::EOQualifierPtr(), {}).isEmpty());
}

// A program without a usable model or database stops at start, naming the file, and keeps
// no half-built data bus.
TEST(Connection, StartStopsWhenTheModelOrItsDatabaseCannotBeUsed)
{
    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> patchModel;
        std::function<void(const testsupport::DevadaTestBundle &)> spoil;
        std::function<QString(const testsupport::DevadaTestBundle &)> named; // in the message
    };
    auto databaseFile = [](const QString &file) {
        return [file](QJsonObject &model) {
            QJsonObject connection = model.value("connectionDictionary").toObject();
            if (file.isEmpty())
                connection.remove("databaseFile");
            else
                connection.insert("databaseFile", file);
            model.insert("connectionDictionary", connection);
        };
    };
    QTemporaryDir elsewhere;
    const QString missing = elsewhere.filePath("absente.sqlite");
    const QString notADatabase = elsewhere.filePath("texte.sqlite");
    const QString empty = elsewhere.filePath("vide.sqlite");
    {
        QFile text(notADatabase);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(4096, 'x'));
        QFile none(empty);
        ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    }
    const auto modelFile = [](const testsupport::DevadaTestBundle &b) {
        return b.path() + "/Resources/Models/DEVADA.json";
    };
    const Case cases[] = {
        {"no model file",
         {},
         [&](const auto &b) { QFile::remove(modelFile(b)); },
         [](const auto &b) { return b.path() + "/Resources/Models"; }},
        {"unreadable model",
         {},
         [&](const auto &b) { b.write("Resources/Models/DEVADA.json", "{ pas du json"); },
         modelFile},
        {"no database named", databaseFile(QString()), {}, modelFile},
        {"missing database", databaseFile(missing), {}, [&](const auto &) { return missing; }},
        {"not a database", databaseFile(notADatabase), {}, [&](const auto &) { return notADatabase; }},
        {"database without tables", databaseFile(empty), {}, [&](const auto &) { return empty; }},
        {"a dropped view",
         {},
         [](const auto &b) { b.exec("DROP VIEW V_ORVI_PERSONNES"); },
         [](const auto &) { return QStringLiteral("la table ou vue V_ORVI_PERSONNES"); }},
        {"two dropped tables",
         {},
         [](const auto &b) {
             b.exec("DROP TABLE ORVI_DROIT_MOUCHARD");
             b.exec("DROP TABLE ORVI_DROIT_PREFERENCE");
         },
         [](const auto &) { return QStringLiteral("les tables ou vues ORVI_DROIT_PREFERENCE, ORVI_DROIT_MOUCHARD"); }},
    };
    for (const Case &c : cases) {
        testsupport::DevadaTestBundle bundle(testsupport::kDefaultConfig, c.patchModel);
        if (c.spoil)
            c.spoil(bundle);
        testsupport::ScriptedPresenterScope alerts;
        alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
        ZELApplicationOC app;
        EXPECT_FALSE(app.initAccesBase()) << c.what;
        ASSERT_EQ(alerts.presenter.alerts().size(), 1) << c.what;
        const QString message = alerts.presenter.alerts().first().message;
        EXPECT_TRUE(message.contains(c.named(bundle))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(alerts.presenter.terminations(), QList<int>{1}) << c.what;
        EXPECT_EQ(app.superDataBus(), nullptr) << c.what;
        EXPECT_EQ(app.superEditingContext(), nullptr) << c.what;
        EXPECT_TRUE(app.getValues("KEVA_USER", "STRING").isEmpty()) << c.what;
    }
    // A refused file is left as it was: no database made of it, no log files beside it.
    for (const QString &refused : {empty, notADatabase}) {
        EXPECT_EQ(QFileInfo(refused).size(), refused == empty ? 0 : 4096) << refused.toStdString();
        EXPECT_FALSE(QFile::exists(refused + "-wal") || QFile::exists(refused + "-shm")) << refused.toStdString();
    }
}

// DEVADA_DATABASE names the file from the user's working directory; without it the model's
// own file lies beside the program. The working directory holds neither by chance.
TEST(Connection, DatabaseFileFromTheEnvironmentOrTheModel)
{
    QTemporaryDir work;
    QDir(work.path()).mkpath("donnees");
    const QString previous = QDir::currentPath();
    struct Case {
        const char *what;
        std::function<QString(const testsupport::DevadaTestBundle &)> environment; // empty: unset
        QString modelFile;
        std::function<QString(const testsupport::DevadaTestBundle &)> expected;
    };
    const Case cases[] = {
        {"relative in the environment", [](const auto &) { return QStringLiteral("donnees/choisie.sqlite"); },
         "absente.sqlite", [&](const auto &) { return work.filePath("donnees/choisie.sqlite"); }},
        {"absolute in the environment", [](const auto &b) { return b.databasePath(); }, "absente.sqlite",
         [](const auto &b) { return b.databasePath(); }},
        {"relative in the model", {}, "devada-test.sqlite", [](const auto &b) { return b.databasePath(); }},
    };
    for (const Case &c : cases) {
        testsupport::DevadaTestBundle bundle(testsupport::kDefaultConfig, [&](QJsonObject &model) {
            QJsonObject connection = model.value("connectionDictionary").toObject();
            connection.insert("databaseFile", c.modelFile);
            model.insert("connectionDictionary", connection);
        });
        QFile::remove(work.filePath("donnees/choisie.sqlite"));
        ASSERT_TRUE(QFile::copy(bundle.databasePath(), work.filePath("donnees/choisie.sqlite")));
        if (c.environment)
            qputenv("DEVADA_DATABASE", c.environment(bundle).toUtf8());
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        testsupport::ScriptedPresenterScope alerts;
        ZELApplicationOC app;
        const bool started = app.initAccesBase();
        QDir::setCurrent(previous);
        qunsetenv("DEVADA_DATABASE");
        EXPECT_TRUE(started) << c.what;
        ASSERT_NE(app.superAdaptor(), nullptr) << c.what;
        EXPECT_EQ(app.superAdaptor()->connectionDictionary().value("databaseFile").toString(), c.expected(bundle))
            << c.what;
    }
}

// A postgresql:// DEVADA_DATABASE chooses the server; a failure names it, never its password.
TEST(Connection, ServerNamedByTheEnvironment)
{
    testsupport::DevadaTestBundle bundle;
    qputenv("DEVADA_DATABASE", "postgresql://devada:secret@127.0.0.1:1/devada");
    testsupport::ScriptedPresenterScope alerts;
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    ZELApplicationOC app;
    const bool started = app.initAccesBase();
    qunsetenv("DEVADA_DATABASE");
    EXPECT_FALSE(started);
    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    const QString message = alerts.presenter.alerts().first().message;
    EXPECT_TRUE(message.contains("devada@127.0.0.1:1/devada")) << message.toStdString();
    EXPECT_FALSE(message.contains("secret")) << message.toStdString();
}

// Whatever a password holds, it never reaches the start-up panel nor the title: the URL is
// read up to its last "@", and a URL that does not parse is shown masked.
TEST(Connection, HostilePasswordsNeverShow)
{
    struct Case {
        const char *url;
        const char *password;
        const char *shown; // in the panel: the server and database, or the masked URL
    };
    const Case cases[] = {
        {"postgresql://devuser:Se/cret99@127.0.0.1:1/devada", "Se/cret99", "devuser@127.0.0.1:1/devada"},
        {"postgresql://devuser:p@ss@word@127.0.0.1:1/devada", "p@ss@word", "devuser@127.0.0.1:1/devada"},
        {"postgresql://devuser:a:b?c#d@127.0.0.1:1/devada", "a:b?c#d", "devuser@127.0.0.1:1/devada"},
        {"postgresql://devuser:%2Fx%40y@127.0.0.1:1/devada", "%2Fx%40y", "devuser@127.0.0.1:1/devada"},
        {"postgresql://devuser:Se/cret99@127.0.0.1:99999/devada", "Se/cret99",
         "postgresql://devuser:***@127.0.0.1:99999/devada"},
        {"postgresql://devuser:S3cr@t/@127.0.0.1:1", "S3cr@t", "postgresql://devuser:***@127.0.0.1:1"},
    };
    testsupport::DevadaTestBundle bundle;
    for (const Case &c : cases) {
        qputenv("DEVADA_DATABASE", c.url);
        testsupport::ScriptedPresenterScope alerts;
        alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
        ZELApplicationOC app;
        EXPECT_FALSE(app.initAccesBase()) << c.url;
        qunsetenv("DEVADA_DATABASE");
        ASSERT_EQ(alerts.presenter.alerts().size(), 1) << c.url;
        const QString message = alerts.presenter.alerts().first().message;
        EXPECT_TRUE(message.contains(c.shown)) << c.url << ": " << message.toStdString();
        EXPECT_FALSE(message.contains(c.password)) << c.url << ": " << message.toStdString();
        EXPECT_FALSE(app.superTitle().contains(c.password)) << c.url;
    }
}

// Once a database was opened, the program still ends cleanly: through terminate, by deleting
// the application object, or leaving it to the end of the process.
TEST(Exit, TheProcessEndsCleanlyAfterUsingTheDatabase)
{
    testsupport::DevadaTestBundle bundle;
    for (const char *mode : {"terminate", "delete", "leave"}) {
        QProcess probe;
        probe.start(QStringLiteral(DEVADA_EXIT_PROBE), {QString::fromLatin1(mode), bundle.path()});
        ASSERT_TRUE(probe.waitForFinished(60000)) << mode;
        const std::string errors = probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << mode << ": " << errors;
        EXPECT_EQ(probe.exitCode(), 0) << mode << ": " << errors;
    }
}

TEST(Identification, SingleSignOnAndVerificationWithoutService)
{
    testsupport::DevadaTestBundle bundle;
    QTemporaryDir defaultsDir;
    auto &defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.useFile(defaultsDir.filePath("defaults.ini"));
    testsupport::TestLauncher launcher([](const QByteArray &line) -> std::optional<QByteArray> {
        return line == "GETNETID T-42" ? QByteArray("OK Dupont\n") : QByteArray("ERR inconnu\n");
    });
    ZELApplicationOC app;
    defaults.setObject(launcher.port(), "QXAppDockPort");
    defaults.setObject(QString(), "QXAppDockTicket");
    EXPECT_EQ(app.getCASUserName(), QString());
    EXPECT_EQ(launcher.connections(), 0); // no client made without a ticket
    defaults.setObject("T-42", "QXAppDockTicket");
    EXPECT_EQ(app.getCASUserName(), "Dupont"); // used as it comes
    // No identity service configured: nothing is verified.
    EXPECT_FALSE(app.initIdentification("dupont", "secret").isValid());
}

class BaseWithDatabase : public ::testing::Test {
protected:
    static void addNumberEntity(QJsonObject &model)
    {
        QJsonArray entities = model.value("entities").toArray();
        entities.append(QJsonObject{{"name", "TestMontant"},
                                    {"externalName", "TEST_MONTANT"},
                                    {"primaryKeyAttributes", QJsonArray{"montant"}},
                                    {"attributes", QJsonArray{QJsonObject{{"name", "montant"},
                                                                          {"columnName", "MONTANT"},
                                                                          {"valueClassName", "NSDecimalNumber"},
                                                                          {"precision", 2},
                                                                          {"scale", 1}}}}});
        model.insert("entities", entities);
    }
    BaseWithDatabase() : bundle(testsupport::kDefaultConfig, addNumberEntity)
    {
        // Every entity of the model has its table: the start-up refuses a database without one.
        bundle.exec("CREATE TABLE TEST_MONTANT (MONTANT NUMERIC)");
        app = std::make_unique<ZELApplicationOC>();
        app->initAccesBase();
        bus = app->superDataBus();
    }
    void param(const QString &key, const QString &value)
    {
        bundle.exec(
            QStringLiteral("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('%1', '%2')").arg(key, value));
    }
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    ZELDataBusOC *bus = nullptr;
};

TEST_F(BaseWithDatabase, ParameterLookupsAndFallbacks)
{
    param("ORVI_DROITS_AUTORISATION", "dupont");
    param("ORVI_DROITS_AUTORISATION", "Martin");
    param("ORVI_DROITS_AUTORISATION", "durand");
    param("ORVI_DEFAULT_STRING", "defaut");
    param("ORVI_DEFAULT_NUMBER", "12");

    EXPECT_EQ(app->getValues("ORVI_DROITS_AUTORISATION", "STRING").size(), 3);
    const QString first = app->getStringValue("ORVI_DROITS_AUTORISATION").toString();
    EXPECT_TRUE(QStringList({"dupont", "Martin", "durand"}).contains(first));

    // A key with no row falls back to the type's default key, silently.
    EXPECT_EQ(app->getStringValue("ABSENT").toString(), "defaut");
    EXPECT_EQ(app->lastStringQualifier(), "paramKey = 'ORVI_DEFAULT_STRING'");
    EXPECT_EQ(app->getNumberValue("ABSENT").toString(), "12"); // the stored value, unconverted
    EXPECT_TRUE(app->getValues("ABSENT", "DATE").isEmpty());
    EXPECT_EQ(app->lastStringQualifier(), "paramKey = 'ABSENT'");
    // A quote in the key stays inside the value.
    EXPECT_TRUE(app->getValues("X' or 'a' = 'a", "DATE").isEmpty());

    QStringList statements;
    bus->dataBusAdaptor()->setStatementObserver([&](const QString &sql) { statements << sql; });
    param("KEVA_USER", "NON");
    EXPECT_EQ(app->getStringValue("KEVA_USER", "MERIS.MERIS_PARAMETRES").toString(), "NON");
    ASSERT_FALSE(statements.isEmpty());
    EXPECT_EQ(statements.first(), "select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'");
    // No row in the table: the entity lookup and its default.
    EXPECT_EQ(app->getStringValue("ABSENT", "MERIS.MERIS_PARAMETRES").toString(), "defaut");
    // A quote in a raw key is doubled: the literal cannot end early.
    EXPECT_EQ(app->getValues("X' or '1' = '1", "MERIS.MERIS_PARAMETRES", "STRING").size(), 0);
    EXPECT_THROW(app->getValues("K", "PAS_DE_TABLE", "STRING"), foundation::Exception);
}

TEST_F(BaseWithDatabase, FieldValidationAgainstTheModel)
{
    struct Case {
        QString text;
        QString field;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {QString(60, QLatin1Char('N')), "OrviDroitLogin.dlogNom", {}},
        {QString(61, QLatin1Char('N')), "OrviDroitLogin.dlogNom",
         "Erreur sur la longueur du champ : dlogNom - 60 maximum"},
        {"12.3", "TestMontant.montant", {}},
        {"123", "TestMontant.montant", "Erreur sur la longueur de la partie ENTIERE : montant - 2 maximum"},
        {"1.23", "TestMontant.montant", "Erreur sur la longueur de la partie DECIMALE : montant - 1 maximum"},
        {"-1", "TestMontant.montant", {}},
        {"n'importe", "Inconnue.champ", {}},
    };
    for (const Case &c : cases) {
        if (!c.message.isEmpty())
            alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "Attention...");
        const qsizetype before = alerts.presenter.alerts().size();
        EXPECT_EQ(app->valeurValide(c.text, c.field), c.message.isEmpty()) << c.text.toStdString();
        if (!c.message.isEmpty()) {
            ASSERT_EQ(alerts.presenter.alerts().size(), before + 1);
            EXPECT_EQ(alerts.presenter.alerts().last().message, c.message);
            EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList{"OK"});
        }
    }
}

TEST(FormValues, Conversions)
{
    testsupport::DevadaTestBundle bundle;
    ZELApplicationOC app;
    EXPECT_EQ(app.recupererLong(QString()), " ");
    EXPECT_EQ(app.recupererLong("abc"), "abc");
    EXPECT_EQ(app.recupererEntier("12abc"), QVariant(12));
    EXPECT_EQ(app.recupererEntier("  -7 ans"), QVariant(-7));
    EXPECT_EQ(app.recupererEntier("abc"), QVariant(0));
    EXPECT_TRUE(foundation::isNullValue(app.recupererEntier("")));
    EXPECT_TRUE(foundation::isNullValue(app.recupererDecimal("<null>")));
    EXPECT_FLOAT_EQ(app.recupererDecimal("3.5x").toFloat(), 3.5f);
    EXPECT_DOUBLE_EQ(app.recupererDecimalNumber("12.25").toDouble(), 12.25);
    EXPECT_FLOAT_EQ(app.recupererValeur(QVariant("NaN")), 0.0f);
    EXPECT_FLOAT_EQ(app.recupererValeur(QVariant("2.5")), 2.5f);

    const QVariant date = app.recupererDate("25/12/2026");
    ASSERT_EQ(date.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(date.toDateTime().date(), QDate(2026, 12, 25));
    EXPECT_FALSE(app.recupererDate("2026-12-25").isValid());
    EXPECT_FALSE(app.recupererDate("31/02/2026").isValid());
    EXPECT_TRUE(foundation::isNullValue(app.recupererDate("")));

    EXPECT_EQ(app.truncateString("ABCDEF", 2, 3), "CDE");
    EXPECT_EQ(app.truncateString("ABCDEF", 4, 3), "ABCDEF");
}

TEST(FormValues, ComboBoxPiecesAndMatrices)
{
    testsupport::DevadaTestBundle bundle;
    ZELApplicationOC app;
    appkit::ComboBox combo;
    combo.setUsesDataSource(false);
    for (const char *item : {"H ---> Habilitation ---> Licence", "C ---> Cohabilitation", "H ---> Doublon", "SANS"})
        combo.addItemWithObjectValue(QString::fromUtf8(item));
    EXPECT_EQ(app.recupererValeur(0, &combo), QString()); // nothing selected
    app.selectionnerValeur("H", &combo);
    EXPECT_EQ(combo.indexOfSelectedItem(), 0); // the first of two items sharing the code
    EXPECT_EQ(combo.stringValue(), "H ---> Habilitation ---> Licence");
    EXPECT_EQ(app.recupererValeur(2, &combo), "Licence");
    EXPECT_EQ(app.recupererValeur(1, &combo, 3), QString()); // no " ---> " in that item
    EXPECT_EQ(app.recupererValeur(0, &combo, 9), QString());
    app.selectionnerValeur("Z", &combo);
    EXPECT_EQ(combo.indexOfSelectedItem(), -1);
    EXPECT_EQ(combo.stringValue(), QString());

    appkit::Matrix matrix(appkit::Matrix::Mode::Highlight, std::make_unique<appkit::ButtonCell>(), 2, 2);
    const char *keys[2][2] = {{"L", "L"}, {"M", "M"}};
    int tag = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            matrix.cellAtRow(r, c)->setKeyEquivalent(QString::fromLatin1(keys[r][c]));
            matrix.cellAtRow(r, c)->setTag(++tag);
        }
    // Cells: (L,1) (L,2) / (M,3) (M,4). L2 and M3 on.
    app.selectionnerMatrice(&matrix, 3, "M");
    app.selectionnerMatrice(&matrix, 2, "L");
    app.selectionnerMatrice(&matrix, 2, "M"); // no such cell: nothing changes
    EXPECT_EQ(app.recupererValeursDeMatrice(&matrix), (QStringList{"L2", "M3"}));
    app.nettoyerMatrice(&matrix);
    EXPECT_TRUE(app.recupererValeursDeMatrice(&matrix).isEmpty());

    appkit::TextFieldCell cell;
    cell.setStringValue("valeur");
    EXPECT_EQ(app.initialiserCellule(&cell, false, false), &app);
    EXPECT_FALSE(cell.isEditable());
    EXPECT_EQ(cell.backgroundColor(), QColor::fromRgbF(60.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f));
    EXPECT_EQ(cell.stringValue(), "valeur");
    app.initialiserCellule(&cell, true, true);
    EXPECT_TRUE(cell.isEditable());
    EXPECT_EQ(cell.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(cell.stringValue(), QString());
}

TEST(Files, TextExport)
{
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope panels;
    ZELApplicationOC app;
    QTemporaryDir out;

    panels.presenter.answerNextSavePanel(std::nullopt); // cancelled: nothing written
    app.exporterElements("rien");
    ASSERT_EQ(panels.presenter.savePanels().size(), 1);
    EXPECT_EQ(panels.presenter.savePanels().first().requiredFileType, "txt");
    EXPECT_EQ(panels.presenter.savePanels().first().directory, QDir::homePath());

    const QString target = out.filePath("logins.txt");
    panels.presenter.answerNextSavePanel(target);
    app.exporterElements("dupont\tDUPONT\n");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("dupont\tDUPONT\n"));

    panels.presenter.answerNextSavePanel(out.filePath("pas/de/dossier/x.txt"));
    panels.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR");
    app.exporterElements("perdu");
    EXPECT_EQ(panels.presenter.beeps(), 1);
    EXPECT_EQ(panels.presenter.alerts().last().message, QString::fromUtf8("Problème lors de l'écriture du fichier."));
}

// With no temporary and no home folder the program ends after its message, even when the
// application object is its own delegate and would refuse to quit.
TEST(Files, NoTemporaryOrHomeFolderEndsTheProgramWithoutAsking)
{
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope panels;
    struct OwnDelegate : ZELApplicationOC, appkit::ApplicationDelegate {
        int asked = 0;
        bool applicationShouldTerminate(appkit::Application *) override
        {
            ++asked;
            return false;
        }
    } app;
    app.setDelegate(&app);
    app.initAccesBase();
    const std::optional<QByteArray> tmp = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR"))
                                                                              : std::nullopt;
    const QByteArray home = qgetenv("HOME");
    qputenv("TMPDIR", "/pas/de/temp");
    qputenv("HOME", "/pas/de/home");
    panels.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR");
    const QString path = app.creerFichierTemporaire("Logins", "pdf");
    if (tmp)
        qputenv("TMPDIR", *tmp);
    else
        qunsetenv("TMPDIR");
    qputenv("HOME", home);
    EXPECT_TRUE(path.isEmpty());
    ASSERT_EQ(panels.presenter.alerts().size(), 1);
    EXPECT_EQ(panels.presenter.alerts().first().message,
              "Pas de TEMP ou HOME directory, probleme grave, on quitte l'application !");
    EXPECT_EQ(app.asked, 0);
    EXPECT_EQ(panels.presenter.terminations(), QList<int>{1});
    EXPECT_EQ(app.superDataBus(), nullptr); // the database stack went first
}

TEST(Files, ReportsInPdfAndPostScript)
{
    testsupport::DevadaTestBundle bundle;
    // The sample template, from the build's resources.
    QFile::copy(QString::fromUtf8(qgetenv("DEVADA_BINARY_DIR")) + "/bin/Resources/Logins.rpt",
                bundle.path() + "/Resources/Logins.rpt");
    testsupport::ScriptedPresenterScope panels;
    ZELApplicationOC app;

    // Two paths of the same name in the same second are the same path. A pair may straddle
    // a second; three tries are enough, and a fault fails instead of looping.
    QString a, b;
    for (int tries = 0; tries < 3 && (a.isEmpty() || a != b); ++tries) {
        a = app.creerFichierTemporaire("Logins", "pdf");
        b = app.creerFichierTemporaire("Logins", "pdf");
    }
    ASSERT_EQ(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("Logins_" + QDate::currentDate().toString("yyyy-MM-dd") + "_"));
    EXPECT_TRUE(a.endsWith(".pdf"));

    eo::EOArray logins;
    for (const char *l : {"dupont", "martin"})
        logins << eo::makeDictionaryObject({{"dlogKey", 1},
                                            {"dlogLogin", l},
                                            {"dlogNom", QString(l).toUpper()},
                                            {"dlogPrenom", QString::fromUtf8("Élodie")},
                                            {"dlogValide", "O"}});
    app.printPDF("Logins", logins, {{"titre", "Logins de test"}});
    app.printEPS("Logins", logins, {});
    ASSERT_EQ(panels.presenter.openedFiles().size(), 2);
    const QString pdf = panels.presenter.openedFiles().at(0);
    const QString eps = panels.presenter.openedFiles().at(1);
    EXPECT_TRUE(pdf.endsWith(".pdf"));
    EXPECT_TRUE(eps.endsWith(".eps"));

    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains("dupont")) << content.toStdString();
    EXPECT_TRUE(content.contains("MARTIN"));
    EXPECT_TRUE(content.contains(QString::fromUtf8("Élodie")));

    QFile ps(eps);
    ASSERT_TRUE(ps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ps.read(4) == "%!PS");
    QFile::remove(pdf);
    QFile::remove(eps);

    // A template that does not exist: no file, nothing opened, no message.
    app.printPDF("PasDeModele", logins, {});
    EXPECT_EQ(panels.presenter.openedFiles().size(), 2);
}

} // namespace

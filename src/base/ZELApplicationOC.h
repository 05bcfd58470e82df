#pragma once
// The application base: configuration, time zone and titles, the database connection and
// the one data bus, the identification base, parameter lookups, form value helpers, files,
// export and printing. The program's application object derives from it.
#include "base/ZELProtocolApplicationOC.h"
#include "databus/ZELDataBusHost.h"
#include "platform/appkit/Application.h"
#include "platform/eo/EOQualifier.h"

#include <QVariantMap>
#include <memory>
#include <optional>

namespace eo {
class EODisplayGroup;
class EODataSource;
} // namespace eo

class ZELApplicationOC : public appkit::Application, public ZELProtocolApplicationOC, public ZELDataBusHost {
    Q_OBJECT
public:
    // The folder that holds "Resources" (default: the executable's folder). Set it before
    // creating the application object to run on other resources (tests).
    static void setMainBundlePath(const QString &path);
    static QString mainBundlePath();
    // The folder of the run-time files: "Resources" in the bundle set above, else the main
    // bundle's (beside the executable when built, PREFIX/share/devada when installed).
    static QString resourcesPath();
    // Where the model's database file lies when the model names it by a relative path: the
    // bundle's folder when built (or set above); the user's data folder when the program runs
    // installed ($XDG_DATA_HOME/devada, ~/.local/share/devada), never under its prefix.
    static QString defaultDatabaseFolder();

    // The shared application as the application base (null when the shared application is
    // of another kind): how every module reaches the data bus and the configuration.
    static ZELApplicationOC *sharedApplicationBase();

    // Construction names the program (its user defaults file) unless it has a name already,
    // then runs initApplication: time zone, configuration file, first title.
    ZELApplicationOC();
    ~ZELApplicationOC() override;

    void initApplication();
    void initTimeZone();
    // Completes the connection dictionaries, creates the data bus and makes sure it reaches
    // its database. Answers NO when the program cannot go on: the reason was shown, the end
    // of the program asked for, and no data bus is left.
    bool initAccesBase();
    virtual bool useDatabase() const { return true; }
    void resetAllModels();
    QVariantMap resetDictionary(const QVariant &a, const QVariant &b) const;
    QVariantMap defaultConnectionDictionary();
    QVariantMap connectionDictionaryForID(const QVariant &identifier);
    void addKey(const QString &key1, const QVariantMap &source, const QString &key2, QVariantMap &target) const;
    QString getCASUserName();
    QVariant initIdentification(const QString &login, const QString &password);

    // Takes the database stack down while Qt still stands: an open transaction rolled back,
    // the data bus and its editing context, then the models of the default group, whose
    // database contexts close their connections. Run by the destructor and, once a database
    // was opened, at the end of the process; the next initAccesBase builds it all again.
    void closeDatabaseStack();

    // Ends the program at once, asking no one (not even a delegate): for failures after
    // which it cannot go on.
    void endWithoutConfirmation(int exitCode);

    // The configuration dictionary (absent values when the file could not be read).
    const std::optional<QVariantMap> &parametersDictionary() const { return parameters; }
    QVariant configurationValue(const QString &key) const;

    // Accessors.
    ZELDataBusOC *superDataBus() const override { return dataBus.get(); }
    appkit::Window *superWindow() const override { return myWindow; }
    QString superTitle() const override { return localTitle; }
    QVariant superAbreviation() const override { return localAbreviation; }
    eo::EOModel *superModel() const override;
    eo::EOAdaptor *superAdaptor() const override;
    eo::EODatabaseContext *superDatabaseContext() const override;
    eo::EODatabaseChannel *superDatabaseChannel() const override;
    eo::EOAdaptorContext *superAdaptorContext() const override;
    eo::EOAdaptorChannel *superAdaptorChannel() const override;
    eo::EOEditingContext *superEditingContext() const override;

    // The data bus's panel, title and cursor, shown with the kit's widgets.
    void setMainWindowTitle(const QString &title) override;
    void runDataBusAlert(const QString &title, const QString &message, const QString &button) override;
    void startDataBusWaitCursor() override;
    void stopDataBusWaitCursor() override;
    // An exception escaped an event handler: the waiting title and the wait cursor of the
    // interrupted read go, then the error panel shows it.
    void reportEventException(const QString &detail) override;

    QString recupererChaine(const QVariant &text) const override;
    QString trouverFichier(const QString &name, const QString &type) override;

    eo::EOArray getValues(const QString &key, const QString &type) override;
    QVariant getStringValue(const QString &key) override;
    QVariant getNumberValue(const QString &key) override;
    QList<QVariantMap> getValues(const QString &key, const QString &table, const QString &type) override;
    QVariant getStringValue(const QString &key, const QString &table) override;
    QVariant getNumberValue(const QString &key, const QString &table) override;

    QString creerFichierTemporaire(const QString &name, const QString &type) override;
    void exporterElements(const QString &text) override;
    void exporterElementsDeFichier(const QString &dataFile, const QString &templateName) override;
    void printPDF(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info) override;
    void printEPS(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info) override;

    QString recupererLong(const QVariant &text) const override;
    QVariant recupererEntier(const QVariant &text) const override;
    QVariant recupererDecimal(const QVariant &text) const override;
    QVariant recupererDecimalNumber(const QVariant &text) const override;
    QVariant recupererDate(const QVariant &text) const override;
    float recupererValeur(const QVariant &text) const override;
    QString truncateString(const QString &text, int debut, int longueur) const override;
    QString recupererValeur(int piece, appkit::ComboBox *comboBox, int index) override;
    QString recupererValeur(int piece, appkit::ComboBox *comboBox) override;
    void selectionnerValeur(const QString &code, appkit::ComboBox *comboBox) override;
    void nettoyerMatrice(appkit::Matrix *matrix) override;
    void selectionnerMatrice(appkit::Matrix *matrix, int tag, const QString &key) override;
    QStringList recupererValeursDeMatrice(appkit::Matrix *matrix) override;
    ZELProtocolApplicationOC *initialiserCellule(appkit::Cell *cell, bool active, bool vide) override;
    void configurerPopUpButton(appkit::PopUpButton *popUp, const QString &entity, const QString &key,
                               const QString &limitation) override;
    bool valeurValide(const QString &text, const QString &field) override;

    // Working fields, as the last call left them.
    const QString &lastStringQualifier() const { return myStringQualifier; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    const eo::EOArray &lastResult() const { return myResult; }
    const QString &lastVariantPath() const { return myPath; }

protected:
    // Outlets of the main interface file.
    appkit::Window *myWindow = nullptr;
    eo::EODisplayGroup *parametreEOD = nullptr;

    std::unique_ptr<ZELDataBusOC> dataBus;
    std::optional<QVariantMap> parameters;
    QString localTitle;
    QVariant localAbreviation;
    QString myPath;
    QString myStringQualifier;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    QStringList myPieces;
    int myError = 0;

    // Sets the application title (kept for the data bus, which puts it back on the main window).
    void setSuperTitle(const QString &title) { localTitle = title; }

private:
    void loadModels();
    QString createDataBus();
    void chooseDatabase(eo::EOModel *model) const;
    static QString databaseDescription(const eo::EOModel *model);
    void checkDatabase();
    void dropDataBus();
    void writeReport(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info, bool pdf);
    QString resourcePath(const QString &fileName) const;

    // The parameter display group and its editing context when the interface file gives none.
    std::unique_ptr<eo::EOEditingContext> m_ownEditingContext;
    std::unique_ptr<eo::EODataSource> m_ownDataSource;
    std::unique_ptr<eo::EODisplayGroup> m_ownParametreEOD;
    // Why the models could not be loaded (empty: they were).
    QString m_modelFailure;
};

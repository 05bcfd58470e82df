#pragma once
// What the modules (services and screens) ask of the application object. The program's
// application object implements it; a module reaches it through General::shared(), never by
// including the application layer.
#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class General {
public:
    virtual ~General() = default;

    // Tells the modules that show `table` to reload ("ORVI_DROIT_LOGIN", "ORVI_DROIT_DIPLOME",
    // "ORVI_DROIT_PREFERENCE").
    virtual void mettreAJourLesAutresModules(const QString &table) = 0;
    // Relays a change report (record concerned, table name, operation) to the audit trail.
    virtual void repercuterMouchard(const QVariant &record, const QString &table, const QString &operation) = 0;
    virtual void deminiaturiserApplication() = 0;
    virtual void miniaturiserApplication() = 0;
    // Ends the program at once, without confirmation.
    virtual void quitterApplication() = 0;
    // The connected user's colour for `code`, read from the preference lists named by the
    // two keys ("fvocCouleurs", "fvocCodes"); the default tree colour when there is none.
    virtual QColor chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code) = 0;
    // The reference year chosen in the header (a number; invalid before the header loads).
    virtual QVariant anneeReference() = 0;
    // The configuration dictionary.
    virtual QVariantMap parameters() const = 0;
    // The application that audit and client rows name: the configuration's "APP_ALIAS", or
    // the program's own name when the configuration has none (a row never lacks it).
    virtual QString appAlias() const = 0;
    // The connected user's login.
    virtual QString userName() const = 0;
    // The agent number of the connected user (0 until the login-table check has run).
    virtual int agent() const = 0;
    virtual void rien() {}

    // The application object of the running program (null before it exists).
    static General *shared() { return s_shared; }
    static void setShared(General *general) { s_shared = general; }

private:
    static inline General *s_shared = nullptr;
};

/*
 * A pure interface that the application base implements and modules call through. Apart from the
 * defaulted virtual destructor, every member is pure virtual, so the interface holds no state and
 * imposes no call order of its own. It groups getters for the data bus, the main window, the title
 * and the EO stack objects; text-to-value conversions; parameter lookups, with and without a table
 * name; temporary files, export and PDF/EPS printing; and helpers that read, select and set up
 * combo boxes, matrices, cells and pop-up buttons. The widget and EO classes are only
 * forward-declared, so including this header pulls in none of their headers.
 */
#pragma once
// What every module may ask of the application base: the stack accessors, text helpers,
// parameter lookups, form value helpers and field validation, files, export and printing.
#include "platform/eo/EOKeyValueCoding.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Declared rather than included: the interface only passes these types by pointer, so their full
// definitions are not needed here.
class ZELDataBusOC;
namespace appkit {
class Window;
class ComboBox;
class Matrix;
class Cell;
class PopUpButton;
} // namespace appkit
namespace eo {
class EOModel;
class EOAdaptor;
class EODatabaseContext;
class EODatabaseChannel;
class EOAdaptorContext;
class EOAdaptorChannel;
class EOEditingContext;
} // namespace eo

class ZELProtocolApplicationOC {
public:
    // Virtual so that an object deleted through this interface runs the destructor of the
    // application class that implements it.
    virtual ~ZELProtocolApplicationOC() = default;

    // Accessors.
    virtual ZELDataBusOC *superDataBus() const = 0;
    virtual appkit::Window *superWindow() const = 0;
    virtual QString superTitle() const = 0;
    virtual QVariant superAbreviation() const = 0;
    virtual eo::EOModel *superModel() const = 0;
    virtual eo::EOAdaptor *superAdaptor() const = 0;
    virtual eo::EODatabaseContext *superDatabaseContext() const = 0;
    virtual eo::EODatabaseChannel *superDatabaseChannel() const = 0;
    virtual eo::EOAdaptorContext *superAdaptorContext() const = 0;
    virtual eo::EOAdaptorChannel *superAdaptorChannel() const = 0;
    virtual eo::EOEditingContext *superEditingContext() const = 0;

    // A const conversion from a QVariant to a QString. No stack accessor or other state is needed
    // to call it.
    virtual QString recupererChaine(const QVariant &text) const = 0;
    virtual QString trouverFichier(const QString &name, const QString &type) = 0;

    // Parameter lookups.
    virtual eo::EOArray getValues(const QString &key, const QString &type) = 0;
    virtual QVariant getStringValue(const QString &key) = 0;
    virtual QVariant getNumberValue(const QString &key) = 0;
    // The table-taking overloads below mirror the two-argument lookups above. This one returns
    // rows as QList<QVariantMap> rather than an eo::EOArray, so callers must pick the overload
    // whose result type they expect.
    virtual QList<QVariantMap> getValues(const QString &key, const QString &table, const QString &type) = 0;
    virtual QVariant getStringValue(const QString &key, const QString &table) = 0;
    virtual QVariant getNumberValue(const QString &key, const QString &table) = 0;

    // Files, export and printing.
    virtual QString creerFichierTemporaire(const QString &name, const QString &type) = 0;
    virtual void exporterElements(const QString &text) = 0;
    virtual void exporterElementsDeFichier(const QString &dataFile, const QString &templateName) = 0;
    virtual void printPDF(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info) = 0;
    virtual void printEPS(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info) = 0;

    // Form values and field validation.
    virtual QString recupererLong(const QVariant &text) const = 0;
    virtual QVariant recupererEntier(const QVariant &text) const = 0;
    virtual QVariant recupererDecimal(const QVariant &text) const = 0;
    virtual QVariant recupererDecimalNumber(const QVariant &text) const = 0;
    virtual QVariant recupererDate(const QVariant &text) const = 0;
    // Same name as the two combo box overloads below, but const, takes a QVariant and returns a
    // float; overload resolution picks by argument types.
    virtual float recupererValeur(const QVariant &text) const = 0;
    virtual QString truncateString(const QString &text, int debut, int longueur) const = 0;
    // The two-argument form below has no index parameter; which entry it reads depends on the
    // implementation.
    virtual QString recupererValeur(int piece, appkit::ComboBox *comboBox, int index) = 0;
    virtual QString recupererValeur(int piece, appkit::ComboBox *comboBox) = 0;
    virtual void selectionnerValeur(const QString &code, appkit::ComboBox *comboBox) = 0;
    virtual void nettoyerMatrice(appkit::Matrix *matrix) = 0;
    virtual void selectionnerMatrice(appkit::Matrix *matrix, int tag, const QString &key) = 0;
    virtual QStringList recupererValeursDeMatrice(appkit::Matrix *matrix) = 0;
    // Returns a pointer of the interface's own type, so a call's result can be used for another
    // call through the same interface.
    virtual ZELProtocolApplicationOC *initialiserCellule(appkit::Cell *cell, bool active, bool vide) = 0;
    virtual void configurerPopUpButton(appkit::PopUpButton *popUp, const QString &entity, const QString &key,
                                       const QString &limitation) = 0;
    virtual bool valeurValide(const QString &text, const QString &field) = 0;
};

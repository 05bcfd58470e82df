/*
 * Declares, as pure virtual functions only, the whole contract a data bus offers: access to its
 * object–relational stack, building conditions, fetches into arrays, single records or display
 * groups, stored procedure and function calls, transactions, raw SQL and new records. Modules work
 * through a pointer of this type, so they depend on no concrete bus; ZELDataBusOC is the
 * implementation declared alongside it. The interface keeps no state of its own, so anything
 * shared between calls, such as the last procedure result, lives in the implementing object.
 */
#pragma once
// What every module may ask of the data bus: fetches, stored procedures, raw SQL,
// transactions and new records.
#include "platform/eo/EOKeyValueCoding.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace foundation {
class Exception;
}
namespace eo {
// Only pointers and references to these types appear here, so forward declarations are enough and
// their headers stay out of every module that includes this one.
class EOModel;
class EOAdaptor;
class EODatabaseContext;
class EODatabaseChannel;
class EOAdaptorContext;
class EOAdaptorChannel;
class EOEditingContext;
class EODisplayGroup;
} // namespace eo

class ZELProtocolDataBusOC {
public:
    // Virtual so that deleting a bus through this interface also runs the implementation's
    // destructor.
    virtual ~ZELProtocolDataBusOC() = default;

    // Accessors of the object–relational stack.
    virtual eo::EOModel *dataBusModel() const = 0;
    // In ZELDataBusOC these accessors return stored pointers that stay null until
    // initDataBusWithModel has built the stack, so callers reached before that point get null.
    virtual eo::EOAdaptor *dataBusAdaptor() const = 0;
    virtual eo::EODatabaseContext *dataBusDatabaseContext() const = 0;
    virtual eo::EODatabaseChannel *dataBusDatabaseChannel() const = 0;
    virtual eo::EOAdaptorContext *dataBusAdaptorContext() const = 0;
    virtual eo::EOAdaptorChannel *dataBusAdaptorChannel() const = 0;
    virtual eo::EOEditingContext *dataBusEditingContext() const = 0;

    virtual eo::EOQualifierPtr newCondition(const QString &format) = 0;
    virtual void clearTable(eo::EODisplayGroup *dg) = 0;
    // ZELDataBusOC implements this by clearing its refreshObjects flag, which refreshesObjects()
    // then reports.
    virtual void notRefreshFetchedObjects() = 0;

    // Fetches returning an array.
    virtual eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                          const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                          bool distinct, bool refresh) = 0;
    // Same fetch as the fuller overload with fewer switches; which values stand for the omitted
    // ones is decided by the implementation, not by this interface.
    virtual eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                          const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                          bool distinct) = 0;
    virtual eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                          const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort) = 0;
    virtual eo::EOArray fetchArray(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                   const eo::EOSortOrderings &sort) = 0;
    // Takes the condition as a format string with its argument list instead of a ready qualifier.
    virtual eo::EOArray fetchArray(const QString &entity, const QString &format, const QVariantList &arguments,
                                   const eo::EOSortOrderings &sort) = 0;

    // Fetches returning one record (null when none).
    virtual eo::EOObject fetchObjectWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                            const eo::EOQualifierPtr &qualifier) = 0;
    // Overloads without an editing context leave the choice of context to the implementation.
    virtual eo::EOObject fetchObject(const QString &entity, const eo::EOQualifierPtr &qualifier) = 0;
    virtual eo::EOObject fetchObject(const QString &entity, const QString &format, const QVariantList &arguments) = 0;

    // Fetches filling a display group.
    virtual void fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                                   const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                   bool selectsFirst, bool distinct) = 0;
    virtual void fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                                   const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                   bool selectsFirst) = 0;
    virtual void fetchTable(eo::EODisplayGroup *dg, const QString &entity, const eo::EOQualifierPtr &qualifier,
                            const eo::EOSortOrderings &sort, bool selectsFirst) = 0;
    // Display-group variant of the format-and-arguments fetch; the group is filled rather than an
    // array returned.
    virtual void fetchTable(eo::EODisplayGroup *dg, const QString &entity, const QString &format,
                            const QVariantList &arguments, const eo::EOSortOrderings &sort, bool selectsFirst) = 0;
    virtual void fetchTableWithNomTable(eo::EODisplayGroup *dg, const QString &entity,
                                        const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                        bool selectsFirst) = 0;
    virtual void refetchTable(eo::EODisplayGroup *dg, const QString &entity) = 0;
    virtual void refetchWithSameSelection(eo::EODisplayGroup *dg, const QString &entity) = 0;
    virtual eo::EOArray fetchSansMessageEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                                   const eo::EOSortOrderings &sort) = 0;
    virtual eo::EOArray fetchEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                        const eo::EOSortOrderings &sort) = 0;

    // Stored procedures and functions.
    virtual bool executeProcedure(QVariantMap &output, const QString &name, const QVariantMap &arguments) = 0;
    virtual bool executeProcedure(const QString &name, const QVariantMap &arguments) = 0;
    virtual bool executerProcedure(const QString &name, const QVariantMap &arguments) = 0;
    virtual int executerIntFonction(const QString &name, const QVariantMap &arguments) = 0;
    virtual QVariant executerNumberFonction(const QString &name, const QVariantMap &arguments) = 0;
    virtual QVariant executerStringFonction(const QString &name, const QVariantMap &arguments) = 0;
    // Returns a reference, not a copy: in ZELDataBusOC it points at a member map, so it is only
    // valid while the bus lives and a caller that wants to keep a result must copy it.
    virtual const QVariantMap &myExecutedProcResult() const = 0;

    // Transactions.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

    // Raw SQL.
    virtual QList<QVariantMap> executeSQLQuery(const QString &sql) = 0;
    // Variant that also names an entity along with the SQL text.
    virtual QList<QVariantMap> executeSQLQuery(const QString &sql, const QString &entity) = 0;

    // New records.
    virtual eo::EOObject newObjectLikeEntity(const QString &entity) = 0;
    virtual eo::EOObject newObjectLikeEntity(const QString &entity, eo::EOEditingContext *ec) = 0;
    virtual eo::EOObject newObjectInEntity(const QString &entity) = 0;
    virtual eo::EOObject newObjectInEntity(const QString &entity, eo::EOEditingContext *ec) = 0;

    // Turns a caught exception into a text for the caller to show or log.
    virtual QString traitementException(const foundation::Exception &exception) = 0;
};

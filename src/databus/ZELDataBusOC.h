#pragma once
// The one gateway to the database: owns the object–relational stack of the application's
// model and offers fetches, stored procedures, raw SQL, transactions and new records.
#include "databus/ZELProtocolDataBusOC.h"

#include "platform/eo/EOFetchSpecification.h"

class ZELDataBusHost;
namespace eo {
class EOStoredProcedure;
}

class ZELDataBusOC : public ZELProtocolDataBusOC {
public:
    ZELDataBusOC() = default;
    ~ZELDataBusOC() override = default;
    ZELDataBusOC(const ZELDataBusOC &) = delete;
    ZELDataBusOC &operator=(const ZELDataBusOC &) = delete;

    // Builds the stack for the model of that name of the default model group, with `ec`
    // as the own editing context. Contacts nothing.
    void initDataBusWithModel(const QString &modelName, eo::EOEditingContext *ec);

    // The application that shows the bus's panel, title and cursor (null: none; the caller
    // keeps ownership).
    void setHost(ZELDataBusHost *host) { myHost = host; }
    ZELDataBusHost *host() const { return myHost; }

    eo::EOModel *dataBusModel() const override { return myModel; }
    eo::EOAdaptor *dataBusAdaptor() const override { return myAdaptor; }
    eo::EODatabaseContext *dataBusDatabaseContext() const override { return myDatabaseContext; }
    eo::EODatabaseChannel *dataBusDatabaseChannel() const override { return myDatabaseChannel; }
    eo::EOAdaptorContext *dataBusAdaptorContext() const override { return myAdaptorContext; }
    eo::EOAdaptorChannel *dataBusAdaptorChannel() const override { return myAdaptorChannel; }
    eo::EOEditingContext *dataBusEditingContext() const override { return myEditingContext; }

    eo::EOQualifierPtr newCondition(const QString &format) override;
    void clearTable(eo::EODisplayGroup *dg) override;
    void notRefreshFetchedObjects() override { refreshObjects = false; }
    bool refreshesObjects() const { return refreshObjects; }

    eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity, const eo::EOQualifierPtr &qualifier,
                                  const eo::EOSortOrderings &sort, bool distinct, bool refresh) override;
    eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity, const eo::EOQualifierPtr &qualifier,
                                  const eo::EOSortOrderings &sort, bool distinct) override;
    eo::EOArray fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity, const eo::EOQualifierPtr &qualifier,
                                  const eo::EOSortOrderings &sort) override;
    eo::EOArray fetchArray(const QString &entity, const eo::EOQualifierPtr &qualifier,
                           const eo::EOSortOrderings &sort) override;
    eo::EOArray fetchArray(const QString &entity, const QString &format, const QVariantList &arguments,
                           const eo::EOSortOrderings &sort) override;

    eo::EOObject fetchObjectWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                    const eo::EOQualifierPtr &qualifier) override;
    eo::EOObject fetchObject(const QString &entity, const eo::EOQualifierPtr &qualifier) override;
    eo::EOObject fetchObject(const QString &entity, const QString &format, const QVariantList &arguments) override;

    void fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                           const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort, bool selectsFirst,
                           bool distinct) override;
    void fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                           const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                           bool selectsFirst) override;
    void fetchTable(eo::EODisplayGroup *dg, const QString &entity, const eo::EOQualifierPtr &qualifier,
                    const eo::EOSortOrderings &sort, bool selectsFirst) override;
    void fetchTable(eo::EODisplayGroup *dg, const QString &entity, const QString &format, const QVariantList &arguments,
                    const eo::EOSortOrderings &sort, bool selectsFirst) override;
    void fetchTableWithNomTable(eo::EODisplayGroup *dg, const QString &entity, const eo::EOQualifierPtr &qualifier,
                                const eo::EOSortOrderings &sort, bool selectsFirst) override;
    void refetchTable(eo::EODisplayGroup *dg, const QString &entity) override;
    void refetchWithSameSelection(eo::EODisplayGroup *dg, const QString &entity) override;
    eo::EOArray fetchSansMessageEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                           const eo::EOSortOrderings &sort) override;
    eo::EOArray fetchEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                const eo::EOSortOrderings &sort) override;

    bool executeProcedure(QVariantMap &output, const QString &name, const QVariantMap &arguments) override;
    bool executeProcedure(const QString &name, const QVariantMap &arguments) override;
    bool executerProcedure(const QString &name, const QVariantMap &arguments) override;
    int executerIntFonction(const QString &name, const QVariantMap &arguments) override;
    QVariant executerNumberFonction(const QString &name, const QVariantMap &arguments) override;
    QVariant executerStringFonction(const QString &name, const QVariantMap &arguments) override;
    const QVariantMap &myExecutedProcResult() const override { return m_executedProcResult; }

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    // YES when a write could start now: the database is reached and can be written. Opens a
    // write transaction and rolls it back at once (nothing is written, nothing is shown).
    bool canWrite();
    // The tables and views the model's entities read that the database lacks (empty: none).
    QStringList missingTables();

    QList<QVariantMap> executeSQLQuery(const QString &sql) override;
    QList<QVariantMap> executeSQLQuery(const QString &sql, const QString &entity) override;

    eo::EOObject newObjectLikeEntity(const QString &entity) override;
    eo::EOObject newObjectLikeEntity(const QString &entity, eo::EOEditingContext *ec) override;
    eo::EOObject newObjectInEntity(const QString &entity) override;
    eo::EOObject newObjectInEntity(const QString &entity, eo::EOEditingContext *ec) override;

    QString traitementException(const foundation::Exception &exception) override;

    // Working fields, as the last call left them.
    const eo::EOFetchSpecification &lastFetch() const { return myFetch; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    const eo::EOArray &lastResult() const { return myResult; }
    // Lets go of the last fetch's records, so that a caller releasing a large list (a whole
    // directory) frees it now rather than at the next fetch.
    void forgetLastResult() { myResult.clear(); }
    // Output values of the last successful procedure call (absent when it returned none).
    const QVariant &lastProcedureOutput() const { return myDico; }
    // 1 after a successful procedure call, 0 after a failed one.
    int lastProcedureError() const { return myError; }
    eo::EOStoredProcedure *lastProcedure() const { return myProcedure; }

private:
    void startWaitCursor();
    void stopWaitCursor();
    void abandonTransaction(QString &failure);

    ZELDataBusHost *myHost = nullptr;
    eo::EOModel *myModel = nullptr;
    eo::EOAdaptor *myAdaptor = nullptr;
    eo::EODatabaseContext *myDatabaseContext = nullptr;
    eo::EODatabaseChannel *myDatabaseChannel = nullptr;
    eo::EOAdaptorContext *myAdaptorContext = nullptr;
    eo::EOAdaptorChannel *myAdaptorChannel = nullptr;
    eo::EOStoredProcedure *myProcedure = nullptr;
    eo::EOEditingContext *myEditingContext = nullptr;
    QVariantMap m_executedProcResult;
    bool refreshObjects = true;
    QVariant myDico;
    eo::EOFetchSpecification myFetch;
    eo::EOQualifierPtr myQualifier;
    QString myStringQualifier;
    eo::EOArray myResult;
    int myError = 1;
};

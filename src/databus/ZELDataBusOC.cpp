/*
 * Gives the application's modules one object through which to reach the EO stack, and keeps the
 * last fetch and procedure results in members. initDataBusWithModel has to be called first: it
 * fills the model, context, adaptor and channel pointers that every later method uses. The fetch
 * overloads all end in the six-argument fetchArrayWithEOC, which stores its specification and
 * result and then sets refreshObjects back to true. The table variants put those results in a
 * display group. Stored procedures run in a transaction through executeProcedure, which sets
 * myError, myDico and the output map. The optional host handles the wait cursor, window title and
 * error panel.
 */
#include "databus/ZELDataBusOC.h"

#include "databus/ZELDataBusHost.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOGenericRecord.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

#include <QSet>

// Without a host the cursor calls do nothing, so the bus also works without widgets.
void ZELDataBusOC::startWaitCursor()
{
    if (myHost)
        myHost->startDataBusWaitCursor();
}

void ZELDataBusOC::stopWaitCursor()
{
    if (myHost)
        myHost->stopDataBusWaitCursor();
}

// Each lookup below depends on the one before; when a pointer is null, all later ones are set to
// null too, so an unknown model name leaves every pointer null.
void ZELDataBusOC::initDataBusWithModel(const QString &modelName, eo::EOEditingContext *ec)
{
    QVariantMap connection;
    // Procedure results kept from a previous model are dropped here; this is the only place they
    // are cleared.
    m_executedProcResult.clear();
    refreshObjects = true;
    myEditingContext = ec;
    myModel = eo::EOModelGroup::defaultGroup()->modelNamed(modelName);
    myDatabaseContext = eo::EODatabaseContext::registeredDatabaseContextForModel(myModel, ec);
    myAdaptorContext = myDatabaseContext ? myDatabaseContext->adaptorContext() : nullptr;
    myAdaptor = myAdaptorContext ? myAdaptorContext->adaptor() : nullptr;
    // The adaptor gets its own copy of the model's (already completed) connection dictionary.
    if (myModel) {
        const QVariantMap &dict = myModel->connectionDictionary();
        for (auto it = dict.cbegin(); it != dict.cend(); ++it)
            connection.insert(it.key(), it.value());
    }
    // The adaptor gets the copy only when one exists; with no model it gets an empty dictionary.
    if (myAdaptor)
        myAdaptor->setConnectionDictionary(connection);
    // The channel is taken once here, and every procedure and raw SQL call below uses it.
    myDatabaseChannel = myDatabaseContext ? myDatabaseContext->availableChannel() : nullptr;
    myAdaptorChannel = myDatabaseChannel ? myDatabaseChannel->adaptorChannel() : nullptr;
}

// Built with an empty argument list, so the format text is used on its own.
eo::EOQualifierPtr ZELDataBusOC::newCondition(const QString &format)
{
    return eo::EOQualifier::qualifierWithQualifierFormat(format, {});
}

// Empties the display group and redraws it at once, without a fetch.
void ZELDataBusOC::clearTable(eo::EODisplayGroup *dg)
{
    dg->setObjectArray({});
    dg->redisplay();
}

// ---- fetches --------------------------------------------------------------------------

eo::EOArray ZELDataBusOC::fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                            const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                            bool distinct, bool refresh)
{
    startWaitCursor();
    // Kept in myFetch, just as the result is kept in myResult, so the last fetch can be read after
    // the call.
    myFetch = eo::EOFetchSpecification::fetchSpecificationWithEntityName(entity, qualifier, sort);
    myFetch.setRefreshesRefetchedObjects(refresh);
    myFetch.setUsesDistinct(distinct);
    myResult = ec->objectsWithFetchSpecification(myFetch);
    // The database sorted already; the in-memory sort makes the answer's order final.
    if (!sort.isEmpty() && !myResult.isEmpty())
        myResult = eo::sortedArrayUsingKeyOrderArray(myResult, sort);
    // Set back to true after every fetch, so a false value reaches at most the next fetch made
    // through the overloads that pass refreshObjects.
    refreshObjects = true;
    stopWaitCursor();
    return myResult;
}

// Passes the current refreshObjects as the refresh flag.
eo::EOArray ZELDataBusOC::fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                            const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                            bool distinct)
{
    return fetchArrayWithEOC(ec, entity, qualifier, sort, distinct, refreshObjects);
}

// Defaults to a distinct fetch using the current refreshObjects.
eo::EOArray ZELDataBusOC::fetchArrayWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                            const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort)
{
    return fetchArrayWithEOC(ec, entity, qualifier, sort, true, refreshObjects);
}

eo::EOArray ZELDataBusOC::fetchArray(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                     const eo::EOSortOrderings &sort)
{
    return fetchArrayWithEOC(myEditingContext, entity, qualifier, sort, true, refreshObjects);
}

// The built qualifier stays in myQualifier after the call.
eo::EOArray ZELDataBusOC::fetchArray(const QString &entity, const QString &format, const QVariantList &arguments,
                                     const eo::EOSortOrderings &sort)
{
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(format, arguments);
    return fetchArray(entity, myQualifier, sort);
}

// Passes an empty sort, so when several rows match, the first one the database returns is the
// answer; when none match, the result is a null object.
eo::EOObject ZELDataBusOC::fetchObjectWithEOC(eo::EOEditingContext *ec, const QString &entity,
                                              const eo::EOQualifierPtr &qualifier)
{
    const eo::EOArray array = fetchArrayWithEOC(ec, entity, qualifier, {}, true);
    return array.isEmpty() ? eo::EOObject() : array.first();
}

eo::EOObject ZELDataBusOC::fetchObject(const QString &entity, const eo::EOQualifierPtr &qualifier)
{
    return fetchObjectWithEOC(myEditingContext, entity, qualifier);
}

eo::EOObject ZELDataBusOC::fetchObject(const QString &entity, const QString &format, const QVariantList &arguments)
{
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(format, arguments);
    return fetchObject(entity, myQualifier);
}

// Starts the cursor before the nested fetch, which starts and stops it again on its own.
void ZELDataBusOC::fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                                     const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                     bool selectsFirst, bool distinct)
{
    startWaitCursor();
    // Set before the fetch, so the display group applies it when setObjectArray hands over the new
    // records.
    dg->setSelectsFirstObjectAfterFetch(selectsFirst);
    // The core fetch puts the arrow back before the display group receives the records.
    const eo::EOArray array = fetchArrayWithEOC(ec, entity, qualifier, sort, distinct);
    dg->setObjectArray(array);
    refreshObjects = true;
    stopWaitCursor();
}

void ZELDataBusOC::fetchTableWithEOC(eo::EOEditingContext *ec, eo::EODisplayGroup *dg, const QString &entity,
                                     const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                     bool selectsFirst)
{
    fetchTableWithEOC(ec, dg, entity, qualifier, sort, selectsFirst, true);
}

void ZELDataBusOC::fetchTable(eo::EODisplayGroup *dg, const QString &entity, const eo::EOQualifierPtr &qualifier,
                              const eo::EOSortOrderings &sort, bool selectsFirst)
{
    fetchTableWithEOC(myEditingContext, dg, entity, qualifier, sort, selectsFirst, true);
}

void ZELDataBusOC::fetchTable(eo::EODisplayGroup *dg, const QString &entity, const QString &format,
                              const QVariantList &arguments, const eo::EOSortOrderings &sort, bool selectsFirst)
{
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(format, arguments);
    fetchTable(dg, entity, myQualifier, sort, selectsFirst);
}

// After filling the group, calls the delegate's did-fetch hook itself with the displayed objects;
// the hook is skipped when there is no delegate or it does not respond.
void ZELDataBusOC::fetchTableWithNomTable(eo::EODisplayGroup *dg, const QString &entity,
                                          const eo::EOQualifierPtr &qualifier, const eo::EOSortOrderings &sort,
                                          bool selectsFirst)
{
    fetchTable(dg, entity, qualifier, sort, selectsFirst);
    if (eo::EODisplayGroupDelegate *d = dg->delegate(); d && d->respondsToDidFetchObjects())
        d->displayGroupDidFetchObjects(dg, dg->displayedObjects());
}

// Passes selectsFirst as false, so no object is selected automatically after the refill.
void ZELDataBusOC::refetchTable(eo::EODisplayGroup *dg, const QString &entity)
{
    // Copies: the display group's own condition and order survive the refill.
    const eo::EOQualifierPtr qualifier = dg->qualifier();
    const eo::EOSortOrderings sort = dg->sortOrderings();
    fetchTable(dg, entity, qualifier, sort, false);
}

// Keeps the first selected index within the new row count: index 5 with 3 rows after the refetch
// selects index 2, no selection selects 0, and no rows clears the selection.
void ZELDataBusOC::refetchWithSameSelection(eo::EODisplayGroup *dg, const QString &entity)
{
    // A group that shows nothing is not refetched at all.
    if (dg->displayedObjects().isEmpty())
        return;
    QList<int> indexes = dg->selectionIndexes();
    if (indexes.isEmpty())
        indexes = {0};
    refetchTable(dg, entity);
    const int n = int(dg->displayedObjects().size());
    const int i = indexes.first();
    if (n == 0)
        dg->setSelectionIndexes({});
    else
        dg->setSelectionIndexes({i < n ? i : n - 1});
}

eo::EOArray ZELDataBusOC::fetchSansMessageEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                                     const eo::EOSortOrderings &sort)
{
    startWaitCursor();
    myResult = fetchArray(entity, qualifier, sort);
    stopWaitCursor();
    return myResult;
}

eo::EOArray ZELDataBusOC::fetchEntityName(const QString &entity, const eo::EOQualifierPtr &qualifier,
                                          const eo::EOSortOrderings &sort)
{
    // Shows the entity and the condition's description during the fetch, or "(null)" when there is
    // no condition; the host's own title is put back afterwards.
    if (myHost)
        myHost->setMainWindowTitle(QStringLiteral("Veuillez Patienter, RECHERCHE : %1 -> %2")
                                       .arg(entity, qualifier ? qualifier->description() : QStringLiteral("(null)")));
    myResult = fetchSansMessageEntityName(entity, qualifier, sort);
    if (myHost)
        myHost->setMainWindowTitle(myHost->superTitle());
    return myResult;
}

// ---- stored procedures ----------------------------------------------------------------

bool ZELDataBusOC::executeProcedure(QVariantMap &output, const QString &name, const QVariantMap &arguments)
{
    // myError is 1 on success and 0 on failure; it starts at 1 and is set to 0 in each catch, so
    // any failure in the try block makes the call fail.
    myProcedure = myModel ? myModel->storedProcedureNamed(name) : nullptr;
    myError = 1;
    QString failure;
    QVariantMap values;
    // Every failure of the call, from the opening of its transaction to the commit, is caught.
    try {
        if (!myProcedure)
            throw foundation::Exception(foundation::kDatabaseException,
                                        QStringLiteral("Procédure stockée inconnue : %1").arg(name));
        // beginTransaction joins a transaction that is already open, but commitTransaction below
        // commits it anyway, so a procedure run inside a caller's transaction also commits what
        // the caller did before.
        beginTransaction();
        myAdaptorChannel->executeStoredProcedure(myProcedure, arguments);
        values = myAdaptorChannel->returnValuesForLastStoredProcedureInvocation();
        commitTransaction();
    } catch (const foundation::Exception &e) {
        failure = e.description();
        myError = 0;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        myError = 0;
    } catch (...) {
        failure = QStringLiteral("Erreur inconnue pendant la procédure %1").arg(name);
        myError = 0;
    }
    if (myError == 0) {
        // Rolled back before the panel: the database is free while the user reads it.
        abandonTransaction(failure);
        // With a host the user sees the panel; without one the message is only logged. Either way
        // the caller gets false.
        if (myHost)
            myHost->runDataBusAlert(QStringLiteral("ERREUR..."), failure, QStringLiteral("OK"));
        else
            foundation::NSLog(QStringLiteral(">>>>> ERREUR... %1").arg(failure));
        return false;
    }
    // myDico is null when the procedure returns no values, otherwise the whole map.
    myDico = values.isEmpty() ? QVariant() : QVariant(values);
    // insert adds keys without clearing the map first: keys from earlier calls stay unless this
    // call returns the same key.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        output.insert(it.key(), it.value());
    return true;
}

// Rolls back what a failed call left open; a rollback that fails as well is added to the
// message the user sees.
void ZELDataBusOC::abandonTransaction(QString &failure)
{
    // Rolls back only when a transaction is still open, since the failure may have come before it
    // was begun or after the commit.
    try {
        if (myAdaptorContext && myAdaptorContext->hasOpenTransaction())
            rollbackTransaction();
    } catch (const std::exception &e) {
        failure += QLatin1Char('\n') + QString::fromUtf8(e.what());
    }
}

// Collects into m_executedProcResult, so its keys build up across calls until the next
// initDataBusWithModel.
bool ZELDataBusOC::executeProcedure(const QString &name, const QVariantMap &arguments)
{
    return executeProcedure(m_executedProcResult, name, arguments);
}

bool ZELDataBusOC::executerProcedure(const QString &name, const QVariantMap &arguments)
{
    return executeProcedure(name, arguments);
}

int ZELDataBusOC::executerIntFonction(const QString &name, const QVariantMap &arguments)
{
    myError = executeProcedure(name, arguments) ? 1 : 0;
    // On failure the result is 0, and 0 also when "returnValue" is missing from the results.
    return myError ? m_executedProcResult.value(QStringLiteral("returnValue")).toInt() : 0;
}

// On failure the result is an invalid QVariant, whereas the string variant below gives an empty
// string.
QVariant ZELDataBusOC::executerNumberFonction(const QString &name, const QVariantMap &arguments)
{
    myError = executeProcedure(name, arguments) ? 1 : 0;
    return myError ? m_executedProcResult.value(QStringLiteral("returnValue")) : QVariant();
}

QVariant ZELDataBusOC::executerStringFonction(const QString &name, const QVariantMap &arguments)
{
    myError = executeProcedure(name, arguments) ? 1 : 0;
    return myError ? m_executedProcResult.value(QStringLiteral("returnValue")) : QVariant(QString());
}

// ---- transactions ---------------------------------------------------------------------

void ZELDataBusOC::beginTransaction()
{
    // Begins only when no transaction is open, so a call inside an open transaction joins it
    // instead of nesting.
    if (!myAdaptorContext->hasOpenTransaction())
        myAdaptorContext->beginTransaction();
}

void ZELDataBusOC::commitTransaction() { myAdaptorContext->commitTransaction(); }

void ZELDataBusOC::rollbackTransaction() { myAdaptorContext->rollbackTransaction(); }

// Tests write access by beginning a transaction and rolling it back at once; an open transaction
// counts as writable without a test, and any exception or a missing context gives false.
bool ZELDataBusOC::canWrite()
{
    if (!myAdaptorContext)
        return false;
    if (myAdaptorContext->hasOpenTransaction())
        return true;
    try {
        myAdaptorContext->beginTransaction();
        myAdaptorContext->rollbackTransaction();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Compares upper-cased names, so case differences do not matter. An entity whose external name is
// "MERIS.MERIS_PARAMETRES" is checked as "MERIS_PARAMETRES". The list keeps each name once, in its
// original case and entity order; with no model or channel it is empty.
QStringList ZELDataBusOC::missingTables()
{
    QStringList missing;
    if (!myModel || !myAdaptorChannel)
        return missing;
    const QStringList present = myAdaptorChannel->describeTableNames();
    QSet<QString> known;
    for (const QString &name : present)
        known.insert(name.toUpper());
    for (const eo::EOEntity *entity : myModel->entities()) {
        // A table of another schema ("MERIS.X") is reached under its bare name too.
        const QString table = entity->externalName().section(QLatin1Char('.'), -1);
        if (!table.isEmpty() && !known.contains(table.toUpper()) && !missing.contains(table))
            missing << table;
    }
    return missing;
}

// ---- raw SQL --------------------------------------------------------------------------

QList<QVariantMap> ZELDataBusOC::executeSQLQuery(const QString &sql)
{
    // Runs the SQL through the editing context under the model's name, or an empty name when there
    // is no model.
    return myEditingContext->rawRowsWithSQL(sql, myModel ? myModel->name() : QString());
}

QList<QVariantMap> ZELDataBusOC::executeSQLQuery(const QString &sql, const QString &entity)
{
    QList<QVariantMap> rows;
    // Opens the shared channel when it is closed; it is left open after the call.
    if (!myAdaptorChannel->isOpen())
        myAdaptorChannel->openChannel();
    try {
        myAdaptorChannel->evaluateExpression(myAdaptorChannel->expressionForString(sql));
        // The entity is looked up after the statement has run: an unknown entity throws, and the
        // catch below cancels the pending fetch and returns no rows.
        const eo::EOEntity *e = myModel ? myModel->entityNamed(entity) : nullptr;
        if (!e)
            throw foundation::Exception(foundation::kDatabaseException,
                                        QStringLiteral("Entité inconnue : %1").arg(entity));
        // Every result set the statement delivers is read the same way into the one array.
        // A set that gives no row ends the reading, so a channel that stays busy cannot loop.
        qsizetype read = 0;
        do {
            myAdaptorChannel->setAttributesToFetch(e->attributes());
            // Rows are counted per result set so that the loop can stop on one that gives none.
            const qsizetype before = rows.size();
            for (QVariantMap row = myAdaptorChannel->fetchRowWithZone(); !row.isEmpty();
                 row = myAdaptorChannel->fetchRowWithZone())
                rows.append(row);
            read = rows.size() - before;
        } while (read > 0 && myAdaptorChannel->isFetchInProgress());
        // Cancels anything the channel still holds, so its next use does not see rows left over
        // from this statement.
        if (myAdaptorChannel->isFetchInProgress())
            myAdaptorChannel->cancelFetch();
    } catch (const std::exception &) {
        if (myAdaptorChannel->isFetchInProgress())
            myAdaptorChannel->cancelFetch();
        // Rows already read are dropped: a failure at any point gives an empty list, never a
        // partial one.
        rows = {};
        foundation::NSLog(QStringLiteral(">>>>> ERREUR"));
    }
    return rows;
}

// ---- new records ----------------------------------------------------------------------

eo::EOObject ZELDataBusOC::newObjectLikeEntity(const QString &entity, eo::EOEditingContext *ec)
{
    // Null when no class description exists for the entity; the new instance is not inserted into
    // the context.
    const eo::EOClassDescription *cd = eo::EOClassDescription::classDescriptionForEntityName(entity);
    return cd ? cd->createInstanceWithEditingContext(ec) : eo::EOObject();
}

eo::EOObject ZELDataBusOC::newObjectLikeEntity(const QString &entity)
{
    return newObjectLikeEntity(entity, myEditingContext);
}

eo::EOObject ZELDataBusOC::newObjectInEntity(const QString &entity, eo::EOEditingContext *ec)
{
    eo::EOObject object = newObjectLikeEntity(entity, ec);
    // Only a created object is inserted into the context, so an unknown entity gives a null object
    // and changes nothing.
    if (object)
        ec->insertObject(object);
    return object;
}

eo::EOObject ZELDataBusOC::newObjectInEntity(const QString &entity)
{
    return newObjectInEntity(entity, myEditingContext);
}

QString ZELDataBusOC::traitementException(const foundation::Exception &exception)
{
    const QString reason = exception.reason();
    // A reason shorter than 11 characters gives an empty string.
    if (reason.size() < 11)
        return QString();
    // Drops the first 11 characters and keeps what comes before the first "ORA". For example,
    // "ABCDEFGHIJKmessage ORAxyz" gives "message ", and the whole rest is kept when there is no
    // "ORA".
    return reason.mid(11).split(QStringLiteral("ORA")).first();
}

#pragma once
// The editing context: the records of a session, one object per (entity, primary key),
// with the inserted, updated and deleted records until they are saved or reverted.
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOGenericRecord.h"
#include "platform/eo/EOKeyTable.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace eo {

class EOAdaptorChannel;
class EOAdaptorRow;
class EOSQLExpression;
class EOSQLSelectBuilder;
struct EOFetchShape;
class EOAttribute;
class EODatabaseContext;
class EOEntity;
class EOModelGroup;
class EORelationship;

class EOEditingContext {
public:
    // Entities are looked up in `group` (the default model group when null).
    explicit EOEditingContext(EOModelGroup *group = nullptr);
    ~EOEditingContext();
    EOEditingContext(const EOEditingContext &) = delete;
    EOEditingContext &operator=(const EOEditingContext &) = delete;

    EOModelGroup *modelGroup() const { return m_group; }
    EOEntity *entityNamed(const QString &name) const;
    EODatabaseContext *databaseContextForEntity(const EOEntity *entity);

    // Fetches with the database filtering and sorting. Raises on an unknown entity, a key
    // the entity does not know, or a database error.
    EOArray objectsWithFetchSpecification(const EOFetchSpecification &fetchSpecification);
    // Raw rows of a SQL text (rewritten for the engine) against a model's database, keyed
    // "Attribute0", "Attribute1", ... (NULL → the null value).
    QList<QVariantMap> rawRowsWithSQL(const QString &sql, const QString &modelName);

    // The registered record of an entity with that primary key, or null.
    EOObject objectForPrimaryKey(const EOEntity *entity, const QVariantList &primaryKey) const;

    void insertObject(const EOObject &object);
    void deleteObject(const EOObject &object);
    EOArray insertedObjects() const;
    EOArray updatedObjects() const;
    EOArray deletedObjects() const;
    bool hasChanges() const;
    // Writes every change in one transaction (a savepoint inside a transaction already open);
    // on failure rolls back, raises, and leaves the records and their changes as they were.
    void saveChanges();
    // Forgets every unsaved change.
    void revert();

private:
    friend class EOGenericRecord;
    friend class EOClassDescription;
    struct Store {
        detail::EOKeyTable<EOGenericRecordPtr> byInt;
        QHash<QString, EOGenericRecordPtr> byText;
    };
    struct RowReader;
    struct Prefetch;
    struct PendingSave;

    // The steps of a fetch: the SELECT with the joined destinations' columns, then per row
    // the destinations it carries.
    EOSQLExpression fetchExpression(const EOEntity *entity, const EOFetchSpecification &fetchSpecification,
                                    std::vector<Prefetch> &prefetches);
    // Completes a shape whose condition joins are set: orderings, clauses, columns, prefetches.
    void completeFetchShape(const EOEntity *entity, const EOFetchSpecification &fetchSpecification,
                            EOSQLSelectBuilder &builder, EOFetchShape &shape);
    // A record a row gave in this fetch, and whether it was made from that row.
    struct RowRecord {
        EOGenericRecord *record = nullptr;
        bool created = false;
    };
    void readPrefetched(const EOAdaptorRow &row, EOGenericRecord &record, bool recordCreated,
                        std::vector<Prefetch> &prefetches, std::vector<RowRecord> &rowRecords);
    EOGenericRecordPtr readDestination(const EOAdaptorRow &row, Prefetch &prefetch, bool &fresh, bool &unknown);
    static bool holdsRowKey(const EOAdaptorRow &row, const EOGenericRecord &parent, const Prefetch &prefetch);

    void recordWillChange(EOGenericRecord *record);
    EOGenericRecordPtr owningPointer(const EOGenericRecord *record) const;
    // Reads a to-one relationship for the record and the records of its fetch still without
    // it: the batch, the destination keys not held yet, their rows, then the links.
    void resolveRelationship(const EOGenericRecord *record, const EORelationship *relationship);
    std::vector<EOGenericRecord *> unresolvedBatch(const EOGenericRecord *record,
                                                   const EORelationship *relationship) const;
    QList<QVariantList> missingDestinationKeys(const std::vector<EOGenericRecord *> &members,
                                               const EORelationship *relationship) const;
    QHash<QString, EOGenericRecordPtr> readDestinations(const EORelationship *relationship,
                                                        const QList<QVariantList> &missing,
                                                        const std::shared_ptr<detail::FetchGroup> &group);
    EOGenericRecordPtr registeredRecord(const EOEntity *entity, const QVariant *keyValues) const;
    void registerRecord(const EOGenericRecordPtr &record);
    void unregisterRecord(const EOGenericRecord *record);

    // The steps of a save: what is to be written, the writes, then the records follow.
    PendingSave pendingSave();
    static QVariantList readKey(const EOGenericRecord &record);
    static void orderUpdates(QList<EOGenericRecordPtr> &records);
    static void orderDeletes(QList<EOGenericRecordPtr> &records);
    EOAdaptorChannel *channelForRecord(const EOGenericRecord &record);
    void writeInserts(PendingSave &save);
    void writeUpdates(PendingSave &save);
    void writeDeletes(PendingSave &save);
    void didSave(const PendingSave &save);

    EOModelGroup *m_group;
    std::shared_ptr<detail::ContextHandle> m_handle;
    QHash<const EOEntity *, Store> m_stores;
    QList<EOGenericRecordPtr> m_inserted, m_updated, m_deleted;
    // The records of entities without a primary key this context read (no registry holds them).
    QList<EOGenericRecordPtr> m_keyless;
    quint32 m_fetchStamp = 0;
};

} // namespace eo

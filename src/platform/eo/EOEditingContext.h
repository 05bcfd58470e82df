#pragma once
// The editing context: the records of a session, one object per (entity, primary key),
// with the inserted, updated and deleted records until they are saved or reverted.
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOGenericRecord.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <memory>

namespace eo {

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
        QHash<qint64, EOGenericRecordPtr> byInt;
        QHash<QString, EOGenericRecordPtr> byText;
    };
    struct RowReader;

    void recordWillChange(EOGenericRecord *record);
    void resolveRelationship(const EOGenericRecord *record, const EORelationship *relationship);
    EOGenericRecordPtr registeredRecord(const EOEntity *entity, const QVariant *keyValues) const;
    void registerRecord(const EOGenericRecordPtr &record);
    void unregisterRecord(const EOGenericRecord *record);

    EOModelGroup *m_group;
    std::shared_ptr<detail::ContextHandle> m_handle;
    QHash<const EOEntity *, Store> m_stores;
    QList<EOGenericRecordPtr> m_inserted, m_updated, m_deleted;
    quint64 m_fetchStamp = 0;
};

} // namespace eo

#pragma once
// A record of an entity: attribute values kept by attribute position, to-one relationships
// resolved on first read (in batches by the editing context), changes reported to it.
#include "platform/eo/EOKeyValueCoding.h"
#include "platform/eo/EOModel.h"

#include <memory>
#include <span>
#include <vector>

namespace eo {

class EOEditingContext;
class EOEntity;
class EORelationship;

namespace detail {
struct FetchGroup;
struct ContextHandle;
class RecordArena;
} // namespace detail

class EOGenericRecord : public EOEnterpriseObject, public std::enable_shared_from_this<EOGenericRecord> {
public:
    // A record read by a fetch keeps its values in the fetch's arena; the others on the heap.
    explicit EOGenericRecord(const EOEntity *entity, detail::RecordArena *arena = nullptr);
    ~EOGenericRecord() override;
    EOGenericRecord(const EOGenericRecord &) = delete;
    EOGenericRecord &operator=(const EOGenericRecord &) = delete;

    const EOEntity *entity() const { return m_entity; }
    QString entityName() const override;
    // The editing context the record belongs to, or null.
    EOEditingContext *editingContext() const;

    // Attributes answer their value (absent when NULL); a to-one relationship answers its
    // destination record as an EOObject (absent when the foreign key is NULL).
    QVariant valueForKey(const QString &key) const override;
    // Setting an attribute marks the record updated in its editing context; setting a
    // relationship to a record copies the joined key values.
    void takeValueForKey(const QVariant &value, const QString &key) override;
    // Walks the key path resolved once for the entity, record to record, without wrapping
    // the records crossed in values.
    QVariant valueForKeyPath(const QString &keyPath) const override;
    // The value at the end of `keyPath` (resolved as `steps` for this record's entity) where it
    // is stored, or null when the path answers nothing. A value that is not stored in a record
    // (the path ends on a relationship, or crosses an object that is not a record of the
    // relationship's destination) is put in `scratch`, and the answer is &scratch.
    const QVariant *valuePointerForKeyPath(const EOEntity::KeyPath &steps, const QString &keyPath,
                                           QVariant &scratch) const;

    // Direct access by attribute position.
    const QVariant &storedValueAtIndex(int index) const { return m_values[size_t(index)]; }
    EOObject destinationForRelationship(const EORelationship *relationship) const;

private:
    friend class EOEditingContext;
    friend class EOClassDescription;
    // The destination of a to-one relationship (resolved on first read), or null.
    const EOEnterpriseObject *destinationPointer(const EORelationship *relationship) const;
    std::span<QVariant> values() const { return {m_values, size_t(m_entity->attributes().size())}; }
    // Moves the record into the group of records whose relationships are read together.
    void joinGroup(const std::shared_ptr<detail::FetchGroup> &group);
    void leaveGroup();

    const EOEntity *m_entity;
    // One value per attribute, never reallocated (a refresh overwrites them in place).
    QVariant *m_values = nullptr;
    // One slot per relationship of the entity; null for an entity without.
    struct RelationshipSlot {
        EOObject destination;
        bool resolved = false;
    };
    mutable RelationshipSlot *m_relationships = nullptr;
    // The fetch the record came from (its batch for relationships), which also names its
    // editing context; null for a record no context knows.
    std::shared_ptr<detail::FetchGroup> m_group;
    // Values as last read or saved; made when the record first changes.
    std::unique_ptr<std::vector<QVariant>> m_snapshot;
    quint32 m_fetchStamp = 0;
    quint32 m_groupIndex = kNoGroupIndex;
    static constexpr quint32 kNoGroupIndex = 0xffffffffu;
    enum class State : quint8 { Free, Registered, Inserted, Deleted } m_state = State::Free;
    bool m_updated = false;
    bool m_inArena = false;
};

using EOGenericRecordPtr = std::shared_ptr<EOGenericRecord>;

// What creates the records of an entity that names a class.
class EOClassDescription {
public:
    // Null when the entity is unknown or names no class.
    static const EOClassDescription *classDescriptionForEntityName(const QString &entityName);
    const EOEntity *entity() const { return m_entity; }
    // A new record (every value NULL) known to the editing context but not inserted.
    EOObject createInstanceWithEditingContext(EOEditingContext *editingContext, const void *globalID = nullptr,
                                              const void *zone = nullptr) const;

    explicit EOClassDescription(const EOEntity *entity) : m_entity(entity) {}

private:
    const EOEntity *m_entity;
};

} // namespace eo

#pragma once
// A record of an entity: attribute values kept by attribute position, to-one relationships
// resolved on first read (in batches by the editing context), changes reported to it.
#include "platform/eo/EOKeyValueCoding.h"
#include "platform/eo/EOModel.h"

#include <memory>
#include <vector>

namespace eo {

class EOEditingContext;
class EOEntity;
class EORelationship;

namespace detail {
struct FetchGroup;
struct ContextHandle;
class RecordArena;
void *allocateInArena(RecordArena *arena, size_t bytes, size_t alignment);

// The values of a record read by a fetch sit in the fetch's arena, next to the record; the
// others (a record created in memory) on the heap.
template <class T>
struct ValueAllocator {
    using value_type = T;
    RecordArena *arena = nullptr;
    ValueAllocator() = default;
    explicit ValueAllocator(RecordArena *a) : arena(a) {}
    template <class U>
    ValueAllocator(const ValueAllocator<U> &other) : arena(other.arena) {}
    // A copy of the values is the copier's: it goes on the heap, never into the record's arena.
    ValueAllocator select_on_container_copy_construction() const { return {}; }
    T *allocate(size_t n)
    {
        return static_cast<T *>(arena ? allocateInArena(arena, n * sizeof(T), alignof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, size_t)
    {
        if (!arena)
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const ValueAllocator<U> &other) const { return arena == other.arena; }
};
} // namespace detail

class EOGenericRecord : public EOEnterpriseObject, public std::enable_shared_from_this<EOGenericRecord> {
public:
    explicit EOGenericRecord(const EOEntity *entity, detail::RecordArena *arena = nullptr);
    ~EOGenericRecord() override;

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
    const EOEntity *m_entity;
    // Never reallocated once made (a refresh overwrites it in place): in an arena, the old
    // block would stay until the arena goes.
    std::vector<QVariant, detail::ValueAllocator<QVariant>> m_values;
    // One slot per relationship of the entity, in one block; none for an entity without.
    struct RelationshipSlot {
        EOObject destination;
        bool resolved = false;
    };
    mutable std::unique_ptr<RelationshipSlot[]> m_relationships;
    std::shared_ptr<detail::FetchGroup> m_group;
    std::weak_ptr<detail::ContextHandle> m_context;
    // Values as last read or saved; filled when the record first changes.
    std::vector<QVariant> m_snapshot;
    quint64 m_fetchStamp = 0;
    enum class State { Free, Registered, Inserted, Deleted } m_state = State::Free;
    bool m_updated = false;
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

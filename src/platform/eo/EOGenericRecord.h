#pragma once
// A record of an entity: attribute values kept by attribute position, to-one relationships
// resolved on first read (in batches by the editing context), changes reported to it.
#include "platform/eo/EOKeyValueCoding.h"
#include "platform/eo/EOModel.h"

#include <cstddef>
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
} // namespace detail

// A value where a record stores it, read in place: a text or an integer, or else a QVariant
// (nil: absent, NULL or the null value).
struct EOValueRef {
    enum class Kind : quint8 { Nil, Text, Integer, Variant };
    Kind kind = Kind::Nil;
    bool longLong = false; // an integer stored as a qlonglong rather than an int
    union {
        const QString *text = nullptr;
        qint64 integer;
        const QVariant *variant;
    };
    // The value as a QVariant of the type it was stored with.
    QVariant toVariant() const
    {
        switch (kind) {
        case Kind::Text: return *text;
        case Kind::Integer: return longLong ? QVariant(qlonglong(integer)) : QVariant(int(integer));
        case Kind::Variant: return *variant;
        case Kind::Nil: break;
        }
        return {};
    }
};

class EOGenericRecord final : public EOEnterpriseObject {
public:
    const EOGenericRecord *genericRecord() const override { return this; }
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
    // is stored, nil when the path answers nothing. A value that is not stored in a record as a
    // text or an integer is put in `scratch` when it has no QVariant of its own, and the answer
    // then refers to `scratch`.
    EOValueRef valueRefForKeyPath(const EOEntity::KeyPath &steps, const QString &keyPath, QVariant &scratch) const;

    // Direct access by attribute position.
    QVariant storedValueAtIndex(int index) const;
    EOObject destinationForRelationship(const EORelationship *relationship) const;

private:
    // The last record of the layer's own along the path's relationships, `hops` of them walked:
    // all of them, or up to a destination of another kind. Null when a destination is missing.
    const EOGenericRecord *recordAlong(const EOEntity::KeyPath &steps, size_t &hops) const;
    friend class EOEditingContext;
    friend class EOClassDescription;
    // The destination of a to-one relationship (resolved on first read), or null.
    const EOEnterpriseObject *destinationPointer(const EORelationship *relationship) const;
    // The stored values: each in its place of the block as the entity's layout says, its tag
    // telling what it holds. Texts and integers are kept as such; other values as QVariants.
    enum class Tag : quint8 { Null, Int, LongLong, Text, Real, DateTime, Boxed };
    // A tag's high bit marks a text attribute's slot (a string's room rather than eight bytes).
    static constexpr quint8 kTextSlot = 0x80;
    Tag tagAt(int i) const { return Tag(quint8(m_values[kTagsOffset + size_t(i)]) & ~kTextSlot); }
    void setTag(int i, Tag t)
    {
        std::byte &b = m_values[kTagsOffset + size_t(i)];
        b = std::byte((quint8(b) & kTextSlot) | quint8(t));
    }
    static constexpr size_t kTagsOffset = 4;
    static void destroySlot(void *slot, Tag tag);
    void *slotAt(int i) const { return m_values + m_entity->valueLayout().offsets[size_t(i)]; }
    QVariant storedValue(int i) const;
    std::vector<QVariant> storedValues() const;
    EOValueRef storedValueRef(int i, QVariant &scratch) const;
    // An integer attribute's value when it holds one.
    bool storedInteger(int i, qint64 &value) const;
    void setStoredValue(int i, const QVariant &value);
    void setStoredText(int i, QString &&text);
    void setStoredInteger(int i, qint64 value);
    void clearStoredValue(int i);
    // Moves the record into the group of records whose relationships are read together.
    void joinGroup(const std::shared_ptr<detail::FetchGroup> &group);
    void leaveGroup();

    const EOEntity *m_entity;
    // The values' block (never reallocated: a refresh overwrites it in place).
    std::byte *m_values = nullptr;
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

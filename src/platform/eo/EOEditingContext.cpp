#include "platform/eo/EOEditingContext.h"

#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <cstdint>
#include <cstring>

namespace eo {

namespace detail {
struct ContextHandle {
    EOEditingContext *context = nullptr;
};
// The records whose to-one relationships are read together (one fetch's), and their context.
struct FetchGroup {
    explicit FetchGroup(std::shared_ptr<ContextHandle> handle) : context(std::move(handle)) {}
    std::shared_ptr<ContextHandle> context;
    // Null where a member has gone or moved to another group.
    std::vector<EOGenericRecord *> members;
};

// The memory of the records one fetch creates: handed out in order from a few growing chunks,
// given back all at once when the last of those records is gone (no free per record).
class RecordArena {
public:
    void *allocate(size_t bytes, size_t alignment)
    {
        size_t start = (m_used + alignment - 1) & ~(alignment - 1);
        if (m_chunks.empty() || start + bytes > m_size) {
            m_size = std::max(bytes + alignment,
                              m_chunks.empty() ? size_t(2048) : std::min(m_size * 2, size_t(256 * 1024)));
            m_chunks.push_back(std::make_unique<std::byte[]>(m_size));
            start = 0;
            const auto base = reinterpret_cast<std::uintptr_t>(m_chunks.back().get());
            while ((base + start) % alignment)
                ++start;
        }
        m_used = start + bytes;
        return m_chunks.back().get() + start;
    }
    template <class T>
    T *construct(size_t n)
    {
        T *p = static_cast<T *>(allocate(n * sizeof(T), alignof(T)));
        std::uninitialized_value_construct_n(p, n);
        return p;
    }
    // Held by the reader that fills it and by each record's control block. Not atomic: the
    // records of a context live on the thread that fetched them, as the context itself does.
    void retain() { ++m_references; }
    void release()
    {
        if (--m_references == 0)
            delete this;
    }

private:
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    size_t m_size = 0;
    size_t m_used = 0;
    long m_references = 0;
};

// Allocates a record and its control block in the fetch's arena; each copy holds the arena.
template <class T>
struct ArenaAllocator {
    using value_type = T;
    RecordArena *arena;
    explicit ArenaAllocator(RecordArena *a) : arena(a) { arena->retain(); }
    ArenaAllocator(const ArenaAllocator &other) : arena(other.arena) { arena->retain(); }
    template <class U>
    ArenaAllocator(const ArenaAllocator<U> &other) : arena(other.arena)
    {
        arena->retain();
    }
    ArenaAllocator &operator=(const ArenaAllocator &other)
    {
        other.arena->retain();
        arena->release();
        arena = other.arena;
        return *this;
    }
    ~ArenaAllocator() { arena->release(); }
    T *allocate(size_t n) { return static_cast<T *>(arena->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, size_t) {}
    template <class U>
    bool operator==(const ArenaAllocator<U> &other) const
    {
        return arena == other.arena;
    }
};
} // namespace detail

namespace {

[[noreturn]] void fail(const QString &reason)
{
    throw foundation::Exception(foundation::kInvalidArgumentException, reason);
}

bool isNil(const QVariant &v) { return !v.isValid() || foundation::isNullValue(v); }

bool hasIntegerKey(const EOEntity *e)
{
    return e->primaryKeyAttributes().size() == 1
           && e->primaryKeyAttributes().first()->kind() == EOAttribute::Kind::Integer;
}

QString textKey(const QVariant *values, qsizetype n)
{
    QString key;
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            key += QChar(0x1f);
        key += foundation::description(values[i]);
    }
    return key;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNil(a) || isNil(b))
        return isNil(a) == isNil(b);
    return a == b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

static_assert(sizeof(QDateTime) <= 8 && alignof(QDateTime) <= 8, "a date fits a value's eight bytes");

EOGenericRecord::EOGenericRecord(const EOEntity *entity, detail::RecordArena *arena)
    : m_entity(entity), m_inArena(arena)
{
    const EOEntity::ValueLayout &layout = entity->valueLayout();
    Q_ASSERT(layout.tagsOffset == kTagsOffset);
    const size_t values = size_t(entity->attributes().size());
    const size_t relationships = size_t(entity->relationships().size());
    if (arena) {
        m_values = static_cast<std::byte *>(arena->allocate(layout.size, 8));
        if (relationships)
            m_relationships = arena->construct<RelationshipSlot>(relationships);
    } else {
        m_values = new std::byte[layout.size];
        if (relationships)
            m_relationships = new RelationshipSlot[relationships];
    }
    // The counts, then every value NULL.
    const quint16 counts[2] = {quint16(values), quint16(relationships)};
    std::memcpy(m_values, counts, sizeof counts);
    std::memcpy(m_values + kTagsOffset, layout.initialTags.data(), values);
}

// Released from the block alone: a record may outlive its model (a list kept while the
// database closes).
EOGenericRecord::~EOGenericRecord()
{
    leaveGroup();
    quint16 counts[2];
    std::memcpy(counts, m_values, sizeof counts);
    size_t offset = (kTagsOffset + counts[0] + 7) & ~size_t(7);
    for (size_t i = 0; i < counts[0]; ++i) {
        const auto tag = quint8(m_values[kTagsOffset + i]);
        destroySlot(m_values + offset, Tag(tag & ~kTextSlot));
        offset += (tag & kTextSlot) ? sizeof(QString) : 8;
    }
    if (!m_inArena) {
        delete[] m_values;
        delete[] m_relationships;
        return;
    }
    // The arena's memory goes with the arena; only the slots' contents are destroyed here.
    if (m_relationships)
        std::destroy_n(m_relationships, counts[1]);
}

void EOGenericRecord::destroySlot(void *slot, Tag tag)
{
    switch (tag) {
    case Tag::Text: static_cast<QString *>(slot)->~QString(); break;
    case Tag::DateTime: static_cast<QDateTime *>(slot)->~QDateTime(); break;
    case Tag::Boxed: delete *static_cast<QVariant **>(slot); break;
    default: break;
    }
}

void EOGenericRecord::clearStoredValue(int i)
{
    const Tag tag = tagAt(i);
    if (tag == Tag::Null)
        return;
    destroySlot(slotAt(i), tag);
    setTag(i, Tag::Null);
}

void EOGenericRecord::setStoredText(int i, QString &&text)
{
    if (tagAt(i) == Tag::Text) {
        *static_cast<QString *>(slotAt(i)) = std::move(text);
        return;
    }
    clearStoredValue(i);
    new (slotAt(i)) QString(std::move(text));
    setTag(i, Tag::Text);
}

void EOGenericRecord::setStoredInteger(int i, qint64 value)
{
    clearStoredValue(i);
    *static_cast<qint64 *>(slotAt(i)) = value;
    setTag(i, (value >= INT_MIN && value <= INT_MAX) ? Tag::Int : Tag::LongLong);
}

// Each value is kept as what it is: an int stays an int, a text in a number's place is kept as
// given (in a QVariant of its own).
void EOGenericRecord::setStoredValue(int i, const QVariant &value)
{
    const bool textSlot = quint8(m_values[kTagsOffset + size_t(i)]) & kTextSlot;
    switch (value.typeId()) {
    case QMetaType::UnknownType: clearStoredValue(i); return;
    case QMetaType::QString:
        if (textSlot) {
            setStoredText(i, QString(*static_cast<const QString *>(value.constData())));
            return;
        }
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (!textSlot) {
            clearStoredValue(i);
            *static_cast<qint64 *>(slotAt(i)) = value.toLongLong();
            setTag(i, value.typeId() == QMetaType::Int ? Tag::Int : Tag::LongLong);
            return;
        }
        break;
    case QMetaType::Double:
        if (!textSlot) {
            clearStoredValue(i);
            *static_cast<double *>(slotAt(i)) = value.toDouble();
            setTag(i, Tag::Real);
            return;
        }
        break;
    case QMetaType::QDateTime:
        if (!textSlot) {
            clearStoredValue(i);
            new (slotAt(i)) QDateTime(value.toDateTime());
            setTag(i, Tag::DateTime);
            return;
        }
        break;
    default: break;
    }
    auto *boxed = new QVariant(value);
    clearStoredValue(i);
    *static_cast<QVariant **>(slotAt(i)) = boxed;
    setTag(i, Tag::Boxed);
}

QVariant EOGenericRecord::storedValue(int i) const
{
    const void *slot = slotAt(i);
    switch (tagAt(i)) {
    case Tag::Null: return {};
    case Tag::Int: return int(*static_cast<const qint64 *>(slot));
    case Tag::LongLong: return qlonglong(*static_cast<const qint64 *>(slot));
    case Tag::Text: return *static_cast<const QString *>(slot);
    case Tag::Real: return *static_cast<const double *>(slot);
    case Tag::DateTime: return *static_cast<const QDateTime *>(slot);
    case Tag::Boxed: return **static_cast<QVariant *const *>(slot);
    }
    return {};
}

std::vector<QVariant> EOGenericRecord::storedValues() const
{
    std::vector<QVariant> values;
    values.reserve(size_t(m_entity->attributes().size()));
    for (qsizetype i = 0; i < m_entity->attributes().size(); ++i)
        values.push_back(storedValue(int(i)));
    return values;
}

QVariant EOGenericRecord::storedValueAtIndex(int index) const { return storedValue(index); }

bool EOGenericRecord::storedInteger(int i, qint64 &value) const
{
    const Tag t = tagAt(i);
    if (t != Tag::Int && t != Tag::LongLong)
        return false;
    value = *static_cast<const qint64 *>(slotAt(i));
    return true;
}

EOValueRef EOGenericRecord::storedValueRef(int i, QVariant &scratch) const
{
    EOValueRef ref;
    const void *slot = slotAt(i);
    switch (tagAt(i)) {
    case Tag::Null: return ref;
    case Tag::Int:
    case Tag::LongLong:
        ref.kind = EOValueRef::Kind::Integer;
        ref.longLong = tagAt(i) == Tag::LongLong;
        ref.integer = *static_cast<const qint64 *>(slot);
        return ref;
    case Tag::Text:
        ref.kind = EOValueRef::Kind::Text;
        ref.text = static_cast<const QString *>(slot);
        return ref;
    case Tag::Boxed:
        ref.kind = EOValueRef::Kind::Variant;
        ref.variant = *static_cast<QVariant *const *>(slot);
        return ref;
    case Tag::Real:
    case Tag::DateTime: break;
    }
    scratch = storedValue(i);
    ref.kind = EOValueRef::Kind::Variant;
    ref.variant = &scratch;
    return ref;
}

void EOGenericRecord::joinGroup(const std::shared_ptr<detail::FetchGroup> &group)
{
    if (m_group == group)
        return;
    leaveGroup();
    m_group = group;
    m_groupIndex = quint32(group->members.size());
    group->members.push_back(this);
}

void EOGenericRecord::leaveGroup()
{
    if (m_group && m_groupIndex != kNoGroupIndex)
        m_group->members[m_groupIndex] = nullptr;
    m_groupIndex = kNoGroupIndex;
}

QString EOGenericRecord::entityName() const { return m_entity->name(); }

EOEditingContext *EOGenericRecord::editingContext() const { return m_group ? m_group->context->context : nullptr; }

EOObject EOGenericRecord::destinationForRelationship(const EORelationship *r) const
{
    const size_t i = size_t(r->index());
    if (!m_relationships[i].resolved) {
        if (EOEditingContext *ec = editingContext())
            ec->resolveRelationship(this, r);
        if (!m_relationships[i].resolved)
            return {};
    }
    return m_relationships[i].destination;
}

const EOEnterpriseObject *EOGenericRecord::destinationPointer(const EORelationship *r) const
{
    const size_t i = size_t(r->index());
    if (!m_relationships[i].resolved) {
        if (EOEditingContext *ec = editingContext())
            ec->resolveRelationship(this, r);
        if (!m_relationships[i].resolved)
            return nullptr;
    }
    return m_relationships[i].destination.get();
}

namespace {
// The part of a key path after its first `components` components.
QString keyPathRemainder(const QString &keyPath, size_t components)
{
    QString rest = keyPath;
    for (size_t i = 0; i < components; ++i)
        rest = splitAtFirstKey(rest).tail;
    return rest;
}
} // namespace

const EOGenericRecord *EOGenericRecord::recordAlong(const EOEntity::KeyPath &steps, size_t &hops) const
{
    const EOGenericRecord *record = this;
    for (hops = 0; hops < steps.hops.size(); ++hops) {
        const EOEnterpriseObject *next = record->destinationPointer(steps.hops[hops]);
        if (!next)
            return nullptr;
        const EOGenericRecord *nextRecord = next->genericRecord();
        if (!nextRecord || nextRecord->m_entity != steps.hops[hops]->destinationEntity())
            break;
        record = nextRecord;
    }
    return record;
}

EOValueRef EOGenericRecord::valueRefForKeyPath(const EOEntity::KeyPath &steps, const QString &keyPath,
                                               QVariant &scratch) const
{
    if (steps.hops.empty() && steps.lastKey >= 0)
        return storedValueRef(steps.lastKey, scratch);
    size_t hops = 0;
    const EOGenericRecord *record = recordAlong(steps, hops);
    if (!record)
        return {};
    if (hops < steps.hops.size()) {
        // Something else was set as the destination: it answers the rest of the path itself.
        scratch = record->destinationPointer(steps.hops[hops])->valueForKeyPath(keyPathRemainder(keyPath, hops + 1));
        EOValueRef ref;
        ref.kind = EOValueRef::Kind::Variant;
        ref.variant = &scratch;
        return ref;
    }
    if (steps.broken || steps.lastKey == EOEntity::kNoKey)
        return {};
    if (steps.lastKey >= 0)
        return record->storedValueRef(steps.lastKey, scratch);
    const EOObject dest = record->destinationForRelationship(record->m_entity->relationships()[-steps.lastKey - 1]);
    if (!dest)
        return {};
    scratch = QVariant::fromValue(dest);
    EOValueRef ref;
    ref.kind = EOValueRef::Kind::Variant;
    ref.variant = &scratch;
    return ref;
}

QVariant EOGenericRecord::valueForKeyPath(const QString &keyPath) const
{
    const EOEntity::KeyPath &steps = m_entity->keyPath(keyPath);
    // An attribute reached through the layer's own records: its value as stored.
    if (!steps.broken && steps.lastKey >= 0) {
        size_t hops = 0;
        const EOGenericRecord *record = recordAlong(steps, hops);
        if (!record)
            return {};
        if (hops == steps.hops.size())
            return record->storedValue(steps.lastKey);
    }
    QVariant scratch;
    const EOValueRef ref = valueRefForKeyPath(steps, keyPath, scratch);
    if (ref.kind == EOValueRef::Kind::Variant && ref.variant == &scratch)
        return scratch;
    return ref.toVariant();
}

QVariant EOGenericRecord::valueForKey(const QString &key) const
{
    const int i = m_entity->keyIndex(key);
    if (i >= 0)
        return storedValue(i);
    if (i == EOEntity::kNoKey)
        return {};
    const EOObject dest = destinationForRelationship(m_entity->relationships()[-i - 1]);
    return dest ? QVariant::fromValue(dest) : QVariant();
}

void EOGenericRecord::takeValueForKey(const QVariant &valueIn, const QString &key)
{
    const int i = m_entity->keyIndex(key);
    if (i == EOEntity::kNoKey)
        fail(QStringLiteral("Clé %1 inconnue de l'entité %2").arg(key, m_entity->name()));
    if (i < 0) {
        const EORelationship *r = m_entity->relationships()[-i - 1];
        EOObject dest;
        if (valueIn.metaType() == QMetaType::fromType<EOObject>())
            dest = valueIn.value<EOObject>();
        else if (!isNil(valueIn))
            fail(QStringLiteral("La relation %1 attend un enregistrement").arg(key));
        for (const EOJoin &j : r->joins())
            takeValueForKey(dest ? dest->valueForKey(j.destinationAttribute->name()) : QVariant(),
                            j.sourceAttribute->name());
        m_relationships[size_t(r->index())].destination = dest;
        m_relationships[size_t(r->index())].resolved = true;
        return;
    }
    const QVariant value = isNil(valueIn) ? QVariant() : valueIn;
    const QVariant current = storedValue(i);
    if (sameValue(current, value) && current.typeId() == value.typeId())
        return;
    if (EOEditingContext *ec = editingContext())
        ec->recordWillChange(this);
    setStoredValue(i, value);
    // A changed foreign key: its relationships are read again.
    const EOAttribute *a = m_entity->attributes()[i];
    for (const EORelationship *r : m_entity->relationships())
        for (const EOJoin &j : r->joins())
            if (j.sourceAttribute == a)
                m_relationships[size_t(r->index())].resolved = false;
}

namespace {
QHash<const EOEntity *, std::shared_ptr<EOClassDescription>> &classDescriptions()
{
    // Never destroyed: models still unregister themselves from it while the program exits.
    static auto *d = new QHash<const EOEntity *, std::shared_ptr<EOClassDescription>>;
    return *d;
}
} // namespace

namespace detail {
void forgetClassDescriptionsOfModel(const EOModel *model)
{
    for (const EOEntity *e : model->entities())
        classDescriptions().remove(e);
}
} // namespace detail

const EOClassDescription *EOClassDescription::classDescriptionForEntityName(const QString &entityName)
{
    const EOEntity *e = EOModelGroup::defaultGroup()->entityNamed(entityName);
    if (!e || e->className().isEmpty())
        return nullptr;
    auto &slot = classDescriptions()[e];
    if (!slot)
        slot = std::make_shared<EOClassDescription>(e);
    return slot.get();
}

EOObject EOClassDescription::createInstanceWithEditingContext(EOEditingContext *editingContext, const void *,
                                                              const void *) const
{
    auto record = std::make_shared<EOGenericRecord>(m_entity);
    if (editingContext)
        record->m_group = std::make_shared<detail::FetchGroup>(editingContext->m_handle);
    return record;
}

// ---------------------------------------------------------------------------------------------
// Reading rows into records

struct EOEditingContext::RowReader {
    EOEditingContext *ec;
    const EOEntity *entity;
    const QList<EOAttribute *> &attributes; // the entity's, which outlives the reader
    std::vector<int> columns;               // the row's column of each attribute
    // A destination whose key column is the source's foreign key (not selected twice): the
    // columns telling whether the join found a row, the non-null ones first.
    std::vector<int> presenceColumns;
    bool intKey = false;
    int keyColumn = -1;
    QList<int> keyIndexes;
    bool refresh = false;
    quint32 stamp = 0;
    std::shared_ptr<detail::FetchGroup> group;
    detail::ArenaAllocator<EOGenericRecord> arena{new detail::RecordArena};
    Store *store = nullptr;
    // Whether the last record read was made from its row (rather than found in the registry).
    bool created = false;

    EOGenericRecordPtr newRecord()
    {
        created = true;
        auto record = std::allocate_shared<EOGenericRecord>(arena, entity, arena.arena);
        record->m_state = EOGenericRecord::State::Registered;
        return record;
    }

    RowReader(EOEditingContext *c, const EOEntity *e, int columnOffset, bool refreshes, quint32 fetchStamp)
        : ec(c), entity(e), attributes(e->attributes()), intKey(hasIntegerKey(e)), refresh(refreshes),
          stamp(fetchStamp), group(std::make_shared<detail::FetchGroup>(c->m_handle)), store(&c->m_stores[e])
    {
        for (qsizetype i = 0; i < attributes.size(); ++i)
            columns.push_back(columnOffset + int(i));
        for (const EOAttribute *a : e->primaryKeyAttributes())
            keyIndexes.append(a->index());
        if (intKey)
            keyColumn = columns[size_t(keyIndexes.first())];
    }

    // The columns a fetch's shape gives the attributes, and those telling whether the join
    // found a row when the key's column is the source's foreign key.
    void useColumns(const std::vector<int> &shapeColumns, const std::vector<int> &shapePresenceColumns)
    {
        columns = shapeColumns;
        presenceColumns = shapePresenceColumns;
        if (intKey)
            keyColumn = columns[size_t(keyIndexes.first())];
    }

    // Room for the rows a fetch expects, in its answer, its batch and the registry.
    void reserve(qsizetype rows, EOArray &answer)
    {
        if (rows <= 0)
            return;
        answer.reserve(rows);
        group->members.reserve(size_t(rows));
        if (intKey)
            store->byInt.reserve(store->byInt.size() + rows);
    }

    // Texts and integers as the row holds them, without a QVariant in between.
    void readValue(const EOAdaptorRow &q, EOGenericRecord &r, int i) const
    {
        const EOAttribute &a = *attributes[i];
        const int column = columns[size_t(i)];
        if (a.kind() == EOAttribute::Kind::String) {
            QString text;
            if (q.textValue(column, text)) {
                r.setStoredText(i, std::move(text));
                return;
            }
        } else if (a.kind() == EOAttribute::Kind::Integer) {
            qint64 n = 0;
            if (q.exactIntegerValue(column, n)) {
                r.setStoredInteger(i, n);
                return;
            }
        }
        r.setStoredValue(i, q.valueForAttribute(column, a));
    }

    // `knownKey`: the integer key read from the row already (its attribute is not read again).
    void readValues(const EOAdaptorRow &q, EOGenericRecord &r, const qint64 *knownKey = nullptr) const
    {
        const int key = knownKey ? keyIndexes.first() : -1;
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            if (i == key)
                r.setStoredInteger(key, *knownKey);
            else
                readValue(q, r, int(i));
        }
    }

    // The record of the row; `fresh` says whether it is new to this fetch. Null for a row
    // whose record is pending deletion.
    EOGenericRecordPtr read(const EOAdaptorRow &q, bool &fresh)
    {
        fresh = true;
        created = false;
        EOGenericRecordPtr r;
        if (keyIndexes.isEmpty()) {
            // Without a key to register it by, the context keeps the record in a list.
            r = newRecord();
            readValues(q, *r);
            ec->m_keyless.append(r);
        } else {
            QString text;
            qint64 n = 0;
            if (intKey) {
                // A key stored as an integer in an integer attribute is stored as read.
                const bool exact = q.exactIntegerValue(keyColumn, n);
                if (!exact && !q.integerValue(keyColumn, n))
                    return {};
                const bool keyAsRead = exact && attributes[keyIndexes.first()]->kind() == EOAttribute::Kind::Integer;
                // One lookup: the registry's slot for the key, filled here when empty.
                EOGenericRecordPtr &slot = store->byInt[n];
                if (!slot) {
                    try {
                        r = newRecord();
                        readValues(q, *r, keyAsRead ? &n : nullptr);
                    } catch (...) {
                        store->byInt.remove(n);
                        throw;
                    }
                    slot = r;
                    r->m_fetchStamp = stamp;
                    r->joinGroup(group);
                    return r;
                }
                r = slot;
            } else {
                QVariantList keys;
                for (int i : keyIndexes)
                    keys.append(q.valueForAttribute(columns[size_t(i)], *attributes[i]));
                text = textKey(keys.constData(), keys.size());
                r = store->byText.value(text);
            }
            if (r) {
                if (r->m_fetchStamp == stamp) {
                    fresh = false;
                    return r;
                }
                if (r->m_state == EOGenericRecord::State::Deleted)
                    return {};
                if (refresh)
                    refreshRecord(q, *r);
            } else {
                r = newRecord();
                readValues(q, *r);
                if (intKey)
                    store->byInt.insert(n, r);
                else
                    store->byText.insert(text, r);
            }
        }
        r->m_fetchStamp = stamp;
        r->joinGroup(group);
        return r;
    }

    void refreshRecord(const EOAdaptorRow &q, EOGenericRecord &r)
    {
        // The foreign keys as they were: a changed one has its relationship read again.
        std::vector<QVariant> oldKeys;
        for (const EORelationship *rel : entity->relationships())
            for (const EOJoin &j : rel->joins())
                oldKeys.push_back(r.storedValue(j.sourceAttribute->index()));
        readValues(q, r);
        size_t k = 0;
        for (const EORelationship *rel : entity->relationships())
            for (const EOJoin &j : rel->joins())
                if (!sameValue(oldKeys[k++], r.storedValue(j.sourceAttribute->index())))
                    r.m_relationships[size_t(rel->index())].resolved = false;
        if (r.m_updated) {
            r.m_updated = false;
            r.m_snapshot.reset();
            for (qsizetype i = 0; i < ec->m_updated.size(); ++i)
                if (ec->m_updated[i].get() == &r) {
                    ec->m_updated.removeAt(i);
                    break;
                }
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The editing context

EOEditingContext::EOEditingContext(EOModelGroup *group)
    : m_group(group ? group : EOModelGroup::defaultGroup()), m_handle(std::make_shared<detail::ContextHandle>())
{
    m_handle->context = this;
}

EOEditingContext::~EOEditingContext() { m_handle->context = nullptr; }

EOEntity *EOEditingContext::entityNamed(const QString &name) const { return m_group->entityNamed(name); }

EODatabaseContext *EOEditingContext::databaseContextForEntity(const EOEntity *entity)
{
    return EODatabaseContext::registeredDatabaseContextForModel(entity->model(), this);
}

EOGenericRecordPtr EOEditingContext::registeredRecord(const EOEntity *entity, const QVariant *keyValues) const
{
    auto it = m_stores.constFind(entity);
    if (it == m_stores.cend())
        return {};
    if (hasIntegerKey(entity))
        return it->byInt.value(keyValues[0].toLongLong());
    return it->byText.value(textKey(keyValues, entity->primaryKeyAttributes().size()));
}

EOObject EOEditingContext::objectForPrimaryKey(const EOEntity *entity, const QVariantList &primaryKey) const
{
    if (!entity || primaryKey.size() != entity->primaryKeyAttributes().size() || primaryKey.isEmpty())
        return {};
    return registeredRecord(entity, primaryKey.constData());
}

void EOEditingContext::registerRecord(const EOGenericRecordPtr &r)
{
    const EOEntity *e = r->entity();
    if (e->primaryKeyAttributes().isEmpty())
        return;
    QVariantList keys;
    for (const EOAttribute *a : e->primaryKeyAttributes())
        keys.append(r->storedValue(a->index()));
    Store &s = m_stores[e];
    if (hasIntegerKey(e))
        s.byInt.insert(keys[0].toLongLong(), r);
    else
        s.byText.insert(textKey(keys.constData(), keys.size()), r);
}

void EOEditingContext::unregisterRecord(const EOGenericRecord *r)
{
    const EOEntity *e = r->entity();
    if (e->primaryKeyAttributes().isEmpty())
        return;
    QVariantList keys;
    for (const EOAttribute *a : e->primaryKeyAttributes())
        keys.append(r->m_snapshot ? (*r->m_snapshot)[size_t(a->index())] : r->storedValue(a->index()));
    Store &s = m_stores[e];
    if (hasIntegerKey(e))
        s.byInt.remove(keys[0].toLongLong());
    else
        s.byText.remove(textKey(keys.constData(), keys.size()));
}

// The relationships the condition and the orderings join are read from the same rows:
// their destinations' columns are selected too, and each destination is registered once
// (unique per primary key) instead of being read again by a batch query.
struct EOEditingContext::Prefetch {
    const EORelationship *relationship;
    int parent;                     // index of the parent path's prefetch, -1 for the fetched entity
    std::vector<int> sourceColumns; // the row's column of each join's source attribute
    std::unique_ptr<RowReader> reader;
    // The destination of the previous row (integer keys).
    EOGenericRecordPtr last;
    qint64 lastKey = 0;
};

// What a fetch's statement and rows look like once its condition has asked for its joins: the
// joins the orderings add, the FROM and ORDER BY clauses, the columns and where each joined
// destination's are. Kept per entity in the database context and used again by any fetch
// whose condition asked for the same joins, with the same orderings.
struct EOFetchShape {
    struct Join {
        qsizetype parent;
        const EORelationship *relationship;
        const EOEntity *destination; // as resolved when the shape was made
    };
    struct PrefetchLayout {
        const EORelationship *relationship;
        int parent;
        std::vector<int> sourceColumns; // the row's column of each join's source attribute
        std::vector<int> columns;       // the row's column of each destination attribute
        // With the key read from the source's foreign key, the destination's other columns (the
        // non-null ones first), which tell whether the join found a row; empty otherwise.
        std::vector<int> presenceColumns;
    };
    std::vector<Join> conditionJoins, joins;
    EOSortOrderings orderings;
    bool distinct = false, limited = false;
    QString from, orderBy, columnList;
    std::vector<PrefetchLayout> prefetches;
    // The condition and statement of the last fetch of this shape.
    mutable QString lastWhere, lastStatement;

    bool fits(const std::vector<Join> &whereJoins, const EOFetchSpecification &fetchSpec, bool sqlDistinct) const
    {
        if (distinct != sqlDistinct || limited != (fetchSpec.fetchLimit() > 0)
            || whereJoins.size() != conditionJoins.size() || orderings.size() != fetchSpec.sortOrderings().size())
            return false;
        for (size_t i = 0; i < whereJoins.size(); ++i)
            if (whereJoins[i].parent != conditionJoins[i].parent
                || whereJoins[i].relationship != conditionJoins[i].relationship)
                return false;
        for (qsizetype i = 0; i < orderings.size(); ++i)
            if (orderings[i].selector != fetchSpec.sortOrderings()[i].selector
                || orderings[i].key != fetchSpec.sortOrderings()[i].key)
                return false;
        // A model loaded again since gives its relationships other destinations.
        for (const Join &j : joins)
            if (j.relationship->destinationEntity() != j.destination)
                return false;
        return true;
    }
};

namespace {
std::vector<EOFetchShape::Join> shapeJoins(const EOSQLSelectBuilder &builder)
{
    std::vector<EOFetchShape::Join> joins;
    for (const EOSQLSelectBuilder::Join &j : builder.joins())
        joins.push_back({j.parent, j.relationship, j.relationship->destinationEntity()});
    return joins;
}

constexpr size_t kShapesPerEntity = 32;
} // namespace

EOSQLExpression EOEditingContext::fetchExpression(const EOEntity *entity, const EOFetchSpecification &fetchSpec,
                                                  std::vector<Prefetch> &prefetches)
{
    EODatabaseContext *dbc = databaseContextForEntity(entity);
    // The condition first: its joins and the orderings decide the rest.
    auto builder = dbc->adaptor()->selectBuilderForEntity(entity);
    builder->setOrderForConditions(fetchSpec.sortOrderings());
    builder->setQualifier(fetchSpec.qualifier().get());
    // With a primary key the rows are distinct already (joins are to-one); records that
    // come twice are dropped by identity instead of asking the database to sort them out.
    const bool sqlDistinct = fetchSpec.usesDistinct() && entity->primaryKeyAttributes().isEmpty();
    const std::vector<EOFetchShape::Join> conditionJoins = shapeJoins(*builder);
    std::vector<std::shared_ptr<const EOFetchShape>> &shapes = dbc->fetchShapes(entity);
    std::shared_ptr<const EOFetchShape> shape;
    for (const auto &known : shapes)
        if (known->fits(conditionJoins, fetchSpec, sqlDistinct)) {
            shape = known;
            break;
        }
    if (!shape) {
        auto made = std::make_shared<EOFetchShape>();
        made->conditionJoins = conditionJoins;
        made->distinct = sqlDistinct;
        completeFetchShape(entity, fetchSpec, *builder, *made);
        if (shapes.size() >= kShapesPerEntity)
            shapes.erase(shapes.begin());
        shapes.push_back(made);
        shape = std::move(made);
    }
    for (const EOFetchShape::PrefetchLayout &layout : shape->prefetches) {
        auto reader = std::make_unique<RowReader>(this, layout.relationship->destinationEntity(), 0, false,
                                                  ++m_fetchStamp);
        reader->useColumns(layout.columns, layout.presenceColumns);
        prefetches.push_back({layout.relationship, layout.parent, layout.sourceColumns, std::move(reader), {}, 0});
    }
    // The statement of the shape's last fetch when the condition reads the same (values are
    // bound): the same string then, which the channel knows by its storage.
    if (shape->lastStatement.isEmpty() || shape->lastWhere != builder->where()) {
        shape->lastWhere = builder->where();
        shape->lastStatement = builder
                                   ->selectExpression(shape->columnList, shape->from, shape->orderBy, sqlDistinct,
                                                      fetchSpec.fetchLimit())
                                   .statement();
    }
    return builder->expressionWithStatement(shape->lastStatement, fetchSpec.fetchLimit());
}

void EOEditingContext::completeFetchShape(const EOEntity *entity, const EOFetchSpecification &fetchSpec,
                                          EOSQLSelectBuilder &builder, EOFetchShape &shape)
{
    shape.orderings = fetchSpec.sortOrderings();
    shape.limited = fetchSpec.fetchLimit() > 0;
    builder.setSortOrderings(fetchSpec.sortOrderings());
    shape.orderBy = builder.orderBy();
    shape.from = builder.fromClause();
    shape.joins = shapeJoins(builder);
    shape.columnList = entity->qualifiedColumnList(QStringLiteral("t0"));
    if (entity->primaryKeyAttributes().isEmpty())
        return;
    int columnCount = int(entity->attributes().size());
    // Each join's prefetch (-2: none) and the row's column of each of its attributes.
    std::vector<int> prefetchOfJoin;
    std::vector<std::vector<int>> prefetchColumns;
    std::vector<int> mainColumns(size_t(entity->attributes().size()));
    std::iota(mainColumns.begin(), mainColumns.end(), 0);
    std::vector<const EOEntity *> entities{entity};
    for (const EOSQLSelectBuilder::Join &j : builder.joins()) {
        prefetchOfJoin.push_back(-2);
        const EORelationship *r = j.relationship;
        const EOEntity *dest = r->destinationEntity();
        const int parent = j.parent < 0 ? -1 : prefetchOfJoin[size_t(j.parent)];
        // One reader per entity in a fetch, so that a record's fetch stamp is its reader's.
        if (parent == -2 || r->isToMany() || !r->joinsDestinationPrimaryKey() || dest->primaryKeyAttributes().isEmpty()
            || std::find(entities.begin(), entities.end(), dest) != entities.end())
            continue;
        entities.push_back(dest);
        const std::vector<int> &parentColumns = parent < 0 ? mainColumns : prefetchColumns[size_t(parent)];
        std::vector<int> sourceColumns;
        for (const EOJoin &jn : r->joins())
            sourceColumns.push_back(parentColumns[size_t(jn.sourceAttribute->index())]);
        // A single integer key equal to the source's foreign key is not selected again.
        const bool shareKey = r->joins().size() == 1 && hasIntegerKey(dest) && dest->attributes().size() > 1;
        const int key = dest->primaryKeyAttributes().first()->index();
        std::vector<int> columns, presenceColumns;
        for (int i = 0; i < int(dest->attributes().size()); ++i)
            columns.push_back(shareKey && i == key ? sourceColumns.front() : columnCount++);
        for (int pass = 0; shareKey && pass < 2; ++pass)
            for (int i = 0; i < int(dest->attributes().size()); ++i)
                if (i != key && dest->attributes()[i]->allowsNull() == (pass == 1))
                    presenceColumns.push_back(columns[size_t(i)]);
        prefetchColumns.push_back(columns);
        shape.prefetches.push_back(
            {r, parent, std::move(sourceColumns), std::move(columns), std::move(presenceColumns)});
        shape.columnList += QLatin1String(", ") + dest->qualifiedColumnList(j.alias, shareKey);
        prefetchOfJoin.back() = int(shape.prefetches.size() - 1);
    }
}

void EOEditingContext::readPrefetched(const EOAdaptorRow &q, EOGenericRecord &record, bool recordCreated,
                                      std::vector<Prefetch> &prefetches, std::vector<RowRecord> &rowRecords)
{
    for (size_t p = 0; p < prefetches.size(); ++p) {
        Prefetch &pf = prefetches[p];
        rowRecords[p] = {};
        // A destination met earlier in this fetch has its own links set already.
        const RowRecord parent = pf.parent < 0 ? RowRecord{&record, recordCreated} : rowRecords[size_t(pf.parent)];
        if (!parent.record)
            continue;
        bool destFresh = false, unknown = false;
        EOGenericRecordPtr d = readDestination(q, pf, destFresh, unknown);
        // A row that cannot tell leaves the relationship to be resolved by its key later.
        if (unknown)
            continue;
        if (d && destFresh)
            rowRecords[p] = {d.get(), pf.reader->created};
        // Linked only when the record's key values in memory are those of the row (a record
        // kept with changes of its own resolves the relationship later, by its own values);
        // a record made from this very row holds them.
        if (!parent.created && !holdsRowKey(q, *parent.record, pf))
            continue;
        if (d && d->m_state == EOGenericRecord::State::Deleted)
            d.reset();
        const size_t ri = size_t(pf.relationship->index());
        parent.record->m_relationships[ri].destination = std::move(d);
        parent.record->m_relationships[ri].resolved = true;
    }
}

// The destination a row carries for a prefetched relationship, or null when its key is NULL.
// Sorted answers bring the same destination row after row: it is taken from the previous row
// without a lookup (it is not fresh then, the previous row having read it).
EOGenericRecordPtr EOEditingContext::readDestination(const EOAdaptorRow &q, Prefetch &pf, bool &fresh, bool &unknown)
{
    fresh = false;
    unknown = false;
    RowReader &reader = *pf.reader;
    if (reader.intKey) {
        qint64 key = 0;
        if (!q.integerValue(reader.keyColumn, key))
            return {};
        if (pf.last && key == pf.lastKey)
            return pf.last;
        // With the key read from the source, the join found a row when one of the
        // destination's own columns holds a value; all of them NULL cannot tell a missing
        // row from one whose every other column is NULL.
        if (!reader.presenceColumns.empty()
            && std::all_of(reader.presenceColumns.begin(), reader.presenceColumns.end(),
                           [&](int c) { return q.isNull(c); })) {
            unknown = true;
            return {};
        }
        EOGenericRecordPtr d = reader.read(q, fresh);
        pf.last = d;
        pf.lastKey = key;
        return d;
    }
    for (const EOAttribute *a : pf.relationship->destinationEntity()->primaryKeyAttributes())
        if (q.isNull(reader.columns[size_t(a->index())]))
            return {};
    return reader.read(q, fresh);
}

bool EOEditingContext::holdsRowKey(const EOAdaptorRow &q, const EOGenericRecord &parent, const Prefetch &pf)
{
    qsizetype k = 0;
    for (const EOJoin &j : pf.relationship->joins()) {
        const int column = pf.sourceColumns[size_t(k++)];
        if (!sameValue(parent.storedValue(j.sourceAttribute->index()), q.valueForAttribute(column, *j.sourceAttribute)))
            return false;
    }
    return true;
}

EOArray EOEditingContext::objectsWithFetchSpecification(const EOFetchSpecification &fetchSpec)
{
    const EOEntity *entity = entityNamed(fetchSpec.entityName());
    if (!entity)
        fail(QStringLiteral("Entité inconnue : %1").arg(fetchSpec.entityName()));
    RowReader reader(this, entity, 0, fetchSpec.refreshesRefetchedObjects(), ++m_fetchStamp);
    std::vector<Prefetch> prefetches;
    const EOSQLExpression expression = fetchExpression(entity, fetchSpec, prefetches);

    // Each row: its record (once per fetch), then the joined destinations it carries.
    EOArray result;
    std::vector<RowRecord> rowRecords(prefetches.size());
    EOAdaptorChannel *channel = databaseContextForEntity(entity)->availableChannel()->adaptorChannel();
    channel->selectRows(expression, [&](const EOAdaptorRow &q) {
        if (result.isEmpty())
            reader.reserve(q.expectedRowCount(), result);
        bool fresh = true;
        EOGenericRecordPtr r = reader.read(q, fresh);
        if (!r || !fresh)
            return;
        readPrefetched(q, *r, reader.created, prefetches, rowRecords);
        result.append(std::move(r));
    });
    return result;
}

namespace {
// The source attribute of a relationship joining one attribute to an integer primary key.
const EOAttribute *integerKeyJoin(const EORelationship *rel)
{
    if (rel->joins().size() != 1 || !rel->joinsDestinationPrimaryKey() || !hasIntegerKey(rel->destinationEntity()))
        return nullptr;
    return rel->joins().first().sourceAttribute;
}

// The values of a relationship's source attributes in a record; false when one is nil.
bool joinedKeyOf(const EOGenericRecord &record, const EORelationship *rel, QVariantList &values)
{
    values.clear();
    for (const EOJoin &j : rel->joins()) {
        const QVariant v = record.storedValueAtIndex(j.sourceAttribute->index());
        if (isNil(v))
            return false;
        values.append(v);
    }
    return true;
}
} // namespace

std::vector<EOGenericRecord *> EOEditingContext::unresolvedBatch(const EOGenericRecord *record,
                                                                 const EORelationship *rel) const
{
    const size_t ri = size_t(rel->index());
    std::vector<EOGenericRecord *> members;
    if (record->m_group) {
        for (EOGenericRecord *m : record->m_group->members)
            if (m && !m->m_relationships[ri].resolved && m->entity() == record->entity())
                members.push_back(m);
    }
    if (members.empty())
        members.push_back(const_cast<EOGenericRecord *>(record));
    return members;
}

QList<QVariantList> EOEditingContext::missingDestinationKeys(const std::vector<EOGenericRecord *> &members,
                                                             const EORelationship *rel) const
{
    QList<QVariantList> missing;
    if (const EOAttribute *source = integerKeyJoin(rel)) {
        // One integer key: looked up and told apart as numbers.
        const auto store = m_stores.constFind(rel->destinationEntity());
        QSet<qint64> seen;
        for (const auto &m : members) {
            qint64 key = 0;
            if (!m->storedInteger(source->index(), key)) {
                const QVariant v = m->storedValue(source->index());
                if (isNil(v))
                    continue;
                key = v.toLongLong();
            }
            if ((store != m_stores.cend() && store->byInt.contains(key)) || seen.contains(key))
                continue;
            seen.insert(key);
            missing.append(QVariantList{m->storedValue(source->index())});
        }
        return missing;
    }
    QSet<QString> seen;
    QVariantList values;
    for (const auto &m : members) {
        if (!joinedKeyOf(*m, rel, values))
            continue;
        if (rel->joinsDestinationPrimaryKey() && registeredRecord(rel->destinationEntity(), values.constData()))
            continue;
        const QString t = textKey(values.constData(), values.size());
        if (!seen.contains(t)) {
            seen.insert(t);
            missing.append(values);
        }
    }
    return missing;
}

QHash<QString, EOGenericRecordPtr> EOEditingContext::readDestinations(const EORelationship *rel,
                                                                      const QList<QVariantList> &missing,
                                                                      const std::shared_ptr<detail::FetchGroup> &group)
{
    QHash<QString, EOGenericRecordPtr> found; // by joined values, for joins off the primary key
    const EOEntity *dest = rel->destinationEntity();
    EODatabaseContext *dbc = databaseContextForEntity(dest);
    EOAdaptorChannel *channel = dbc->availableChannel()->adaptorChannel();
    const EOSQLFactory &factory = dbc->adaptor()->sqlFactory();
    RowReader reader(this, dest, 0, false, ++m_fetchStamp);
    reader.group = group;
    const QString &columns = dest->qualifiedColumnList(QStringLiteral("t0"));
    QStringList keyColumns;
    for (const EOJoin &j : rel->joins())
        keyColumns << QStringLiteral("t0.") + j.destinationAttribute->columnName();
    const QString from = factory.selectBuilderForEntity(dest)->fromClause();
    const bool byPrimaryKey = rel->joinsDestinationPrimaryKey();
    const qsizetype chunk = factory.maximumInListSize();
    for (qsizetype start = 0; start < missing.size(); start += chunk) {
        QVariantList bindings;
        const QString where = factory.keyTuplesCondition(keyColumns, missing.mid(start, chunk), bindings);
        const EOSQLExpression expr(factory.selectStatement(columns, from, where, QString(), false, false), bindings);
        channel->selectRows(expr, [&](const EOAdaptorRow &q) {
            bool fresh = true;
            EOGenericRecordPtr d = reader.read(q, fresh);
            if (!d || byPrimaryKey)
                return;
            QVariantList joined;
            for (const EOJoin &j : rel->joins())
                joined.append(d->storedValue(j.destinationAttribute->index()));
            const QString t = textKey(joined.constData(), joined.size());
            if (!found.contains(t))
                found.insert(t, d);
        });
    }
    return found;
}

void EOEditingContext::resolveRelationship(const EOGenericRecord *record, const EORelationship *rel)
{
    // The records of the same fetch that have not read this relationship yet, and the
    // destinations none of them holds: read in one query per chunk.
    const std::vector<EOGenericRecord *> members = unresolvedBatch(record, rel);
    const QList<QVariantList> missing = missingDestinationKeys(members, rel);
    auto group = std::make_shared<detail::FetchGroup>(m_handle);
    const QHash<QString, EOGenericRecordPtr> found = missing.isEmpty() ? QHash<QString, EOGenericRecordPtr>()
                                                                       : readDestinations(rel, missing, group);
    // Each member is linked to its destination, by primary key or by the joined values.
    const EOEntity *dest = rel->destinationEntity();
    const bool byPrimaryKey = rel->joinsDestinationPrimaryKey();
    const size_t ri = size_t(rel->index());
    const EOAttribute *integerSource = integerKeyJoin(rel);
    const Store *destinations = integerSource ? &m_stores[dest] : nullptr;
    QVariantList values;
    for (const auto &m : members) {
        EOGenericRecordPtr d;
        if (integerSource) {
            qint64 key = 0;
            if (m->storedInteger(integerSource->index(), key)) {
                d = destinations->byInt.value(key);
            } else if (const QVariant v = m->storedValue(integerSource->index()); !isNil(v)) {
                d = destinations->byInt.value(v.toLongLong());
            }
        } else if (joinedKeyOf(*m, rel, values)) {
            d = byPrimaryKey ? registeredRecord(dest, values.constData())
                             : found.value(textKey(values.constData(), values.size()));
        }
        if (d && d->m_state == EOGenericRecord::State::Deleted)
            d.reset();
        // Destinations form one batch for the relationships read through them next.
        if (d)
            d->joinGroup(group);
        m->m_relationships[ri].destination = d;
        m->m_relationships[ri].resolved = true;
    }
}

QList<QVariantMap> EOEditingContext::rawRowsWithSQL(const QString &sql, const QString &modelName)
{
    EOModel *model = m_group->modelNamed(modelName);
    if (!model)
        fail(QStringLiteral("Modèle inconnu : %1").arg(modelName));
    EODatabaseContext *dbc = EODatabaseContext::registeredDatabaseContextForModel(model, this);
    EOAdaptorChannel *channel = dbc->availableChannel()->adaptorChannel();
    QList<QVariantMap> rows;
    QStringList names;
    channel->selectRows(channel->expressionForString(sql), [&](const EOAdaptorRow &q) {
        if (names.isEmpty()) {
            const int n = q.columnCount();
            for (int i = 0; i < n; ++i)
                names << QStringLiteral("Attribute%1").arg(i);
        }
        QVariantMap row;
        for (qsizetype i = 0; i < names.size(); ++i)
            row.insert(names[i], q.isNull(int(i)) ? foundation::nullValue() : q.value(int(i)));
        rows.append(row);
    });
    return rows;
}

// The context's own pointer to one of its registered records: the registry's entry, or for an
// entity without a primary key the list that keeps its records.
EOGenericRecordPtr EOEditingContext::owningPointer(const EOGenericRecord *r) const
{
    const EOEntity *e = r->entity();
    if (e->primaryKeyAttributes().isEmpty()) {
        for (const EOGenericRecordPtr &k : m_keyless)
            if (k.get() == r)
                return k;
    } else {
        QVariantList keys;
        for (const EOAttribute *a : e->primaryKeyAttributes())
            keys.append(r->m_snapshot ? (*r->m_snapshot)[size_t(a->index())] : r->storedValue(a->index()));
        if (EOGenericRecordPtr found = registeredRecord(e, keys.constData()); found.get() == r)
            return found;
    }
    fail(QStringLiteral("Enregistrement de %1 absent de son contexte d'édition").arg(e->name()));
}

void EOEditingContext::recordWillChange(EOGenericRecord *r)
{
    if (r->m_state != EOGenericRecord::State::Registered || r->m_updated)
        return;
    r->m_snapshot = std::make_unique<std::vector<QVariant>>(r->storedValues());
    r->m_updated = true;
    m_updated.append(owningPointer(r));
}

void EOEditingContext::insertObject(const EOObject &object)
{
    auto r = std::dynamic_pointer_cast<EOGenericRecord>(object);
    if (!r)
        fail(QStringLiteral("Seuls les enregistrements d'entité peuvent être insérés"));
    if (EOEditingContext *other = r->editingContext(); other && other != this)
        fail(QStringLiteral("Enregistrement d'un autre contexte d'édition"));
    if (r->m_state == EOGenericRecord::State::Deleted) {
        r->m_state = EOGenericRecord::State::Registered;
        m_deleted.removeOne(r);
        return;
    }
    if (r->m_state != EOGenericRecord::State::Free)
        return;
    if (!r->m_group || r->m_group->context != m_handle)
        r->m_group = std::make_shared<detail::FetchGroup>(m_handle);
    r->m_state = EOGenericRecord::State::Inserted;
    m_inserted.append(r);
}

void EOEditingContext::deleteObject(const EOObject &object)
{
    auto r = std::dynamic_pointer_cast<EOGenericRecord>(object);
    if (!r || r->editingContext() != this)
        return;
    if (r->m_state == EOGenericRecord::State::Inserted) {
        r->m_state = EOGenericRecord::State::Free;
        m_inserted.removeOne(r);
    } else if (r->m_state == EOGenericRecord::State::Registered) {
        r->m_state = EOGenericRecord::State::Deleted;
        m_deleted.append(r);
    }
}

EOArray EOEditingContext::insertedObjects() const { return EOArray(m_inserted.cbegin(), m_inserted.cend()); }

EOArray EOEditingContext::updatedObjects() const
{
    EOArray a;
    for (const auto &r : m_updated)
        if (r->m_state == EOGenericRecord::State::Registered)
            a.append(r);
    return a;
}

EOArray EOEditingContext::deletedObjects() const { return EOArray(m_deleted.cbegin(), m_deleted.cend()); }

bool EOEditingContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_deleted.isEmpty() || !updatedObjects().isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Saving

// The changes of one save, and the databases they go to.
struct EOEditingContext::PendingSave {
    QList<EOGenericRecordPtr> inserted, updated, deleted;
    QList<EODatabaseContext *> contexts;
    QList<QPair<EOGenericRecordPtr, QVariant>> generatedKeys;
};

namespace {

// The transactions of one save: one per database, or a savepoint inside a transaction the
// caller already holds.
class SaveTransactions {
public:
    void begin(const QList<EODatabaseContext *> &contexts)
    {
        for (EODatabaseContext *c : contexts) {
            EOAdaptorContext *ac = c->adaptorContext();
            const bool own = !ac->hasOpenTransaction();
            if (own)
                ac->beginTransaction();
            else
                run(ac, factory(ac).savepointStatement(kSavepoint));
            m_begun.append({ac, own});
        }
    }

    void commit()
    {
        for (const Begun &b : std::as_const(m_begun)) {
            if (b.own)
                b.context->commitTransaction();
            else
                run(b.context, factory(b.context).releaseSavepointStatement(kSavepoint));
        }
    }

    // Undoes every database's part; the failure that led here is the one reported.
    void rollback() noexcept
    {
        for (const Begun &b : std::as_const(m_begun)) {
            try {
                if (b.own) {
                    b.context->rollbackTransaction();
                } else {
                    run(b.context, factory(b.context).rollbackToSavepointStatement(kSavepoint));
                    run(b.context, factory(b.context).releaseSavepointStatement(kSavepoint));
                }
            } catch (const std::exception &) {
            }
        }
    }

private:
    struct Begun {
        EOAdaptorContext *context;
        bool own;
    };
    static inline const QString kSavepoint = QStringLiteral("eo_save");
    static const EOSQLFactory &factory(EOAdaptorContext *ac) { return ac->adaptor()->sqlFactory(); }
    static void run(EOAdaptorContext *ac, const QString &sql)
    {
        ac->adaptorChannel()->executeUpdate(EOSQLExpression(sql));
    }

    QList<Begun> m_begun;
};

void checkWritable(const EOEntity *e)
{
    if (e->isReadOnly())
        throw foundation::Exception(foundation::kDatabaseException,
                                    QStringLiteral("L'entité %1 est en lecture seule").arg(e->name()));
    if (e->primaryKeyAttributes().isEmpty())
        throw foundation::Exception(foundation::kDatabaseException,
                                    QStringLiteral("L'entité %1 n'a pas de clé primaire").arg(e->name()));
}

QStringList keyColumns(const EOEntity *e)
{
    QStringList columns;
    for (const EOAttribute *a : e->primaryKeyAttributes())
        columns << a->columnName();
    return columns;
}

QVariantList keyValues(const EOEntity *e, const std::vector<QVariant> &values)
{
    QVariantList keys;
    for (const EOAttribute *a : e->primaryKeyAttributes())
        keys << values[size_t(a->index())];
    return keys;
}

// Optimistic locking: the columns marked for it, with the values the record was read with.
EOSQLFactory::LockedValues lockedValues(const EOEntity *e, const std::vector<QVariant> &read)
{
    EOSQLFactory::LockedValues locked;
    for (const EOAttribute *a : e->attributes())
        if (a->isUsedForLocking() && !e->primaryKeyAttributes().contains(a)) {
            locked.columns << a->columnName();
            locked.values << read[size_t(a->index())];
        }
    return locked;
}

// An UPDATE or DELETE by key that touched no row: the record went meanwhile (deleted
// elsewhere, or its key changed), and the save fails rather than report a change it did not make.
// With locked columns, another workstation changed or deleted it since it was read.
void requireOneRow(qlonglong rows, const EOEntity *e, const char *what, const std::vector<QVariant> &read)
{
    if (rows == 1)
        return;
    if (!lockedValues(e, read).columns.isEmpty()) {
        QStringList key;
        for (const EOAttribute *a : e->primaryKeyAttributes())
            key << foundation::description(read[size_t(a->index())]);
        throw foundation::Exception(
            foundation::kDatabaseException,
            QStringLiteral("L'enregistrement %1 n° %2 a été modifié par un autre poste depuis son "
                           "affichage (ou supprimé) : rien n'a été enregistré.")
                .arg(e->externalName(), key.join(QLatin1Char('/'))));
    }
    throw foundation::Exception(
        foundation::kDatabaseException,
        QStringLiteral("Enregistrement de %1 introuvable pour la %2").arg(e->name(), QLatin1String(what)));
}

bool keyBefore(const QVariantList &a, const QVariantList &b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const QPartialOrdering order = QVariant::compare(a[i], b[i]);
        if (order == QPartialOrdering::Less)
            return true;
        if (order == QPartialOrdering::Greater)
            return false;
    }
    return a.size() < b.size();
}

} // namespace

// The key a record was read with (its own values for a record never read).
QVariantList EOEditingContext::readKey(const EOGenericRecord &r)
{
    return keyValues(r.entity(), r.m_snapshot ? *r.m_snapshot : r.storedValues());
}

// Every desk writes its changed rows in one order, table then key: two desks saving
// overlapping records lock them in the same order and never wait on each other in a cycle.
void EOEditingContext::orderUpdates(QList<EOGenericRecordPtr> &records)
{
    std::stable_sort(records.begin(), records.end(), [](const EOGenericRecordPtr &a, const EOGenericRecordPtr &b) {
        const int table = a->entity()->externalName().compare(b->entity()->externalName());
        if (table != 0)
            return table < 0;
        return keyBefore(readKey(*a), readKey(*b));
    });
}

// Deletions keep their tables in the order a screen asked for them, last deleted first (a
// row before what it refers to); inside a table they go in key order, as updates do.
void EOEditingContext::orderDeletes(QList<EOGenericRecordPtr> &records)
{
    std::reverse(records.begin(), records.end());
    QHash<const EOEntity *, qsizetype> rank;
    for (const auto &r : std::as_const(records))
        rank.insert(r->entity(), rank.value(r->entity(), rank.size()));
    std::stable_sort(records.begin(), records.end(), [&](const EOGenericRecordPtr &a, const EOGenericRecordPtr &b) {
        if (a->entity() != b->entity())
            return rank.value(a->entity()) < rank.value(b->entity());
        return keyBefore(readKey(*a), readKey(*b));
    });
}

EOEditingContext::PendingSave EOEditingContext::pendingSave()
{
    PendingSave save;
    save.inserted = m_inserted;
    save.deleted = m_deleted;
    for (const auto &r : m_updated)
        if (r->m_state == EOGenericRecord::State::Registered)
            save.updated.append(r);
    orderUpdates(save.updated);
    orderDeletes(save.deleted);
    for (const auto &r : save.inserted + save.updated + save.deleted) {
        checkWritable(r->entity());
        EODatabaseContext *c = databaseContextForEntity(r->entity());
        if (!save.contexts.contains(c))
            save.contexts.append(c);
    }
    return save;
}

EOAdaptorChannel *EOEditingContext::channelForRecord(const EOGenericRecord &r)
{
    return databaseContextForEntity(r.entity())->availableChannel()->adaptorChannel();
}

void EOEditingContext::writeInserts(PendingSave &save)
{
    for (const auto &r : save.inserted) {
        const EOEntity *e = r->entity();
        const EOAttribute *key = hasIntegerKey(e) ? e->primaryKeyAttributes().first() : nullptr;
        // An integer key left NULL is given by the database.
        const bool generate = key && isNil(r->storedValue(key->index()));
        QStringList columns;
        QVariantList values;
        for (const EOAttribute *a : e->attributes()) {
            if (generate && a == key)
                continue;
            columns << a->columnName();
            values << r->storedValue(a->index());
        }
        EOAdaptorChannel *ch = channelForRecord(*r);
        const EOSQLFactory &factory = ch->adaptorContext()->adaptor()->sqlFactory();
        ch->executeUpdate(
            factory.insertExpression(e->externalName(), columns, values, generate ? key->columnName() : QString()));
        if (generate)
            save.generatedKeys.append({r, ch->lastInsertId()});
    }
}

void EOEditingContext::writeUpdates(PendingSave &save)
{
    for (const auto &r : save.updated) {
        const EOEntity *e = r->entity();
        QStringList columns;
        QVariantList values;
        for (const EOAttribute *a : e->attributes())
            if (const QVariant v = r->storedValue(a->index()); !sameValue(v, (*r->m_snapshot)[size_t(a->index())])) {
                columns << a->columnName();
                values << v;
            }
        if (columns.isEmpty())
            continue;
        // By the key last read: a changed key moves the row.
        EOAdaptorChannel *ch = channelForRecord(*r);
        const EOSQLFactory &factory = ch->adaptorContext()->adaptor()->sqlFactory();
        requireOneRow(
            ch->executeUpdate(factory.updateExpression(e->externalName(), columns, values, keyColumns(e),
                                                       keyValues(e, *r->m_snapshot), lockedValues(e, *r->m_snapshot))),
            e, "mise à jour", *r->m_snapshot);
    }
}

void EOEditingContext::writeDeletes(PendingSave &save)
{
    // In the order pendingSave gave them.
    for (const auto &r : std::as_const(save.deleted)) {
        const EOEntity *e = r->entity();
        EOAdaptorChannel *ch = channelForRecord(*r);
        const EOSQLFactory &factory = ch->adaptorContext()->adaptor()->sqlFactory();
        const std::vector<QVariant> read = r->m_snapshot ? *r->m_snapshot : std::vector<QVariant>(r->storedValues());
        requireOneRow(ch->executeUpdate(factory.deleteExpression(e->externalName(), keyColumns(e), keyValues(e, read),
                                                                 lockedValues(e, read))),
                      e, "suppression", read);
    }
}

void EOEditingContext::saveChanges()
{
    if (!hasChanges())
        return;
    PendingSave save = pendingSave();
    SaveTransactions transactions;
    try {
        transactions.begin(save.contexts);
        writeInserts(save);
        writeUpdates(save);
        writeDeletes(save);
        transactions.commit();
    } catch (...) {
        transactions.rollback();
        throw;
    }
    didSave(save);
}

// Saved: the in-memory state follows the database.
void EOEditingContext::didSave(const PendingSave &save)
{
    for (const auto &[r, key] : save.generatedKeys) {
        const EOAttribute *pk = r->entity()->primaryKeyAttributes().first();
        r->setStoredValue(pk->index(), valueForAttribute(*pk, key));
    }
    for (const auto &r : save.inserted) {
        r->m_state = EOGenericRecord::State::Registered;
        registerRecord(r);
    }
    for (const auto &r : save.updated) {
        // A changed primary key moves the record in the registry.
        unregisterRecord(r.get());
        r->m_snapshot.reset();
        r->m_updated = false;
        registerRecord(r);
    }
    for (const auto &r : save.deleted) {
        unregisterRecord(r.get());
        r->m_state = EOGenericRecord::State::Free;
        r->m_snapshot.reset();
        r->m_updated = false;
        r->leaveGroup();
        r->m_group.reset();
    }
    for (const auto &r : m_updated)
        if (r->m_state != EOGenericRecord::State::Registered) {
            r->m_snapshot.reset();
            r->m_updated = false;
        }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

void EOEditingContext::revert()
{
    for (const auto &r : m_updated) {
        if (r->m_snapshot)
            for (size_t i = 0; i < r->m_snapshot->size(); ++i)
                r->setStoredValue(int(i), (*r->m_snapshot)[i]);
        r->m_snapshot.reset();
        r->m_updated = false;
        for (qsizetype i = 0; i < r->m_entity->relationships().size(); ++i)
            r->m_relationships[size_t(i)].resolved = false;
    }
    for (const auto &r : m_inserted)
        r->m_state = EOGenericRecord::State::Free;
    for (const auto &r : m_deleted)
        r->m_state = EOGenericRecord::State::Registered;
    if (!m_deleted.isEmpty()) {
        // Relationships read while their destination was pending deletion found nothing:
        // they are read again now that it is back.
        auto unresolveEmpty = [](EOGenericRecord &r) {
            for (qsizetype i = 0; i < r.m_entity->relationships().size(); ++i) {
                EOGenericRecord::RelationshipSlot &slot = r.m_relationships[size_t(i)];
                if (slot.resolved && !slot.destination)
                    slot.resolved = false;
            }
        };
        for (const Store &store : std::as_const(m_stores)) {
            store.byInt.forEach([&](qint64, const EOGenericRecordPtr &r) { unresolveEmpty(*r); });
            for (const auto &r : store.byText)
                unresolveEmpty(*r);
        }
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

} // namespace eo

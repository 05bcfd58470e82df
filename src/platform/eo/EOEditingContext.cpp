#include "platform/eo/EOEditingContext.h"

#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QSet>
#include <typeinfo>

namespace eo {

namespace detail {
struct ContextHandle {
    EOEditingContext *context = nullptr;
};
struct FetchGroup {
    std::vector<std::weak_ptr<EOGenericRecord>> members;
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
    return e->primaryKeyAttributes().size() == 1 && e->primaryKeyAttributes().first()->kind() == EOAttribute::Kind::Integer;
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

// Smallest power of two ≥ n (from 1 to 512): IN lists come in few shapes, so few statements.
qsizetype paddedSize(qsizetype n)
{
    qsizetype p = 1;
    while (p < n)
        p *= 2;
    return p;
}

constexpr qsizetype kChunk = 512;

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

EOGenericRecord::EOGenericRecord(const EOEntity *entity)
    : m_entity(entity), m_values(size_t(entity->attributes().size())),
      m_destinations(entity->relationships().size()), m_resolved(entity->relationships().size(), false)
{
}

EOGenericRecord::~EOGenericRecord() = default;

QString EOGenericRecord::entityName() const { return m_entity->name(); }

EOEditingContext *EOGenericRecord::editingContext() const
{
    const auto h = m_context.lock();
    return h ? h->context : nullptr;
}

EOObject EOGenericRecord::destinationForRelationship(const EORelationship *r) const
{
    const size_t i = size_t(r->index());
    if (!m_resolved[i]) {
        if (EOEditingContext *ec = editingContext())
            ec->resolveRelationship(this, r);
        if (!m_resolved[i])
            return {};
    }
    return m_destinations[i];
}

const EOEnterpriseObject *EOGenericRecord::destinationPointer(const EORelationship *r) const
{
    const size_t i = size_t(r->index());
    if (!m_resolved[i]) {
        if (EOEditingContext *ec = editingContext())
            ec->resolveRelationship(this, r);
        if (!m_resolved[i])
            return nullptr;
    }
    return m_destinations[i].get();
}

namespace {
// The part of a key path after its first `components` components.
QString keyPathRemainder(const QString &keyPath, size_t components)
{
    qsizetype at = 0;
    for (size_t i = 0; i < components; ++i)
        at = keyPath.indexOf(QLatin1Char('.'), at) + 1;
    return keyPath.mid(at);
}
} // namespace

const QVariant *EOGenericRecord::valuePointerForKeyPath(const EOEntity::KeyPath &steps, const QString &keyPath,
                                                        QVariant &scratch) const
{
    const EOGenericRecord *record = this;
    for (size_t i = 0; i < steps.hops.size(); ++i) {
        const EOEnterpriseObject *next = record->destinationPointer(steps.hops[i]);
        if (!next)
            return nullptr;
        if (typeid(*next) != typeid(EOGenericRecord)
            || static_cast<const EOGenericRecord *>(next)->m_entity != steps.hops[i]->destinationEntity()) {
            // Something else was set as the destination: it answers the rest of the path itself.
            scratch = next->valueForKeyPath(keyPathRemainder(keyPath, i + 1));
            return &scratch;
        }
        record = static_cast<const EOGenericRecord *>(next);
    }
    if (steps.broken || steps.lastKey == EOEntity::kNoKey)
        return nullptr;
    if (steps.lastKey >= 0)
        return &record->m_values[size_t(steps.lastKey)];
    const EOObject dest = record->destinationForRelationship(record->m_entity->relationships()[-steps.lastKey - 1]);
    scratch = dest ? QVariant::fromValue(dest) : QVariant();
    return &scratch;
}

QVariant EOGenericRecord::valueForKeyPath(const QString &keyPath) const
{
    QVariant scratch;
    const QVariant *v = valuePointerForKeyPath(m_entity->keyPath(keyPath), keyPath, scratch);
    return v ? *v : QVariant();
}

QVariant EOGenericRecord::valueForKey(const QString &key) const
{
    const int i = m_entity->keyIndex(key);
    if (i >= 0)
        return m_values[size_t(i)];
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
            takeValueForKey(dest ? dest->valueForKey(j.destinationAttribute->name()) : QVariant(), j.sourceAttribute->name());
        m_destinations[size_t(r->index())] = dest;
        m_resolved[size_t(r->index())] = true;
        return;
    }
    const QVariant value = isNil(valueIn) ? QVariant() : valueIn;
    if (sameValue(m_values[size_t(i)], value) && m_values[size_t(i)].typeId() == value.typeId())
        return;
    if (EOEditingContext *ec = editingContext())
        ec->recordWillChange(this);
    m_values[size_t(i)] = value;
    // A changed foreign key: its relationships are read again.
    const EOAttribute *a = m_entity->attributes()[i];
    for (const EORelationship *r : m_entity->relationships())
        for (const EOJoin &j : r->joins())
            if (j.sourceAttribute == a)
                m_resolved[size_t(r->index())] = false;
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

EOObject EOClassDescription::createInstanceWithEditingContext(EOEditingContext *editingContext, const void *, const void *) const
{
    auto record = std::make_shared<EOGenericRecord>(m_entity);
    if (editingContext)
        record->m_context = editingContext->m_handle;
    return record;
}

// ---------------------------------------------------------------------------------------------
// Reading rows into records

struct EOEditingContext::RowReader {
    EOEditingContext *ec;
    const EOEntity *entity;
    QList<EOAttribute *> attributes;
    int offset = 0; // first column of the entity's attributes
    bool intKey = false;
    int keyColumn = -1;
    QList<int> keyIndexes;
    bool refresh = false;
    quint64 stamp = 0;
    std::shared_ptr<detail::FetchGroup> group;
    Store *store = nullptr;

    RowReader(EOEditingContext *c, const EOEntity *e, int columnOffset, bool refreshes, quint64 fetchStamp)
        : ec(c), entity(e), attributes(e->attributes()), offset(columnOffset), intKey(hasIntegerKey(e)), refresh(refreshes),
          stamp(fetchStamp), group(std::make_shared<detail::FetchGroup>()), store(&c->m_stores[e])
    {
        for (const EOAttribute *a : e->primaryKeyAttributes())
            keyIndexes.append(a->index());
        if (intKey)
            keyColumn = offset + keyIndexes.first();
    }

    void readValues(const EOAdaptorRow &q, EOGenericRecord &r) const
    {
        for (qsizetype i = 0; i < attributes.size(); ++i)
            r.m_values[size_t(i)] = q.valueForAttribute(int(offset + i), *attributes[i]);
    }

    // The record of the row; `fresh` says whether it is new to this fetch. Null for a row
    // whose record is pending deletion.
    EOGenericRecordPtr read(const EOAdaptorRow &q, bool &fresh)
    {
        fresh = true;
        EOGenericRecordPtr r;
        if (keyIndexes.isEmpty()) {
            r = std::make_shared<EOGenericRecord>(entity);
            readValues(q, *r);
            r->m_state = EOGenericRecord::State::Registered;
            r->m_context = ec->m_handle;
        } else {
            QString text;
            qint64 n = 0;
            if (intKey) {
                if (!q.integerValue(keyColumn, n))
                    return {};
                r = store->byInt.value(n);
            } else {
                QVariantList keys;
                for (int i : keyIndexes)
                    keys.append(q.valueForAttribute(offset + i, *attributes[i]));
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
                r = std::make_shared<EOGenericRecord>(entity);
                readValues(q, *r);
                r->m_state = EOGenericRecord::State::Registered;
                r->m_context = ec->m_handle;
                if (intKey)
                    store->byInt.insert(n, r);
                else
                    store->byText.insert(text, r);
            }
        }
        r->m_fetchStamp = stamp;
        r->m_group = group;
        group->members.push_back(r);
        return r;
    }

    void refreshRecord(const EOAdaptorRow &q, EOGenericRecord &r)
    {
        std::vector<QVariant> old = std::move(r.m_values);
        r.m_values.assign(size_t(attributes.size()), QVariant());
        readValues(q, r);
        for (const EORelationship *rel : entity->relationships())
            for (const EOJoin &j : rel->joins())
                if (!sameValue(old[size_t(j.sourceAttribute->index())], r.m_values[size_t(j.sourceAttribute->index())]))
                    r.m_resolved[size_t(rel->index())] = false;
        if (r.m_updated) {
            r.m_updated = false;
            r.m_snapshot.clear();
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
        keys.append(r->m_values[size_t(a->index())]);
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
        keys.append(r->m_snapshot.empty() ? r->m_values[size_t(a->index())] : r->m_snapshot[size_t(a->index())]);
    Store &s = m_stores[e];
    if (hasIntegerKey(e))
        s.byInt.remove(keys[0].toLongLong());
    else
        s.byText.remove(textKey(keys.constData(), keys.size()));
}

EOArray EOEditingContext::objectsWithFetchSpecification(const EOFetchSpecification &fetchSpec)
{
    const EOEntity *entity = entityNamed(fetchSpec.entityName());
    if (!entity)
        fail(QStringLiteral("Entité inconnue : %1").arg(fetchSpec.entityName()));
    EODatabaseContext *dbc = databaseContextForEntity(entity);
    EOAdaptorChannel *channel = dbc->availableChannel()->adaptorChannel();
    QStringList columns;
    for (const EOAttribute *a : entity->attributes())
        columns << QStringLiteral("t0.") + a->columnName();
    // With a primary key the rows are distinct already (joins are to-one); records that
    // come twice are dropped by identity instead of asking the database to sort them out.
    const bool sqlDistinct = fetchSpec.usesDistinct() && entity->primaryKeyAttributes().isEmpty();
    RowReader reader(this, entity, 0, fetchSpec.refreshesRefetchedObjects(), ++m_fetchStamp);

    // The relationships the condition and the orderings join are read from the same rows:
    // their destinations' columns are selected too, and each destination is registered once
    // (unique per primary key) instead of being read again by a batch query.
    struct Prefetch {
        const EORelationship *relationship;
        int parent;      // index of the parent path's prefetch, -1 for the fetched entity
        int parentOffset; // first column of the parent's attributes
        std::unique_ptr<RowReader> reader;
    };
    std::vector<Prefetch> prefetches;
    EOSQLExpression expression;
    {
        // The condition and the orderings first: the joins they ask for decide the columns.
        auto builder = dbc->adaptor()->selectBuilderForEntity(entity);
        builder->setQualifierAndSortOrderings(fetchSpec.qualifier().get(), fetchSpec.sortOrderings());
        QHash<QString, int> prefetchOfPath;
        QSet<const EOEntity *> entities{entity};
        if (!entity->primaryKeyAttributes().isEmpty()) {
            for (const EOSQLSelectBuilder::Join &j : builder->joins()) {
                const EORelationship *r = j.relationship;
                const EOEntity *dest = r->destinationEntity();
                const qsizetype dot = j.path.lastIndexOf(QLatin1Char('.'));
                const int parent = dot < 0 ? -1 : prefetchOfPath.value(j.path.left(dot), -2);
                // One reader per entity in a fetch, so that a record's fetch stamp is its reader's.
                if (parent == -2 || r->isToMany() || !r->joinsDestinationPrimaryKey() || dest->primaryKeyAttributes().isEmpty()
                    || entities.contains(dest))
                    continue;
                entities.insert(dest);
                const int offset = int(columns.size());
                for (const EOAttribute *a : dest->attributes())
                    columns << j.alias + QLatin1Char('.') + a->columnName();
                const int parentOffset = parent < 0 ? 0 : prefetches[size_t(parent)].reader->offset;
                prefetches.push_back({r, parent, parentOffset,
                                      std::make_unique<RowReader>(this, dest, offset, false, ++m_fetchStamp)});
                prefetchOfPath.insert(j.path, int(prefetches.size() - 1));
            }
        }
        expression = builder->selectExpression(columns, sqlDistinct, fetchSpec.fetchLimit());
    }

    EOArray result;
    std::vector<EOGenericRecord *> rowRecords(prefetches.size());
    channel->selectRows(expression, [&](const EOAdaptorRow &q) {
        bool fresh = true;
        EOGenericRecordPtr r = reader.read(q, fresh);
        if (!r || !fresh)
            return;
        result.append(r);
        for (size_t p = 0; p < prefetches.size(); ++p) {
            Prefetch &pf = prefetches[p];
            rowRecords[p] = nullptr;
            // A destination met earlier in this fetch has its own links set already.
            EOGenericRecord *parent = pf.parent < 0 ? r.get() : rowRecords[size_t(pf.parent)];
            if (!parent)
                continue;
            // Linked only when the record's key values in memory are those of the row (a record
            // kept with changes of its own resolves the relationship later, by its own values).
            bool matches = true;
            for (const EOJoin &j : pf.relationship->joins()) {
                const int column = pf.parentOffset + j.sourceAttribute->index();
                const QVariant &mine = parent->m_values[size_t(j.sourceAttribute->index())];
                if (!sameValue(mine, q.valueForAttribute(column, *j.sourceAttribute))) {
                    matches = false;
                    break;
                }
            }
            bool nullKey = false;
            for (const EOAttribute *a : pf.relationship->destinationEntity()->primaryKeyAttributes())
                nullKey = nullKey || q.isNull(pf.reader->offset + a->index());
            bool destFresh = false;
            EOGenericRecordPtr d = nullKey ? EOGenericRecordPtr() : pf.reader->read(q, destFresh);
            if (d && destFresh)
                rowRecords[p] = d.get();
            if (!matches)
                continue;
            if (d && d->m_state == EOGenericRecord::State::Deleted)
                d.reset();
            const size_t ri = size_t(pf.relationship->index());
            parent->m_destinations[ri] = std::move(d);
            parent->m_resolved[ri] = true;
        }
    });
    return result;
}

void EOEditingContext::resolveRelationship(const EOGenericRecord *record, const EORelationship *rel)
{
    const EOEntity *dest = rel->destinationEntity();
    const size_t ri = size_t(rel->index());
    // The records of the same fetch that have not read this relationship yet.
    std::vector<EOGenericRecord *> members;
    std::vector<EOGenericRecordPtr> keepAlive;
    if (record->m_group) {
        for (const auto &w : record->m_group->members)
            if (auto m = w.lock())
                if (m->m_group == record->m_group && !m->m_resolved[ri] && m->entity() == record->entity()) {
                    members.push_back(m.get());
                    keepAlive.push_back(std::move(m));
                }
    }
    if (members.empty())
        members.push_back(const_cast<EOGenericRecord *>(record));

    const qsizetype nj = rel->joins().size();
    auto keyOf = [&](const EOGenericRecord *m, QVariantList &values) {
        values.clear();
        for (const EOJoin &j : rel->joins()) {
            const QVariant &v = m->m_values[size_t(j.sourceAttribute->index())];
            if (isNil(v))
                return false;
            values.append(v);
        }
        return true;
    };

    // Keys still to be read from the database.
    QList<QVariantList> missing;
    QSet<QString> missingSeen;
    QVariantList values;
    const bool byPrimaryKey = rel->joinsDestinationPrimaryKey();
    for (EOGenericRecord *m : members) {
        if (!keyOf(m, values))
            continue;
        if (byPrimaryKey && registeredRecord(dest, values.constData()))
            continue;
        const QString t = textKey(values.constData(), values.size());
        if (!missingSeen.contains(t)) {
            missingSeen.insert(t);
            missing.append(values);
        }
    }

    QHash<QString, EOGenericRecordPtr> found; // by joined values, for joins off the primary key
    auto group = std::make_shared<detail::FetchGroup>();
    if (!missing.isEmpty()) {
        EODatabaseContext *dbc = databaseContextForEntity(dest);
        EOAdaptorChannel *channel = dbc->availableChannel()->adaptorChannel();
        RowReader reader(this, dest, 0, false, ++m_fetchStamp);
        reader.group = group;
        for (qsizetype start = 0; start < missing.size(); start += kChunk) {
            const qsizetype n = std::min(kChunk, missing.size() - start);
            const qsizetype padded = paddedSize(n);
            auto builder = dbc->adaptor()->selectBuilderForEntity(dest);
            QStringList columns;
            for (const EOAttribute *a : dest->attributes())
                columns << QStringLiteral("t0.") + a->columnName();
            QString where;
            QVariantList bindings;
            if (nj == 1) {
                QStringList marks;
                for (qsizetype i = 0; i < padded; ++i) {
                    marks << QStringLiteral("?");
                    bindings << sqlBindValue(missing[start + std::min(i, n - 1)][0]);
                }
                where = QStringLiteral("t0.") + rel->joins().first().destinationAttribute->columnName() + QLatin1String(" IN (")
                    + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            } else {
                QStringList ors;
                for (qsizetype i = 0; i < padded; ++i) {
                    QStringList ands;
                    for (qsizetype k = 0; k < nj; ++k) {
                        ands << QStringLiteral("t0.") + rel->joins()[k].destinationAttribute->columnName() + QLatin1String(" = ?");
                        bindings << sqlBindValue(missing[start + std::min(i, n - 1)][k]);
                    }
                    ors << QLatin1Char('(') + ands.join(QLatin1String(" AND ")) + QLatin1Char(')');
                }
                where = ors.join(QLatin1String(" OR "));
            }
            const EOSQLExpression expr(QLatin1String("SELECT ") + columns.join(QLatin1String(", ")) + QLatin1String(" FROM ")
                                           + builder->fromClause() + QLatin1String(" WHERE ") + where,
                                       bindings);
            channel->selectRows(expr, [&](const EOAdaptorRow &q) {
                bool fresh = true;
                EOGenericRecordPtr d = reader.read(q, fresh);
                if (!d || byPrimaryKey)
                    return;
                QVariantList joined;
                for (const EOJoin &j : rel->joins())
                    joined.append(d->m_values[size_t(j.destinationAttribute->index())]);
                const QString t = textKey(joined.constData(), joined.size());
                if (!found.contains(t))
                    found.insert(t, d);
            });
        }
    }

    for (EOGenericRecord *m : members) {
        EOGenericRecordPtr d;
        if (keyOf(m, values))
            d = byPrimaryKey ? registeredRecord(dest, values.constData()) : found.value(textKey(values.constData(), values.size()));
        if (d && d->m_state == EOGenericRecord::State::Deleted)
            d.reset();
        if (d && d->m_group != group) {
            // Destinations form one batch for the relationships read through them next.
            d->m_group = group;
            group->members.push_back(d);
        }
        m->m_destinations[ri] = d;
        m->m_resolved[ri] = true;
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

void EOEditingContext::recordWillChange(EOGenericRecord *r)
{
    if (r->m_state != EOGenericRecord::State::Registered || r->m_updated)
        return;
    r->m_snapshot = r->m_values;
    r->m_updated = true;
    m_updated.append(r->shared_from_this());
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
    r->m_context = m_handle;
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

namespace {

// Optimistic locking: the columns marked for it must still hold the values the record was read
// with ("IS NOT DISTINCT FROM": a null matches a null), or the UPDATE/DELETE touches no row.
bool hasLocking(const EOEntity *e)
{
    for (const EOAttribute *a : e->attributes())
        if (a->isUsedForLocking())
            return true;
    return false;
}

QString lockingCondition(const EOEntity *e, const std::vector<QVariant> &read, QVariantList &bindings)
{
    QString condition;
    for (const EOAttribute *a : e->attributes()) {
        if (!a->isUsedForLocking() || e->primaryKeyAttributes().contains(a))
            continue;
        condition += QLatin1String(" AND ") + a->columnName() + QLatin1String(" IS NOT DISTINCT FROM ?");
        bindings << sqlBindValue(read[size_t(a->index())]);
    }
    return condition;
}

// The row changed or vanished since the record was read: the save stops, nothing is written.
foundation::Exception changedElsewhere(const EOEntity *e, const std::vector<QVariant> &read)
{
    QStringList key;
    for (const EOAttribute *a : e->primaryKeyAttributes())
        key << foundation::description(read[size_t(a->index())]);
    return foundation::Exception(
        foundation::kDatabaseException,
        QStringLiteral("L'enregistrement %1 n° %2 a été modifié par un autre poste depuis son affichage (ou supprimé) : "
                       "rien n'a été enregistré.")
            .arg(e->externalName(), key.join(QLatin1Char('/'))));
}

} // namespace

void EOEditingContext::saveChanges()
{
    if (!hasChanges())
        return;
    // One transaction per database touched (a savepoint when the caller has one open).
    QList<EODatabaseContext *> contexts;
    auto contextOf = [&](const EOGenericRecordPtr &r) {
        EODatabaseContext *c = databaseContextForEntity(r->entity());
        if (!contexts.contains(c))
            contexts.append(c);
        return c;
    };
    auto checkWritable = [](const EOEntity *e) {
        if (e->isReadOnly())
            throw foundation::Exception(foundation::kDatabaseException, QStringLiteral("L'entité %1 est en lecture seule").arg(e->name()));
        if (e->primaryKeyAttributes().isEmpty())
            throw foundation::Exception(foundation::kDatabaseException, QStringLiteral("L'entité %1 n'a pas de clé primaire").arg(e->name()));
    };
    const QList<EOGenericRecordPtr> inserted = m_inserted, deleted = m_deleted;
    QList<EOGenericRecordPtr> updated;
    for (const auto &r : m_updated)
        if (r->m_state == EOGenericRecord::State::Registered)
            updated.append(r);
    for (const auto &r : inserted + updated + deleted) {
        checkWritable(r->entity());
        contextOf(r);
    }

    QList<bool> own;
    QList<EODatabaseContext *> begun;
    QList<QPair<EOGenericRecordPtr, QVariant>> generatedKeys;
    try {
        for (EODatabaseContext *c : contexts) {
            EOAdaptorContext *ac = c->adaptorContext();
            const bool mine = !ac->hasOpenTransaction();
            if (mine)
                ac->beginTransaction();
            else
                ac->adaptorChannel()->executeUpdate(EOSQLExpression(QStringLiteral("SAVEPOINT eo_save")));
            own.append(mine);
            begun.append(c);
        }
        auto whereKey = [](const EOEntity *e, const std::vector<QVariant> &keyValues, QVariantList &bindings) {
            QStringList terms;
            for (const EOAttribute *a : e->primaryKeyAttributes()) {
                terms << a->columnName() + QLatin1String(" = ?");
                bindings << sqlBindValue(keyValues[size_t(a->index())]);
            }
            return terms.join(QLatin1String(" AND "));
        };
        for (const auto &r : inserted) {
            const EOEntity *e = r->entity();
            QStringList cols, marks;
            QVariantList bindings;
            const bool generate = hasIntegerKey(e) && isNil(r->m_values[size_t(e->primaryKeyAttributes().first()->index())]);
            for (const EOAttribute *a : e->attributes()) {
                if (generate && a == e->primaryKeyAttributes().first())
                    continue;
                cols << a->columnName();
                marks << QStringLiteral("?");
                bindings << sqlBindValue(r->m_values[size_t(a->index())]);
            }
            EOAdaptorChannel *ch = contextOf(r)->availableChannel()->adaptorChannel();
            ch->executeUpdate(EOSQLExpression(QLatin1String("INSERT INTO ") + e->externalName() + QLatin1String(" (") + cols.join(QLatin1String(", "))
                                                  + QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) + QLatin1Char(')'),
                                              bindings));
            if (generate)
                generatedKeys.append({r, ch->lastInsertId()});
        }
        for (const auto &r : updated) {
            const EOEntity *e = r->entity();
            QStringList sets;
            QVariantList bindings;
            for (const EOAttribute *a : e->attributes())
                if (!sameValue(r->m_values[size_t(a->index())], r->m_snapshot[size_t(a->index())])) {
                    sets << a->columnName() + QLatin1String(" = ?");
                    bindings << sqlBindValue(r->m_values[size_t(a->index())]);
                }
            if (sets.isEmpty())
                continue;
            QString where = whereKey(e, r->m_snapshot, bindings);
            where += lockingCondition(e, r->m_snapshot, bindings);
            const qlonglong n = contextOf(r)->availableChannel()->adaptorChannel()->executeUpdate(EOSQLExpression(
                QLatin1String("UPDATE ") + e->externalName() + QLatin1String(" SET ") + sets.join(QLatin1String(", ")) + QLatin1String(" WHERE ") + where,
                bindings));
            if (n != 1 && hasLocking(e))
                throw changedElsewhere(e, r->m_snapshot);
            if (n != 1)
                throw foundation::Exception(foundation::kDatabaseException,
                                            QStringLiteral("Enregistrement de %1 introuvable pour la mise à jour").arg(e->name()));
        }
        for (qsizetype i = deleted.size() - 1; i >= 0; --i) {
            const auto &r = deleted[i];
            const EOEntity *e = r->entity();
            QVariantList bindings;
            const std::vector<QVariant> &read = r->m_snapshot.empty() ? r->m_values : r->m_snapshot;
            QString where = whereKey(e, read, bindings);
            where += lockingCondition(e, read, bindings);
            const qlonglong n = contextOf(r)->availableChannel()->adaptorChannel()->executeUpdate(
                EOSQLExpression(QLatin1String("DELETE FROM ") + e->externalName() + QLatin1String(" WHERE ") + where, bindings));
            if (n != 1 && hasLocking(e))
                throw changedElsewhere(e, read);
            if (n != 1)
                throw foundation::Exception(foundation::kDatabaseException,
                                            QStringLiteral("Enregistrement de %1 introuvable pour la suppression").arg(e->name()));
        }
        for (qsizetype i = 0; i < begun.size(); ++i) {
            EOAdaptorContext *ac = begun[i]->adaptorContext();
            if (own[i])
                ac->commitTransaction();
            else
                ac->adaptorChannel()->executeUpdate(EOSQLExpression(QStringLiteral("RELEASE SAVEPOINT eo_save")));
        }
    } catch (...) {
        for (qsizetype i = 0; i < begun.size(); ++i) {
            EOAdaptorContext *ac = begun[i]->adaptorContext();
            try {
                if (own[i]) {
                    ac->rollbackTransaction();
                } else {
                    ac->adaptorChannel()->executeUpdate(EOSQLExpression(QStringLiteral("ROLLBACK TO SAVEPOINT eo_save")));
                    ac->adaptorChannel()->executeUpdate(EOSQLExpression(QStringLiteral("RELEASE SAVEPOINT eo_save")));
                }
            } catch (const std::exception &) {
                // The first failure is the one reported.
            }
        }
        throw;
    }

    // Saved: the in-memory state follows the database.
    for (const auto &[r, key] : generatedKeys) {
        const EOAttribute *pk = r->entity()->primaryKeyAttributes().first();
        r->m_values[size_t(pk->index())] = valueForAttribute(*pk, key);
    }
    for (const auto &r : inserted) {
        r->m_state = EOGenericRecord::State::Registered;
        registerRecord(r);
    }
    for (const auto &r : updated) {
        // A changed primary key moves the record in the registry.
        unregisterRecord(r.get());
        r->m_snapshot.clear();
        r->m_updated = false;
        registerRecord(r);
    }
    for (const auto &r : deleted) {
        unregisterRecord(r.get());
        r->m_state = EOGenericRecord::State::Free;
        r->m_snapshot.clear();
        r->m_updated = false;
        r->m_context.reset();
    }
    for (const auto &r : m_updated)
        if (r->m_state != EOGenericRecord::State::Registered) {
            r->m_snapshot.clear();
            r->m_updated = false;
        }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

void EOEditingContext::revert()
{
    for (const auto &r : m_updated) {
        if (!r->m_snapshot.empty())
            r->m_values = r->m_snapshot;
        r->m_snapshot.clear();
        r->m_updated = false;
        std::fill(r->m_resolved.begin(), r->m_resolved.end(), false);
    }
    for (const auto &r : m_inserted)
        r->m_state = EOGenericRecord::State::Free;
    for (const auto &r : m_deleted)
        r->m_state = EOGenericRecord::State::Registered;
    if (!m_deleted.isEmpty()) {
        // Relationships read while their destination was pending deletion found nothing:
        // they are read again now that it is back.
        auto unresolveEmpty = [](EOGenericRecord &r) {
            for (qsizetype i = 0; i < r.m_resolved.size(); ++i)
                if (r.m_resolved[i] && !r.m_destinations[i])
                    r.m_resolved[i] = false;
        };
        for (const Store &store : std::as_const(m_stores)) {
            for (const auto &r : store.byInt)
                unresolveEmpty(*r);
            for (const auto &r : store.byText)
                unresolveEmpty(*r);
        }
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

} // namespace eo

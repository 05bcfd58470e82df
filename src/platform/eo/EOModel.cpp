/*
 * Builds the in-memory model from a JSON model file and answers name lookups on it. modelWithFile
 * or modelWithJSON parses the root and adds each entity: its attributes with their value layout,
 * then its primary key, then its relationships with source attributes bound at once. It then adds
 * each stored procedure and binds relationship destinations found inside the model, and addModel
 * binds the rest against the group, failing on any left over. Each entity keeps one name-to-index
 * table shared by attributes and relationships, which keyPath uses to resolve dotted paths and
 * cache them, along with per-alias column lists. Every loading error raises foundation::Exception
 * through fail, and a model's destructor asks other code to drop what it keeps for that model.
 */
#include "platform/eo/EOModel.h"

#include "platform/foundation/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <iterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eo {

namespace detail {
// Drops the database context kept for a model that goes away (EODatabaseContext.cpp).
void forgetDatabaseContextsOfModel(const EOModel *model);
// Drops the class descriptions of its entities (EOEditingContext.cpp).
void forgetClassDescriptionsOfModel(const EOModel *model);
} // namespace detail

namespace {

// Marked noreturn so callers need no value or branch after a failed check; every loading error
// goes through here as an invalid-argument exception.
[[noreturn]] void fail(const QString &reason)
{
    throw foundation::Exception(foundation::kInvalidArgumentException, reason);
}

// Fails when the key is missing, is not a string, or holds an empty string; `where` names the
// enclosing object in the message. An array element that is not an object reaches here as an empty
// object, so it fails on its first required key.
QString requiredString(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() || v.toString().isEmpty())
        fail(QStringLiteral("Modèle invalide : %1 sans \"%2\"").arg(where, QLatin1String(key)));
    return v.toString();
}

// An absent or null member counts as an empty list, so sections such as relationships or
// storedProcedures may be left out; any other non-array value fails.
QJsonArray arrayMember(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        fail(QStringLiteral("Modèle invalide : \"%1\" de %2 n'est pas une liste").arg(QLatin1String(key), where));
    return v.toArray();
}

// Strips only the top-level "comment" key, so model files can annotate these dictionaries without
// the note reaching callers.
QVariantMap withoutComments(QVariantMap map)
{
    map.remove(QStringLiteral("comment"));
    return map;
}

// NSNumber is Double only for valueType "d" or "f"; an empty or other type gives Integer.
// NSDecimalNumber is Double when it has decimals: scale 2 gives Double, scale 0 gives Integer.
// Unknown classes give Other.
EOAttribute::Kind kindOf(const QString &valueClassName, const QString &valueType, int scale)
{
    if (valueClassName == QLatin1String("NSString"))
        return EOAttribute::Kind::String;
    if (valueClassName == QLatin1String("NSNumber"))
        return (valueType == QLatin1String("d") || valueType == QLatin1String("f")) ? EOAttribute::Kind::Double
                                                                                    : EOAttribute::Kind::Integer;
    if (valueClassName == QLatin1String("NSDecimalNumber"))
        return scale > 0 ? EOAttribute::Kind::Double : EOAttribute::Kind::Integer;
    if (valueClassName == QLatin1String("NSCalendarDate") || valueClassName == QLatin1String("NSDate"))
        return EOAttribute::Kind::Date;
    return EOAttribute::Kind::Other;
}

} // namespace

EOAttribute *EOEntity::attributeNamed(const QString &name) const
{
    // Shares one hash lookup with relationships; a negative answer, whether a relationship or
    // kNoKey, gives null.
    const int i = keyIndex(name);
    return i >= 0 ? m_attributeList[i] : nullptr;
}

EORelationship *EOEntity::relationshipNamed(const QString &name) const
{
    const int i = keyIndex(name);
    // Relationships are stored as -(index + 1), so -3 maps back to index 2; kNoKey is excluded
    // first because negating INT_MIN would overflow.
    return (i < 0 && i != kNoKey) ? m_relationshipList[-i - 1] : nullptr;
}

const EOEntity::KeyPath &EOEntity::keyPath(const QString &path) const
{
    // Callers read the same few paths in turn: the one after the last found is tried first.
    const auto holds = [&](const RecentKeyPath &r) {
        // Matches by storage pointer and length, not by text: an equal string held elsewhere
        // misses here and falls through to the hash. Slots never filled have no resolved pointer
        // and never match.
        return r.resolved && r.path.constData() == path.constData() && r.path.size() == path.size();
    };
    const unsigned kRecent = unsigned(std::size(m_recentKeyPaths));
    // Trying the slot after the last hit first lets a caller that cycles through the same paths in
    // the same order hit on the first try.
    if (const unsigned next = (m_lastRecentKeyPath + 1) % kRecent; holds(m_recentKeyPaths[next])) {
        m_lastRecentKeyPath = next;
        return *m_recentKeyPaths[next].resolved;
    }
    for (unsigned i = 0; i < kRecent; ++i)
        if (holds(m_recentKeyPaths[i])) {
            m_lastRecentKeyPath = i;
            return *m_recentKeyPaths[i].resolved;
        }
    // Fills the 16 slots round-robin, overwriting the oldest. The pointer into the shared_ptr's
    // KeyPath stays valid when the hash grows, since rehashing moves the shared_ptr, not the
    // object.
    auto remember = [&](const KeyPath &resolved) -> const KeyPath & {
        m_lastRecentKeyPath = m_nextRecentKeyPath++ % unsigned(std::size(m_recentKeyPaths));
        RecentKeyPath &slot = m_recentKeyPaths[m_lastRecentKeyPath];
        slot.path = path;
        slot.resolved = &resolved;
        return resolved;
    };
    if (auto it = m_keyPaths.constFind(path); it != m_keyPaths.cend())
        return remember(**it);
    auto resolved = std::make_shared<KeyPath>();
    const EOEntity *e = this;
    bool unresolvedDestination = false;
    qsizetype from = 0;
    // Walks each component before a dot. For "customer.address.city", customer and address must
    // each be a relationship with a bound destination; they become hops and e moves to each
    // destination, then city is looked up in the last entity as lastKey.
    for (qsizetype dot = path.indexOf(QLatin1Char('.')); dot >= 0; dot = path.indexOf(QLatin1Char('.'), from)) {
        const int k = e->keyIndex(path.mid(from, dot - from));
        // An attribute, an unknown name, or a relationship whose destination is not bound yet
        // stops the walk and marks the path broken.
        if (k >= 0 || k == kNoKey || !e->relationships()[-k - 1]->destinationEntity()) {
            // A destination not resolved yet (its model still to come) is not remembered.
            unresolvedDestination = k < 0 && k != kNoKey;
            resolved->broken = true;
            break;
        }
        const EORelationship *r = e->relationships()[-k - 1];
        resolved->hops.push_back(r);
        e = r->destinationEntity();
        from = dot + 1;
    }
    if (!resolved->broken)
        resolved->lastKey = e->keyIndex(path.mid(from));
    // Hands back a shared broken result without storing it, so the same path is resolved afresh
    // once the destination is bound; the partial result is dropped.
    if (unresolvedDestination) {
        static const KeyPath kBroken{{}, kNoKey, true};
        return kBroken;
    }
    // Other broken paths are stored like resolved ones and answered from the hash next time.
    return remember(**m_keyPaths.insert(path, std::move(resolved)));
}

const QString &EOEntity::qualifiedColumnList(const QString &alias, bool withoutKey) const
{
    // Keeps two caches, one per withoutKey flag, each keyed by alias. With alias "t0" and columns
    // ID and NAME, where ID is the key, the result is "t0.ID, t0.NAME", or just "t0.NAME" without
    // the key.
    QHash<QString, QString> &lists = withoutKey ? m_qualifiedColumnListsWithoutKey : m_qualifiedColumnLists;
    auto it = lists.find(alias);
    if (it == lists.end()) {
        QStringList columns;
        for (const EOAttribute *a : m_attributeList)
            if (!withoutKey || !m_primaryKey.contains(a))
                columns << alias + QLatin1Char('.') + a->columnName();
        it = lists.insert(alias, columns.join(QLatin1String(", ")));
    }
    return *it;
}

std::unique_ptr<EOModel> EOModel::modelWithFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Impossible de lire le modèle %1 : %2").arg(path, file.errorString()));
    // The file's complete base name, e.g. "Shop" for Shop.json, is used only when the JSON names
    // no model; the path is recorded once parsing has succeeded.
    auto model = modelWithJSON(file.readAll(), QFileInfo(path).completeBaseName());
    model->m_path = path;
    return model;
}

std::unique_ptr<EOModel> EOModel::modelWithJSON(const QByteArray &json, const QString &name)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The message carries the parser's offset into the text.
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("Modèle %1 illisible : %2 (position %3)").arg(name, error.errorString()).arg(error.offset));
    if (!doc.isObject())
        fail(QStringLiteral("Modèle %1 invalide : le document n'est pas un objet").arg(name));
    const QJsonObject root = doc.object();

    std::unique_ptr<EOModel> model(new EOModel);
    // A name in the JSON wins over `name`, and an empty result from either fails; the adaptor
    // defaults to SQLite.
    model->m_name = root.value(QLatin1String("name")).toString(name);
    if (model->m_name.isEmpty())
        fail(QStringLiteral("Modèle invalide : aucun nom"));
    model->m_adaptorName = root.value(QLatin1String("adaptorName")).toString(QStringLiteral("SQLite"));
    model->m_connectionDictionary = withoutComments(
        root.value(QLatin1String("connectionDictionary")).toObject().toVariantMap());
    model->m_userInfo = withoutComments(root.value(QLatin1String("userInfo")).toObject().toVariantMap());

    // All entities are added before any destination is bound, so a relationship may point to an
    // entity listed later in the file.
    for (const QJsonValue &ev : arrayMember(root, "entities", QStringLiteral("le modèle %1").arg(model->m_name)))
        model->addEntityWithJSON(ev.toObject());
    for (const QJsonValue &pv :
         arrayMember(root, "storedProcedures", QStringLiteral("le modèle %1").arg(model->m_name)))
        model->addStoredProcedureWithJSON(pv.toObject());
    // Without a group, destinations outside this model stay unbound instead of failing; addModel
    // binds them later.
    model->resolveRelationships(nullptr);
    return model;
}

void EOModel::addEntityWithJSON(const QJsonObject &json)
{
    // The entity joins the model only after all its parts have loaded; a failure before that frees
    // it through the unique_ptr.
    auto entity = std::make_unique<EOEntity>();
    entity->m_model = this;
    entity->m_name = requiredString(json, "name", QStringLiteral("une entité du modèle %1").arg(m_name));
    const QString where = QStringLiteral("l'entité %1").arg(entity->m_name);
    if (entityNamed(entity->m_name))
        fail(QStringLiteral("Modèle invalide : entité %1 en double").arg(entity->m_name));
    entity->m_externalName = requiredString(json, "externalName", where);
    entity->m_className = json.value(QLatin1String("className")).toString();
    entity->m_readOnly = json.value(QLatin1String("readOnly")).toBool(false);
    entity->m_userInfo = withoutComments(json.value(QLatin1String("userInfo")).toObject().toVariantMap());

    // Attributes come first because primary key names and join sources are looked up among them,
    // and relationship names are checked against them.
    addAttributesWithJSON(*entity, json, where);
    if (entity->m_attributes.empty())
        fail(QStringLiteral("Modèle invalide : %1 n'a aucun attribut").arg(where));
    // Primary key order follows the file, and joinsDestinationPrimaryKey compares against it in
    // order.
    for (const QJsonValue &pk : arrayMember(json, "primaryKeyAttributes", where)) {
        EOAttribute *a = entity->attributeNamed(pk.toString());
        if (!a)
            fail(QStringLiteral("Modèle invalide : clé primaire %1 inconnue dans %2").arg(pk.toString(), where));
        entity->m_primaryKey.append(a);
    }
    addRelationshipsWithJSON(*entity, json, where);
    m_entityList.append(entity.get());
    m_entities.push_back(std::move(entity));
}

void EOModel::addAttributesWithJSON(EOEntity &entity, const QJsonObject &json, const QString &where)
{
    // Defaults when a member is absent: value class NSString, width, precision and scale 0,
    // nullable, not used for locking.
    for (const QJsonValue &av : arrayMember(json, "attributes", where)) {
        const QJsonObject ao = av.toObject();
        auto a = std::make_unique<EOAttribute>();
        a->m_name = requiredString(ao, "name", QStringLiteral("un attribut de %1").arg(where));
        if (entity.attributeNamed(a->m_name))
            fail(QStringLiteral("Modèle invalide : attribut %1 en double dans %2").arg(a->m_name, where));
        a->m_columnName = requiredString(ao, "columnName", QStringLiteral("l'attribut %1 de %2").arg(a->m_name, where));
        a->m_valueClassName = ao.value(QLatin1String("valueClassName")).toString(QStringLiteral("NSString"));
        a->m_valueType = ao.value(QLatin1String("valueType")).toString();
        a->m_width = ao.value(QLatin1String("width")).toInt(0);
        a->m_precision = ao.value(QLatin1String("precision")).toInt(0);
        a->m_scale = ao.value(QLatin1String("scale")).toInt(0);
        a->m_allowsNull = ao.value(QLatin1String("allowsNull")).toBool(true);
        a->m_usedForLocking = ao.value(QLatin1String("usedForLocking")).toBool(false);
        a->m_kind = kindOf(a->m_valueClassName, a->m_valueType, a->m_scale);
        a->m_entity = &entity;
        // The index is the attribute's position; keyIndex answers it and valueLayout.offsets is
        // indexed by it.
        a->m_index = int(entity.m_attributes.size());
        entity.m_keyIndex.insert(a->m_name, a->m_index);
        entity.m_attributeList.append(a.get());
        entity.m_attributes.push_back(std::move(a));
    }
    // The block starts with the counts of values and relationships (two 16-bit numbers) and the
    // tags, so that a record can release its values without its entity.
    entity.m_qualifiedColumnLists.clear();
    entity.m_qualifiedColumnListsWithoutKey.clear();
    EOEntity::ValueLayout &layout = entity.m_valueLayout;
    // The layout is rebuilt from the full attribute list, giving one offset and one tag per
    // attribute in attribute order.
    layout = {};
    layout.tagsOffset = 4;
    // Values start at the first multiple of 8 after the 4-byte header and one tag byte per
    // attribute: with 3 attributes, (4 + 3 + 7) & ~7 = 8; with 10 attributes, (4 + 10 + 7) & ~7 =
    // 16.
    size_t offset = (layout.tagsOffset + size_t(entity.m_attributeList.size()) + 7) & ~size_t(7);
    for (const EOAttribute *attribute : entity.m_attributeList) {
        const bool text = attribute->kind() == EOAttribute::Kind::String;
        layout.offsets.push_back(quint32(offset));
        layout.initialTags.push_back(std::byte(text ? 0x80 : 0));
        // With a String then an Integer starting at 8, the Integer lands at 8 + sizeof(QString).
        offset += text ? sizeof(QString) : 8;
    }
    layout.size = offset;
}

void EOModel::addRelationshipsWithJSON(EOEntity &entity, const QJsonObject &json, const QString &where)
{
    for (const QJsonValue &rv : arrayMember(json, "relationships", where)) {
        const QJsonObject ro = rv.toObject();
        auto r = std::make_unique<EORelationship>();
        r->m_name = requiredString(ro, "name", QStringLiteral("une relation de %1").arg(where));
        const QString rWhere = QStringLiteral("la relation %1 de %2").arg(r->m_name, where);
        // Attributes and relationships share keyIndex, so a relationship may reuse neither kind of
        // name.
        if (entity.relationshipNamed(r->m_name) || entity.attributeNamed(r->m_name))
            fail(QStringLiteral("Modèle invalide : %1 porte un nom déjà pris").arg(rWhere));
        r->m_destinationName = requiredString(ro, "destination", rWhere);
        r->m_isToMany = ro.value(QLatin1String("isToMany")).toBool(false);
        if (r->m_isToMany)
            fail(QStringLiteral("Modèle invalide : %1 est à plusieurs, non pris en charge").arg(rWhere));
        for (const QJsonValue &jv : arrayMember(ro, "joins", rWhere)) {
            const QJsonObject jo = jv.toObject();
            const QString src = requiredString(jo, "sourceAttribute", rWhere);
            const QString dst = requiredString(jo, "destinationAttribute", rWhere);
            EOAttribute *sa = entity.attributeNamed(src);
            if (!sa)
                fail(QStringLiteral("Modèle invalide : attribut source %1 inconnu dans %2").arg(src, rWhere));
            // Source attributes are bound now. The destination side is kept by name in m_joinNames
            // and bound in resolveRelationships once the destination entity is known.
            r->m_joins.append(EOJoin{sa, nullptr});
            r->m_joinNames.append({src, dst});
        }
        if (r->m_joins.isEmpty())
            fail(QStringLiteral("Modèle invalide : %1 n'a aucune jointure").arg(rWhere));
        r->m_entity = &entity;
        r->m_index = int(entity.m_relationships.size());
        // Stored negative, e.g. the first relationship as -1, so one table answers for both
        // attributes and relationships.
        entity.m_keyIndex.insert(r->m_name, -r->m_index - 1);
        entity.m_relationshipList.append(r.get());
        entity.m_relationships.push_back(std::move(r));
    }
}

void EOModel::addStoredProcedureWithJSON(const QJsonObject &json)
{
    auto p = std::make_unique<EOStoredProcedure>();
    p->m_model = this;
    p->m_name = requiredString(json, "name", QStringLiteral("une procédure du modèle %1").arg(m_name));
    const QString where = QStringLiteral("la procédure %1").arg(p->m_name);
    if (storedProcedureNamed(p->m_name))
        fail(QStringLiteral("Modèle invalide : procédure %1 en double").arg(p->m_name));
    // The external name defaults to the procedure's name. An argument's direction defaults to in,
    // and anything other than in, out or inout fails.
    p->m_externalName = json.value(QLatin1String("externalName")).toString(p->m_name);
    for (const QJsonValue &av : arrayMember(json, "arguments", where)) {
        const QJsonObject ao = av.toObject();
        EOStoredProcedureArgument arg;
        arg.name = requiredString(ao, "name", QStringLiteral("un argument de %1").arg(where));
        const QString dir = ao.value(QLatin1String("direction")).toString(QStringLiteral("in"));
        if (dir == QLatin1String("in"))
            arg.direction = EOStoredProcedureArgument::Direction::In;
        else if (dir == QLatin1String("out"))
            arg.direction = EOStoredProcedureArgument::Direction::Out;
        else if (dir == QLatin1String("inout"))
            arg.direction = EOStoredProcedureArgument::Direction::InOut;
        else
            fail(QStringLiteral("Modèle invalide : direction \"%1\" inconnue pour l'argument %2 de %3")
                     .arg(dir, arg.name, where));
        arg.valueClassName = ao.value(QLatin1String("valueClassName")).toString(QStringLiteral("NSString"));
        arg.width = ao.value(QLatin1String("width")).toInt(0);
        p->m_arguments.append(arg);
    }
    m_procedureList.append(p.get());
    m_procedures.push_back(std::move(p));
}

void EOModel::resolveRelationships(const EOModelGroup *group)
{
    for (EOEntity *entity : m_entityList) {
        for (EORelationship *r : entity->m_relationshipList) {
            // Bound relationships are skipped, so the call from addModel after modelWithJSON only
            // handles those left open.
            if (r->m_destination)
                continue;
            // The model's own entities are searched before the group's.
            EOEntity *dest = entityNamed(r->m_destinationName);
            if (!dest && group)
                dest = group->entityNamed(r->m_destinationName);
            // Without a group a missing destination is left for later; with one, it fails.
            if (!dest) {
                if (group)
                    fail(QStringLiteral("Modèle invalide : la relation %1 de l'entité %2 mène à l'entité inconnue %3")
                             .arg(r->m_name, entity->m_name, r->m_destinationName));
                continue;
            }
            for (int i = 0; i < r->m_joins.size(); ++i) {
                // An unknown destination attribute fails before m_destination is set, leaving the
                // relationship unbound.
                EOAttribute *da = dest->attributeNamed(r->m_joinNames[i].second);
                if (!da)
                    fail(QStringLiteral("Modèle invalide : attribut destination %1 inconnu pour la relation %2 de %3")
                             .arg(r->m_joinNames[i].second, r->m_name, entity->m_name));
                r->m_joins[i].destinationAttribute = da;
            }
            r->m_destination = dest;
            QList<EOAttribute *> joined;
            for (const EOJoin &j : r->m_joins)
                joined.append(j.destinationAttribute);
            // The comparison is ordered: key [id] joined on id gives true, while key [a, b] joined
            // as b, a gives false, as does a destination with no primary key.
            r->m_joinsDestinationPrimaryKey = !dest->primaryKeyAttributes().isEmpty()
                                              && joined == dest->primaryKeyAttributes();
        }
    }
}

EOModel::~EOModel()
{
    // Asks the editing-context and database-context code to drop what they keep for this model,
    // before the members free its entities.
    detail::forgetClassDescriptionsOfModel(this);
    detail::forgetDatabaseContextsOfModel(this);
}

EOEntity *EOModel::entityNamed(const QString &name) const
{
    // Linear search in file order; the load-time checks make names unique within a model.
    for (EOEntity *e : m_entityList)
        if (e->name() == name)
            return e;
    return nullptr;
}

EOStoredProcedure *EOModel::storedProcedureNamed(const QString &name) const
{
    for (EOStoredProcedure *p : m_procedureList)
        if (p->name() == name)
            return p;
    return nullptr;
}

EOModelGroup::~EOModelGroup() = default;

EOModelGroup *EOModelGroup::defaultGroup()
{
    // One process-wide group, built on first call and destroyed at exit.
    static EOModelGroup group;
    return &group;
}

EOModel *EOModelGroup::addModelWithFile(const QString &path) { return addModel(EOModel::modelWithFile(path)); }

EOModel *EOModelGroup::addModel(std::unique_ptr<EOModel> model)
{
    if (!model)
        fail(QStringLiteral("Aucun modèle à ajouter"));
    // The name is checked before binding. Any failure throws before the group takes ownership, so
    // the model is freed and the group's list is unchanged.
    if (modelNamed(model->name()))
        fail(QStringLiteral("Le groupe de modèles contient déjà un modèle nommé %1").arg(model->name()));
    // A destination missing from both this model and the group fails here, so a model must be
    // added after the models its relationships lead to.
    model->resolveRelationships(this);
    model->m_group = this;
    m_models.push_back(std::move(model));
    return m_models.back().get();
}

void EOModelGroup::removeModel(EOModel *model)
{
    // Erasing destroys the model and runs its destructor; a pointer not in the group is ignored.
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if (it->get() == model) {
            m_models.erase(it);
            return;
        }
}

QList<EOModel *> EOModelGroup::models() const
{
    QList<EOModel *> list;
    for (const auto &m : m_models)
        list.append(m.get());
    return list;
}

EOModel *EOModelGroup::modelNamed(const QString &name) const
{
    for (const auto &m : m_models)
        if (m->name() == name)
            return m.get();
    return nullptr;
}

EOEntity *EOModelGroup::entityNamed(const QString &name) const
{
    // The first model, in order of addition, that holds the name wins.
    for (const auto &m : m_models)
        if (EOEntity *e = m->entityNamed(name))
            return e;
    return nullptr;
}

EOStoredProcedure *EOModelGroup::storedProcedureNamed(const QString &name) const
{
    for (const auto &m : m_models)
        if (EOStoredProcedure *p = m->storedProcedureNamed(name))
            return p;
    return nullptr;
}

} // namespace eo

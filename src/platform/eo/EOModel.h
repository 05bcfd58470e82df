#pragma once
// The model: entities mapped to tables or views, their attributes, to-one relationships and
// the stored procedures, loaded from a JSON model file (see MODEL_FORMAT.md).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

class QJsonObject;

namespace eo {

class EOEntity;
class EOModel;
class EOModelGroup;

class EOAttribute {
public:
    // How values read from the database are typed.
    enum class Kind { String, Integer, Double, Date, Other };

    const QString &name() const { return m_name; }
    const QString &columnName() const { return m_columnName; }
    const QString &valueClassName() const { return m_valueClassName; }
    const QString &valueType() const { return m_valueType; }
    int width() const { return m_width; }
    int precision() const { return m_precision; }
    int scale() const { return m_scale; }
    bool allowsNull() const { return m_allowsNull; }
    // A save writes over the record only while this column still holds the value it was
    // read with (optimistic locking): another desk's change in between fails the save.
    bool isUsedForLocking() const { return m_usedForLocking; }
    EOEntity *entity() const { return m_entity; }
    // Position of the attribute in its entity's attribute list.
    int index() const { return m_index; }
    Kind kind() const { return m_kind; }

private:
    friend class EOModel;
    QString m_name, m_columnName, m_valueClassName, m_valueType;
    int m_width = 0, m_precision = 0, m_scale = 0;
    bool m_allowsNull = true;
    bool m_usedForLocking = false;
    EOEntity *m_entity = nullptr;
    int m_index = 0;
    Kind m_kind = Kind::Other;
};

struct EOJoin {
    EOAttribute *sourceAttribute = nullptr;
    EOAttribute *destinationAttribute = nullptr;
};

class EORelationship {
public:
    const QString &name() const { return m_name; }
    EOEntity *entity() const { return m_entity; }
    EOEntity *destinationEntity() const { return m_destination; }
    bool isToMany() const { return m_isToMany; }
    const QList<EOJoin> &joins() const { return m_joins; }
    // Position among the entity's relationships.
    int index() const { return m_index; }
    // True when the joins reach exactly the destination's primary key.
    bool joinsDestinationPrimaryKey() const { return m_joinsDestinationPrimaryKey; }

private:
    friend class EOModel;
    QString m_name, m_destinationName;
    EOEntity *m_entity = nullptr;
    EOEntity *m_destination = nullptr;
    bool m_isToMany = false;
    QList<EOJoin> m_joins;
    int m_index = 0;
    bool m_joinsDestinationPrimaryKey = false;
    QList<QPair<QString, QString>> m_joinNames;
};

class EOEntity {
public:
    const QString &name() const { return m_name; }
    const QString &externalName() const { return m_externalName; }
    const QString &className() const { return m_className; }
    bool isReadOnly() const { return m_readOnly; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    EOModel *model() const { return m_model; }

    const QList<EOAttribute *> &attributes() const { return m_attributeList; }
    EOAttribute *attributeNamed(const QString &name) const;
    const QList<EOAttribute *> &primaryKeyAttributes() const { return m_primaryKey; }
    const QList<EORelationship *> &relationships() const { return m_relationshipList; }
    EORelationship *relationshipNamed(const QString &name) const;
    // Fast lookup for records: an attribute's index (>= 0), a relationship's -(index + 1),
    // or INT_MIN when the key names neither.
    int keyIndex(const QString &key) const { return m_keyIndex.value(key, kNoKey); }
    static constexpr int kNoKey = -0x7fffffff - 1;

    // A key path resolved once per entity: the to-one relationships it crosses, then the last
    // key (as keyIndex answers it). `broken` when a component before the last is not a to-one
    // relationship: such a path answers nothing.
    struct KeyPath {
        std::vector<const EORelationship *> hops;
        int lastKey = kNoKey;
        bool broken = false;
    };
    // Resolved on first use and kept; the reference stays valid for the entity's life.
    const KeyPath &keyPath(const QString &path) const;

    // Where a record keeps each attribute's value in its block: a header, one tag byte per
    // attribute, then the values (a text attribute takes a string's room, any other eight bytes).
    struct ValueLayout {
        std::vector<quint32> offsets;
        // The tags of a record whose values are all NULL (text slots marked by the high bit).
        std::vector<std::byte> initialTags;
        size_t tagsOffset = 0;
        size_t size = 0;
    };
    const ValueLayout &valueLayout() const { return m_valueLayout; }
    // "alias.A, alias.B, ..." for every attribute, in order (made once per alias); without the
    // primary key's columns when asked.
    const QString &qualifiedColumnList(const QString &alias, bool withoutKey = false) const;

private:
    friend class EOModel;
    QHash<QString, int> m_keyIndex;
    mutable QHash<QString, std::shared_ptr<const KeyPath>> m_keyPaths;
    ValueLayout m_valueLayout;
    mutable QHash<QString, QString> m_qualifiedColumnLists, m_qualifiedColumnListsWithoutKey;
    // The last key paths asked for, matched by their text's storage: callers pass the same
    // strings over and over, and a kept copy keeps that storage (so its text) alive.
    struct RecentKeyPath {
        QString path;
        const KeyPath *resolved = nullptr;
    };
    mutable RecentKeyPath m_recentKeyPaths[16];
    mutable unsigned m_nextRecentKeyPath = 0;
    mutable unsigned m_lastRecentKeyPath = 0;
    QString m_name, m_externalName, m_className;
    bool m_readOnly = false;
    QVariantMap m_userInfo;
    EOModel *m_model = nullptr;
    std::vector<std::unique_ptr<EOAttribute>> m_attributes;
    std::vector<std::unique_ptr<EORelationship>> m_relationships;
    QList<EOAttribute *> m_attributeList, m_primaryKey;
    QList<EORelationship *> m_relationshipList;
};

struct EOStoredProcedureArgument {
    enum class Direction { In, Out, InOut };
    QString name;
    Direction direction = Direction::In;
    QString valueClassName;
    int width = 0;
};

class EOStoredProcedure {
public:
    const QString &name() const { return m_name; }
    const QString &externalName() const { return m_externalName; }
    const QList<EOStoredProcedureArgument> &arguments() const { return m_arguments; }
    EOModel *model() const { return m_model; }

private:
    friend class EOModel;
    QString m_name, m_externalName;
    QList<EOStoredProcedureArgument> m_arguments;
    EOModel *m_model = nullptr;
};

class EOModel {
public:
    // Loads a model file; raises foundation::Exception with the reason in French.
    static std::unique_ptr<EOModel> modelWithFile(const QString &path);
    // Builds a model from the JSON text of a model file; `name` when the text names none.
    static std::unique_ptr<EOModel> modelWithJSON(const QByteArray &json, const QString &name);
    ~EOModel();

    const QString &name() const { return m_name; }
    const QString &adaptorName() const { return m_adaptorName; }
    const QString &path() const { return m_path; }
    const QVariantMap &connectionDictionary() const { return m_connectionDictionary; }
    void setConnectionDictionary(const QVariantMap &dictionary) { m_connectionDictionary = dictionary; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }

    const QList<EOEntity *> &entities() const { return m_entityList; }
    EOEntity *entityNamed(const QString &name) const;
    const QList<EOStoredProcedure *> &storedProcedures() const { return m_procedureList; }
    EOStoredProcedure *storedProcedureNamed(const QString &name) const;

    EOModelGroup *modelGroup() const { return m_group; }

private:
    friend class EOModelGroup;
    EOModel() = default;
    void resolveRelationships(const EOModelGroup *group);
    // The steps of loading: each entity with its attributes, primary key and relationships,
    // then each stored procedure.
    void addEntityWithJSON(const QJsonObject &json);
    static void addAttributesWithJSON(EOEntity &entity, const QJsonObject &json, const QString &where);
    static void addRelationshipsWithJSON(EOEntity &entity, const QJsonObject &json, const QString &where);
    void addStoredProcedureWithJSON(const QJsonObject &json);

    QString m_name, m_adaptorName, m_path;
    QVariantMap m_connectionDictionary, m_userInfo;
    std::vector<std::unique_ptr<EOEntity>> m_entities;
    std::vector<std::unique_ptr<EOStoredProcedure>> m_procedures;
    QList<EOEntity *> m_entityList;
    QList<EOStoredProcedure *> m_procedureList;
    EOModelGroup *m_group = nullptr;
};

class EOModelGroup {
public:
    EOModelGroup() = default;
    ~EOModelGroup();
    EOModelGroup(const EOModelGroup &) = delete;
    EOModelGroup &operator=(const EOModelGroup &) = delete;

    static EOModelGroup *defaultGroup();

    // Loads the file and adds its model; raises when it cannot be read or when a model of
    // that name is already in the group.
    EOModel *addModelWithFile(const QString &path);
    EOModel *addModel(std::unique_ptr<EOModel> model);
    void removeModel(EOModel *model);
    QList<EOModel *> models() const;
    EOModel *modelNamed(const QString &name) const;
    // The entity or procedure of that name in any model of the group, or null.
    EOEntity *entityNamed(const QString &name) const;
    EOStoredProcedure *storedProcedureNamed(const QString &name) const;

private:
    std::vector<std::unique_ptr<EOModel>> m_models;
};

} // namespace eo

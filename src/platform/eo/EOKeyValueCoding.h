#pragma once
// Records as the upper layers see them: objects answering values by key and by key path.
// Identity is pointer identity: one shared object per record.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace eo {

// A key path cut at one of its dots: at the first ("a", "b.c") or the last ("a.b", "c"). A
// path without a dot is all `tail` when cut at the first, all `last` when cut at the last.
struct EOKeyPathParts {
    QString head;
    QString tail;
};
EOKeyPathParts splitAtFirstKey(const QString &keyPath);
EOKeyPathParts splitBeforeLastKey(const QString &keyPath);

class EOGenericRecord;

class EOEnterpriseObject {
public:
    virtual ~EOEnterpriseObject() = default;
    // The object as the layer's own record, whose values the fast paths read in place; null
    // for any other kind of object.
    virtual const EOGenericRecord *genericRecord() const { return nullptr; }
    // Absent QVariant when the key is unknown.
    virtual QVariant valueForKey(const QString &key) const = 0;
    virtual void takeValueForKey(const QVariant &value, const QString &key) = 0;
    // The entity's name for records; empty for plain dictionaries.
    virtual QString entityName() const { return {}; }
    // Follows "a.b.c": each intermediate value must hold an EOObject (a to-one relationship).
    virtual QVariant valueForKeyPath(const QString &keyPath) const;
};

using EOObject = std::shared_ptr<EOEnterpriseObject>;
using EOArray = QList<EOObject>;

// A dictionary seen as an object (rows read as dictionaries, small test fixtures).
class EODictionaryObject : public EOEnterpriseObject {
public:
    explicit EODictionaryObject(QVariantMap values = {}) : m_values(std::move(values)) {}
    QVariant valueForKey(const QString &key) const override { return m_values.value(key); }
    void takeValueForKey(const QVariant &value, const QString &key) override { m_values.insert(key, value); }
    const QVariantMap &values() const { return m_values; }

private:
    QVariantMap m_values;
};

inline EOObject makeDictionaryObject(QVariantMap values)
{
    return std::make_shared<EODictionaryObject>(std::move(values));
}

} // namespace eo

Q_DECLARE_METATYPE(eo::EOObject)

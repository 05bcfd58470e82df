#pragma once
// Optimistic locking, on every engine: two workstations (two models, so two connections) edit
// the rights records of the procedure fixture through their own editing contexts.
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOQualifier.h"
#include "platform/foundation/Exception.h"

#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace locking_cases {

// One workstation: the program's model with its own connection dictionary.
class Desk {
public:
    explicit Desk(const QVariantMap &connectionDictionary)
    {
        QFile f(qEnvironmentVariable("DEVADA_SOURCE_DIR") + QStringLiteral("/db/DEVADA.json"));
        if (!f.open(QIODevice::ReadOnly))
            throw foundation::Exception(foundation::kInvalidArgumentException, QStringLiteral("Modèle introuvable"));
        auto model = eo::EOModel::modelWithJSON(f.readAll(), QStringLiteral("DEVADA"));
        QVariantMap cd = model->connectionDictionary();
        for (auto it = connectionDictionary.cbegin(); it != connectionDictionary.cend(); ++it)
            cd.insert(it.key(), it.value());
        model->setConnectionDictionary(cd);
        m_model = m_group.addModel(std::move(model));
        ec = std::make_unique<eo::EOEditingContext>(&m_group);
    }
    ~Desk()
    {
        ec.reset();
        m_group.removeModel(m_model);
    }
    // The rights record of that key, read again from the database.
    eo::EOObject rights(int key)
    {
        auto request = eo::EOFetchSpecification::fetchSpecificationWithEntityName(
            QStringLiteral("OrviDroitDiplome"),
            eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("ddipKey = %@"), {key}), {});
        request.setRefreshesRefetchedObjects(true);
        const eo::EOArray found = ec->objectsWithFetchSpecification(request);
        return found.isEmpty() ? eo::EOObject() : found.first();
    }
    // The save's failure message, or empty when it succeeded.
    QString save()
    {
        try {
            ec->saveChanges();
        } catch (const foundation::Exception &e) {
            EXPECT_EQ(e.name(), foundation::kDatabaseException);
            return e.reason();
        }
        return {};
    }
    // Turns a right of the record to its other value ("A" ↔ "I"); answers the new value.
    static QString flip(const eo::EOObject &record, const QString &right)
    {
        const QString now = record->valueForKey(right).toString() == QLatin1String("A") ? QStringLiteral("I")
                                                                                        : QStringLiteral("A");
        record->takeValueForKey(now, right);
        return now;
    }
    std::unique_ptr<eo::EOEditingContext> ec;

private:
    eo::EOModelGroup m_group;
    eo::EOModel *m_model = nullptr;
};

// `desk()` opens a new workstation on the fixture database; `right(key, column)` reads a column
// of a rights record on a connection of the test's own.
inline void expectNoSilentOverwrite(const std::function<std::unique_ptr<Desk>()> &desk,
                                    const std::function<QString(int, const char *)> &right)
{
    auto a = desk();
    auto b = desk();
    const eo::EOObject a15 = a->rights(15), b15 = b->rights(15);
    ASSERT_TRUE(a15 && b15);

    // A saves first; B's save of the same record, displayed before, is refused whole.
    a15->takeValueForKey(QStringLiteral("A"), QStringLiteral("ddipEdt"));
    EXPECT_EQ(a->save(), QString());
    b15->takeValueForKey(QStringLiteral("A"), QStringLiteral("ddipBilan"));
    const eo::EOObject b12 = b->rights(12);
    b12->takeValueForKey(QStringLiteral("I"), QStringLiteral("ddipGroupes"));
    const QString conflict = b->save();
    EXPECT_TRUE(conflict.contains(QStringLiteral("modifié par un autre poste depuis son affichage")))
        << conflict.toStdString();
    EXPECT_TRUE(conflict.contains(QStringLiteral("n° 15"))) << conflict.toStdString();
    EXPECT_EQ(right(15, "DDIP_EDT"), "A");
    EXPECT_EQ(right(15, "DDIP_BILAN"), "I");
    EXPECT_EQ(right(12, "DDIP_GROUPES"), "A"); // nothing of the refused save is written

    // B drops its changes and reads the current values again; its next save goes through.
    b->ec->revert();
    const eo::EOObject again = b->rights(15);
    EXPECT_EQ(again.get(), b15.get());
    EXPECT_EQ(again->valueForKey(QStringLiteral("ddipEdt")).toString(), "A");
    EXPECT_EQ(again->valueForKey(QStringLiteral("ddipBilan")).toString(), "I");
    again->takeValueForKey(QStringLiteral("A"), QStringLiteral("ddipBilan"));
    EXPECT_EQ(b->save(), QString());
    EXPECT_EQ(right(15, "DDIP_EDT"), "A");
    EXPECT_EQ(right(15, "DDIP_BILAN"), "A");

    // A right that is null matches its own null: no false conflict (record 16 has one).
    const eo::EOObject a16 = a->rights(16), b16 = b->rights(16);
    b16->takeValueForKey(QStringLiteral("A"), QStringLiteral("ddipMaquettes"));
    EXPECT_EQ(b->save(), QString());
    EXPECT_EQ(right(16, "DDIP_MAQUETTES"), "A");

    // A desk cannot delete a record another desk changed after it was read.
    a->ec->deleteObject(a16);
    const QString deletion = a->save();
    EXPECT_TRUE(deletion.contains(QStringLiteral("modifié par un autre poste depuis son affichage")))
        << deletion.toStdString();
    a->ec->revert();
    EXPECT_EQ(right(16, "DDIP_MAQUETTES"), "A");
}

// A save writes its rows in key order, whatever the order the records were changed in: two
// desks saving overlapping records then lock them in one order. `updatedKeys()` answers the
// keys of the rights records updated since the last call, in the order the database saw.
inline void expectSavesInKeyOrder(const std::function<std::unique_ptr<Desk>()> &desk,
                                  const std::function<QList<int>()> &updatedKeys)
{
    auto a = desk();
    const QList<int> changed{16, 12, 15};
    for (int key : changed) {
        const eo::EOObject r = a->rights(key);
        ASSERT_TRUE(r) << key;
        Desk::flip(r, QStringLiteral("ddipGroupes"));
    }
    updatedKeys();
    EXPECT_EQ(a->save(), QString());
    EXPECT_EQ(updatedKeys(), (QList<int>{12, 15, 16}));
}

} // namespace locking_cases

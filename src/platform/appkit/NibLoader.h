#pragma once
// The steps of loading one interface file for one owner (used by Nib.cpp only).
#include "platform/appkit/Nib.h"

#include <QHash>
#include <QStringList>
#include <memory>

namespace eo {
class EODisplayGroup;
}

namespace appkit {

class Matrix;
class Responder;
class TableView;

// A new object of a class registered for forms; null when none is.
std::unique_ptr<NibOwner> createNibObjectOfClass(const QString &className);

// The builder of a registered interface; null when none is.
const NibBuilder *nibBuilderNamed(const QString &name);

class NibLoader {
public:
    NibLoader(QString name, NibOwner *owner) : m_name(std::move(name)), m_owner(owner) {}
    // Builds the form with `builder` and runs every step; answers NO on a wrong-typed outlet.
    bool load(const NibBuilder &builder);

private:
    void createOwnedObjects();
    void buildTables();
    void buildMatrices();
    void connectOwnerOutlets();
    void connectOwnedObjectsOutlets();
    void setActions();
    void handOverTopLevelObjects();

    // Tables (NibForm.cpp)
    void buildTable(TableView *table);
    void addColumns(TableView *table, const QStringList &columns);
    // Matrices (NibForm.cpp)
    void buildMatrix(Matrix *matrix);
    void nameCells(Matrix *matrix, const QStringList &titles, const QStringList &tags);

    // Property readers: record a problem and answer `fallback` when the value does not parse.
    bool boolProperty(QObject *o, const char *name, bool fallback);
    int intProperty(QObject *o, const char *name, int fallback);
    void problem(const QObject *o, const QString &what);

    NibObject objectNamed(const QString &name) const;
    Responder *responderNamed(const QString &name) const;

    QString m_name;
    NibOwner *m_owner;
    std::unique_ptr<QWidget> m_root;
    bool m_ok = true;
    QStringList m_problems;
    QHash<QString, NibOwner *> m_owned;
    std::vector<std::pair<QString, NibOwner *>> m_created;
    QHash<QString, QStringList> m_ownedOutlets;
    QHash<QString, eo::EODisplayGroup *> m_displayGroups;
};

} // namespace appkit

#include "platform/eo/EODisplayGroup.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace eo {

EODisplayGroup::EODisplayGroup(QObject *parent) : QObject(parent) {}

EODisplayGroup::~EODisplayGroup() = default;

void EODisplayGroup::recomputeDisplayed()
{
    if (m_qualifier) {
        EOArray kept;
        kept.reserve(m_allObjects.size());
        for (const EOObject &o : m_allObjects)
            if (o && m_qualifier->evaluateWithObject(*o))
                kept.append(o);
        m_displayed = std::move(kept);
    } else {
        m_displayed = m_allObjects;
    }
    if (!m_sortOrderings.isEmpty() && m_displayed.size() > 1)
        sortArrayUsingKeyOrderArray(m_displayed, m_sortOrderings);
}

QList<int> EODisplayGroup::indexesOfObjects(const EOArray &objects) const
{
    QList<int> result;
    if (objects.isEmpty() || m_displayed.isEmpty())
        return result;
    if (objects.size() == 1) {
        const int i = int(m_displayed.indexOf(objects.first()));
        if (i >= 0)
            result.append(i);
        return result;
    }
    // One pass over the displayed records, whatever the size of the selection.
    QHash<const EOEnterpriseObject *, int> position;
    position.reserve(m_displayed.size());
    for (int i = 0; i < m_displayed.size(); ++i)
        position.insert(m_displayed.at(i).get(), i);
    for (const EOObject &o : objects) {
        const auto it = position.constFind(o.get());
        if (it != position.cend())
            result.append(it.value());
    }
    return result;
}

namespace {
// Element-wise equality; two empty lists are equal without reaching memcmp (an empty list's
// data may be null, which memcmp must never receive).
template <typename List> bool sameElements(const List &a, const List &b)
{
    return a.size() == b.size() && (a.isEmpty() || std::equal(a.cbegin(), a.cend(), b.cbegin()));
}
} // namespace

void EODisplayGroup::applySelection(QList<int> indexes, const EOArray &previouslySelected)
{
    QList<int> clean;
    QSet<int> seen;
    for (int i : indexes)
        if (i >= 0 && i < m_displayed.size() && !seen.contains(i)) {
            seen.insert(i);
            clean.append(i);
        }
    const bool indexesChanged = !sameElements(clean, m_selection);
    m_selection = std::move(clean);
    const EOArray nowSelected = selectedObjects();
    const bool objectsChanged = !sameElements(nowSelected, previouslySelected);
    if (!indexesChanged && !objectsChanged)
        return;
    emit selectionChanged();
    if (m_delegate)
        m_delegate->displayGroupDidChangeSelection(this);
    if (objectsChanged && m_delegate)
        m_delegate->displayGroupDidChangeSelectedObjects(this);
}

void EODisplayGroup::setObjectArray(const EOArray &objects)
{
    const EOArray previous = selectedObjects();
    emit displayedObjectsWillChange();
    m_allObjects = objects;
    recomputeDisplayed();
    m_selection.clear();
    emit displayedObjectsChanged();
    QList<int> restored = indexesOfObjects(previous);
    if (restored.isEmpty() && m_selectsFirst && !m_displayed.isEmpty())
        restored.append(0);
    applySelection(restored, previous);
}

void EODisplayGroup::updateDisplayedObjects()
{
    const EOArray previous = selectedObjects();
    emit displayedObjectsWillChange();
    recomputeDisplayed();
    m_selection.clear();
    emit displayedObjectsChanged();
    applySelection(indexesOfObjects(previous), previous);
}

void EODisplayGroup::redisplay() { emit redisplayRequested(-1); }

bool EODisplayGroup::setSelectionIndexes(const QList<int> &indexes)
{
    if (m_delegate && !m_delegate->displayGroupShouldChangeSelection(this, indexes))
        return false;
    applySelection(indexes, selectedObjects());
    return true;
}

EOArray EODisplayGroup::selectedObjects() const
{
    EOArray result;
    result.reserve(m_selection.size());
    for (int i : m_selection)
        result.append(m_displayed.at(i));
    return result;
}

bool EODisplayGroup::setSelectedObjects(const EOArray &objects)
{
    return setSelectionIndexes(indexesOfObjects(objects));
}

EOObject EODisplayGroup::selectedObject() const
{
    return m_selection.isEmpty() ? EOObject() : m_displayed.at(m_selection.first());
}

bool EODisplayGroup::selectObject(const EOObject &object)
{
    return setSelectedObjects(object ? EOArray{object} : EOArray{});
}

bool EODisplayGroup::setValue(const QVariant &value, const EOObject &object, const QString &key)
{
    if (!object)
        return false;
    object->takeValueForKey(value, key);
    emit redisplayRequested(int(m_displayed.indexOf(object)));
    return true;
}

QVariant EODisplayGroup::selectedObjectValueForKey(const QString &key) const
{
    const EOObject o = selectedObject();
    return o ? o->valueForKeyPath(key) : QVariant();
}

QVariant EODisplayGroup::valueForObjectAtIndex(int index, const QString &key) const
{
    if (index < 0 || index >= m_displayed.size() || !m_displayed.at(index))
        return {};
    return m_displayed.at(index)->valueForKeyPath(key);
}

} // namespace eo

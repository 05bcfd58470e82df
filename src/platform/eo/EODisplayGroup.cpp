/*
 * Holds a list of records for the views. It keeps every object given, the subset shown after the
 * qualifier and sort orderings, and a selection stored as indexes into the shown list. Each change
 * to the list is wrapped in will/did signals and then restores the previous selection by object
 * identity, telling the delegate when indexes or objects differ. A paged fetch can feed the list
 * instead: its first page replaces the contents and later pages are appended, either on request or
 * by a background loop. That loop reads in short slices on zero-delay timers and shows what it has
 * read at most a few times a second.
 */
#include "platform/eo/EODisplayGroup.h"

#include "platform/eo/EOPagedFetch.h"
#include "platform/foundation/Exception.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace eo {

namespace {
// How long one turn of background reading may hold the event loop.
constexpr qint64 kBackgroundSliceMs = 8;
// How often rows read in the background reach the views: an append costs a table in proportion
// to the rows it shows already (its row header), so appending every turn would be quadratic.
constexpr qint64 kBackgroundShowMs = 250;
// Each background read asks for four times the fetch's own page size in one statement.
constexpr int kBackgroundPages = 4;

qint64 nowMs()
{
    // The clock starts on the first call, and only differences between readings are used.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

EODisplayGroup::EODisplayGroup(QObject *parent) : QObject(parent) {}

EODisplayGroup::~EODisplayGroup() = default;

void EODisplayGroup::recomputeDisplayed()
{
    // With a qualifier set, null objects are dropped; without one, they are kept.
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
    // A paged fetch delivers the display order itself.
    if (!m_pagedFetch && !m_sortOrderings.isEmpty() && m_displayed.size() > 1)
        sortArrayUsingKeyOrderArray(m_displayed, m_sortOrderings);
}

QList<int> EODisplayGroup::indexesOfObjects(const EOArray &objects) const
{
    QList<int> result;
    if (objects.isEmpty() || m_displayed.isEmpty())
        return result;
    // A single object is found with a linear indexOf, without building a hash.
    if (objects.size() == 1) {
        const int i = int(m_displayed.indexOf(objects.first()));
        if (i >= 0)
            result.append(i);
        return result;
    }
    // One pass over the displayed records, whatever the size of the selection.
    QHash<const EOEnterpriseObject *, int> position;
    position.reserve(m_displayed.size());
    // If the same pointer is shown twice, insert keeps its later index.
    for (int i = 0; i < m_displayed.size(); ++i)
        position.insert(m_displayed.at(i).get(), i);
    for (const EOObject &o : objects) {
        const auto it = position.constFind(o.get());
        // Objects that are not shown are skipped, so the result can be shorter than the input; its
        // order follows the input.
        if (it != position.cend())
            result.append(it.value());
    }
    return result;
}

namespace {
// Element-wise equality; two empty lists are equal without reaching memcmp (an empty list's
// data may be null, which memcmp must never receive).
template <typename List>
bool sameElements(const List &a, const List &b)
{
    return a.size() == b.size() && (a.isEmpty() || std::equal(a.cbegin(), a.cend(), b.cbegin()));
}
} // namespace

void EODisplayGroup::applySelection(QList<int> indexes, const EOArray &previouslySelected)
{
    // Drops out-of-range and repeated indexes and keeps first-seen order. With five rows shown,
    // {3, -1, 3, 0} gives {3, 0}.
    QList<int> clean;
    QSet<int> seen;
    for (int i : indexes)
        if (i >= 0 && i < m_displayed.size() && !seen.contains(i)) {
            seen.insert(i);
            clean.append(i);
        }
    const bool indexesChanged = !sameElements(clean, m_selection);
    m_selection = std::move(clean);
    // Objects are compared as well as indexes, because after a reload the same indexes can name
    // other records, and the same records can sit at new indexes.
    const EOArray nowSelected = selectedObjects();
    const bool objectsChanged = !sameElements(nowSelected, previouslySelected);
    if (!indexesChanged && !objectsChanged)
        return;
    emit selectionChanged();
    if (m_delegate)
        m_delegate->displayGroupDidChangeSelection(this);
    // The delegate hears of a selection change on any difference, but of a change in selected
    // objects only when the objects themselves differ.
    if (objectsChanged && m_delegate)
        m_delegate->displayGroupDidChangeSelectedObjects(this);
}

void EODisplayGroup::setObjectArray(const EOArray &objects)
{
    // Giving a plain array ends any paged fetch and drops the rows read but not yet shown.
    m_pagedFetch.reset();
    m_readNotShown.clear();
    replaceObjects(objects);
}

void EODisplayGroup::replaceObjects(const EOArray &objects)
{
    const EOArray previous = selectedObjects();
    emit displayedObjectsWillChange();
    m_allObjects = objects;
    recomputeDisplayed();
    // The selection is cleared before displayedObjectsChanged, so listeners never see old indexes
    // into the new list.
    m_selection.clear();
    emit displayedObjectsChanged();
    QList<int> restored = indexesOfObjects(previous);
    // With selectsFirst, the first row is chosen only when none of the previous selection is still
    // shown and at least one row is shown.
    if (restored.isEmpty() && m_selectsFirst && !m_displayed.isEmpty())
        restored.append(0);
    applySelection(restored, previous);
}

void EODisplayGroup::setPagedFetch(std::shared_ptr<EOPagedFetch> fetch)
{
    if (fetch) {
        const EOSortOrderings &order = fetch->sortOrderings();
        // The fetch's order must begin with the group's own orderings, because recomputeDisplayed
        // does not sort while a paged fetch is set. A group sorted by [name] accepts a fetch
        // ordered [name, id], but not [id, name] or [].
        if (order.size() < m_sortOrderings.size()
            || !std::equal(m_sortOrderings.cbegin(), m_sortOrderings.cend(), order.cbegin()))
            throw foundation::Exception(foundation::kInvalidArgumentException,
                                        QStringLiteral("Lecture par pages dans un autre ordre que celui de la liste"));
    }
    // The first page is read before the old fetch is replaced, so a fetch that throws at this
    // point leaves the group as it was.
    const EOArray first = fetch ? fetch->fetchNextPage() : EOArray();
    m_pagedFetch = std::move(fetch);
    m_readNotShown.clear();
    replaceObjects(first);
    // Restarts the show clock, so the background loop waits a full interval before it shows more
    // rows.
    m_shownAtMs = nowMs();
    scheduleBackgroundFetch();
}

bool EODisplayGroup::canFetchMore() const
{
    // More can come while rows wait in m_readNotShown or while the fetch has not reached its end.
    return m_pagedFetch && (!m_readNotShown.isEmpty() || !m_pagedFetch->isComplete());
}

void EODisplayGroup::fetchMore()
{
    if (!canFetchMore())
        return;
    // Rows that the background already read are shown first; a new page is read here only when
    // none are waiting.
    EOArray rows = std::exchange(m_readNotShown, EOArray());
    if (rows.isEmpty())
        rows = m_pagedFetch->fetchNextPage();
    m_shownAtMs = nowMs();
    appendObjects(rows);
}

void EODisplayGroup::setFetchesInBackground(bool yn)
{
    m_fetchesInBackground = yn;
    scheduleBackgroundFetch();
}

void EODisplayGroup::scheduleBackgroundFetch()
{
    if (!m_fetchesInBackground || m_backgroundFetchScheduled || !canFetchMore())
        return;
    m_backgroundFetchScheduled = true;
    // The flag prevents a second timer while one is pending. Passing this as the context object
    // cancels the call if the group is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_backgroundFetchScheduled = false;
        fetchInBackground();
    });
}

// Pages for a few milliseconds, then the event loop has its turn; the rows read are shown a few
// times a second, and at the end.
void EODisplayGroup::fetchInBackground()
{
    if (!m_fetchesInBackground || !canFetchMore())
        return;
    const std::shared_ptr<EOPagedFetch> fetch = m_pagedFetch;
    const qint64 start = nowMs();
    // Pages larger than those the views ask for: fewer statements for the same rows.
    while (!fetch->isComplete() && nowMs() - start < kBackgroundSliceMs)
        m_readNotShown.append(fetch->fetchNextPage(kBackgroundPages * fetch->pageSize()));
    if (fetch->isComplete() || nowMs() - m_shownAtMs >= kBackgroundShowMs)
        fetchMore();
    // The loop reschedules itself while rows remain. Once the fetch is complete and everything is
    // shown, canFetchMore is false and the loop stops.
    scheduleBackgroundFetch();
}

void EODisplayGroup::appendObjects(const EOArray &objects)
{
    EOArray shown;
    if (m_qualifier) {
        for (const EOObject &o : objects)
            if (o && m_qualifier->evaluateWithObject(*o))
                shown.append(o);
    }
    const EOArray &appended = m_qualifier ? shown : objects;
    // If the qualifier rejects every new row, or there are none, the rows are still kept in
    // m_allObjects for a later recompute, but no append is signalled.
    if (appended.isEmpty()) {
        m_allObjects.append(objects);
        return;
    }
    const auto first = int(m_displayed.size());
    // The range is inclusive: with 10 rows shown and 5 appended, it runs from 10 to 14.
    emit displayedObjectsWillAppend(first, first + int(appended.size()) - 1);
    if (m_qualifier) {
        m_allObjects.append(objects);
        m_displayed.append(appended);
    } else {
        // One list held twice: let go of the second before appending, so nothing is copied.
        m_displayed = EOArray();
        m_allObjects.append(objects);
        m_displayed = m_allObjects;
    }
    emit displayedObjectsAppended();
}

void EODisplayGroup::updateDisplayedObjects()
{
    const EOArray previous = selectedObjects();
    emit displayedObjectsWillChange();
    recomputeDisplayed();
    m_selection.clear();
    emit displayedObjectsChanged();
    // The selection is restored by object, so records the qualifier now hides drop out of it;
    // selectsFirst does not apply here.
    applySelection(indexesOfObjects(previous), previous);
}

void EODisplayGroup::redisplay() { emit redisplayRequested(-1); }

bool EODisplayGroup::setSelectionIndexes(const QList<int> &indexes)
{
    // The delegate may refuse the change, in which case the selection stays as it was and false is
    // returned.
    if (m_delegate && !m_delegate->displayGroupShouldChangeSelection(this, indexes))
        return false;
    applySelection(indexes, selectedObjects());
    return true;
}

EOArray EODisplayGroup::selectedObjects() const
{
    EOArray result;
    result.reserve(m_selection.size());
    // Every index in m_selection lies inside m_displayed: applySelection filters the indexes, and
    // each list change clears the selection before restoring it.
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
    // For an object that is not shown, indexOf gives -1, the same value that redisplay sends.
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
    // An out-of-range index or a null record gives an invalid QVariant instead of failing.
    if (index < 0 || index >= m_displayed.size() || !m_displayed.at(index))
        return {};
    return m_displayed.at(index)->valueForKeyPath(key);
}

} // namespace eo

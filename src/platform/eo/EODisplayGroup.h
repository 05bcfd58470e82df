#pragma once
// The ordered list of fetched records a screen shows: all objects, the displayed objects
// (sorted by the sort orderings, filtered by the qualifier when one is set, in memory on the
// array given), and a selection of displayed indexes with a delegate told of its changes.
#include "platform/eo/EOKeyValueCoding.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QList>
#include <QObject>
#include <memory>

namespace eo {

class EODataSource;
class EODisplayGroup;
class EOPagedFetch;

// Every method is optional: the defaults do nothing and allow every change.
class EODisplayGroupDelegate {
public:
    virtual ~EODisplayGroupDelegate() = default;
    virtual bool displayGroupShouldChangeSelection(EODisplayGroup *dg, const QList<int> &newIndexes)
    {
        (void)dg;
        (void)newIndexes;
        return true;
    }
    virtual void displayGroupDidChangeSelection(EODisplayGroup *dg) { (void)dg; }
    virtual void displayGroupDidChangeSelectedObjects(EODisplayGroup *dg) { (void)dg; }
    // Answers whether displayGroupDidFetchObjects is implemented (the data bus asks first).
    virtual bool respondsToDidFetchObjects() const { return false; }
    virtual void displayGroupDidFetchObjects(EODisplayGroup *dg, const EOArray &objects)
    {
        (void)dg;
        (void)objects;
    }
};

class EODisplayGroup : public QObject {
    Q_OBJECT
public:
    explicit EODisplayGroup(QObject *parent = nullptr);
    ~EODisplayGroup() override;

    // Records
    const EOArray &allObjects() const { return m_allObjects; }
    const EOArray &displayedObjects() const { return m_displayed; }
    // Replaces the records, recomputes the displayed ones and restores the previous
    // selection by identity; with none of it left, selects the first record when
    // selectsFirstObjectAfterFetch is set.
    void setObjectArray(const EOArray &objects);
    // Re-sorts and re-filters the records already held, keeping the selected records.
    void updateDisplayedObjects();

    // Shows a paged fetch: its first page now, the next ones when a view asks for more rows
    // (fetchMore) and, when reading in the background, a few pages each time the event loop is
    // idle. Pages come in the display order (the fetch's orderings must begin with this display
    // group's; raises otherwise), so nothing is sorted in memory. Replaces the records as
    // setObjectArray does; setObjectArray ends the paging. Raises as a fetch does, and then
    // leaves the display group as it was.
    void setPagedFetch(std::shared_ptr<EOPagedFetch> fetch);
    const std::shared_ptr<EOPagedFetch> &pagedFetch() const { return m_pagedFetch; }
    // A paged fetch has rows left to read or to show.
    bool canFetchMore() const;
    // Appends the rows read in the background, or else reads the next page and appends it; the
    // selection stays as it is.
    void fetchMore();
    // Whether the rest of a paged fetch is read while the event loop is idle (YES by default).
    bool fetchesInBackground() const { return m_fetchesInBackground; }
    void setFetchesInBackground(bool yn);
    // Asks the views to draw the records again (values changed in place).
    void redisplay();

    const EOSortOrderings &sortOrderings() const { return m_sortOrderings; }
    void setSortOrderings(const EOSortOrderings &orderings) { m_sortOrderings = orderings; }
    const EOQualifierPtr &qualifier() const { return m_qualifier; }
    void setQualifier(const EOQualifierPtr &qualifier) { m_qualifier = qualifier; }

    bool selectsFirstObjectAfterFetch() const { return m_selectsFirst; }
    void setSelectsFirstObjectAfterFetch(bool yn) { m_selectsFirst = yn; }

    // Selection: indexes into displayedObjects, in selection order, without repeats.
    const QList<int> &selectionIndexes() const { return m_selection; }
    // Answers NO when the delegate refuses the change; indexes out of range are dropped.
    bool setSelectionIndexes(const QList<int> &indexes);
    EOArray selectedObjects() const;
    bool setSelectedObjects(const EOArray &objects);
    EOObject selectedObject() const;
    bool selectObject(const EOObject &object);
    bool clearSelection() { return setSelectionIndexes({}); }

    // Values
    bool setValue(const QVariant &value, const EOObject &object, const QString &key);
    QVariant selectedObjectValueForKey(const QString &key) const;
    QVariant valueForObjectAtIndex(int index, const QString &key) const;

    EODataSource *dataSource() const { return m_dataSource; }
    void setDataSource(EODataSource *dataSource) { m_dataSource = dataSource; }

    EODisplayGroupDelegate *delegate() const { return m_delegate; }
    void setDelegate(EODisplayGroupDelegate *delegate) { m_delegate = delegate; }

signals:
    // The displayed objects are about to be replaced (views drop what they read).
    void displayedObjectsWillChange();
    // The displayed objects were replaced, re-sorted or re-filtered.
    void displayedObjectsChanged();
    // The selection indexes changed.
    void selectionChanged();
    // Values of displayed records changed in place: row -1 means every row.
    void redisplayRequested(int row);
    // Records are about to be appended as the displayed rows first to last, and were (a page
    // of a paged fetch: the rows before them stay as they are).
    void displayedObjectsWillAppend(int first, int last);
    void displayedObjectsAppended();

private:
    void replaceObjects(const EOArray &objects);
    void appendObjects(const EOArray &objects);
    void scheduleBackgroundFetch();
    void fetchInBackground();
    void recomputeDisplayed();
    QList<int> indexesOfObjects(const EOArray &objects) const;
    // Sets the selection without asking the delegate; tells views and delegate when changed.
    void applySelection(QList<int> indexes, const EOArray &previouslySelected);

    EOArray m_allObjects;
    EOArray m_displayed;
    QList<int> m_selection;
    EOSortOrderings m_sortOrderings;
    EOQualifierPtr m_qualifier;
    bool m_selectsFirst = true;
    EODataSource *m_dataSource = nullptr;
    EODisplayGroupDelegate *m_delegate = nullptr;
    std::shared_ptr<EOPagedFetch> m_pagedFetch;
    // Rows read in the background and not shown yet, and since when the last were shown.
    EOArray m_readNotShown;
    qint64 m_shownAtMs = 0;
    bool m_fetchesInBackground = true;
    bool m_backgroundFetchScheduled = false;
};

} // namespace eo

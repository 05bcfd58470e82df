/*
 * Tests EODisplayGroup, which keeps the full object array and a displayed array derived from it by
 * a qualifier and sort orderings. It also keeps a selection held as indexes into the displayed
 * array. Each test fills the group with setObjectArray and re-derives the display with
 * updateDisplayedObjects. The tests check that the selection follows records by identity across
 * refills and re-sorts, and that a delegate can veto selection changes and hears only of real
 * ones. They also check that values are read by index and key path, and that a large refill
 * restores its selection within a time bound.
 */
#include "platform/eo/EODisplayGroup.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace eo;

namespace {

// Each call makes a separate record, so two records with equal values are still different records,
// which the identity checks rely on.
EOObject rec(const QString &nom, int key) { return makeDictionaryObject({{"dlogNom", nom}, {"dlogKey", key}}); }

// Keeps only records whose dlogKey is strictly above m_min, so KeyAbove(1) over keys 1, 2 and 3
// keeps 2 and 3.
class KeyAbove : public EOQualifier {
public:
    explicit KeyAbove(int min) : m_min(min) {}
    bool evaluateWithObject(const EOEnterpriseObject &o) const override
    {
        return o.valueForKey("dlogKey").toInt() > m_min;
    }
    QString description() const override { return QString("dlogKey > %1").arg(m_min); }

private:
    int m_min;
};

// Counts the two notifications and answers every should-change query with allow, so a test can
// switch vetoing on and off.
struct Recorder : EODisplayGroupDelegate {
    int didChangeSelection = 0;
    int didChangeSelectedObjects = 0;
    bool allow = true;
    bool displayGroupShouldChangeSelection(EODisplayGroup *, const QList<int> &) override { return allow; }
    void displayGroupDidChangeSelection(EODisplayGroup *) override { ++didChangeSelection; }
    void displayGroupDidChangeSelectedObjects(EODisplayGroup *) override { ++didChangeSelectedObjects; }
};

// Names come back in array order, so each comparison checks ordering as well as membership.
QStringList names(const EOArray &a)
{
    QStringList r;
    for (const EOObject &o : a)
        r << o->valueForKey("dlogNom").toString();
    return r;
}

class DisplayGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = rec("alpha", 1);
        b = rec("Bravo", 2);
        c = rec("charlie", 3);
        // Case-insensitive ordering puts Bravo between alpha and charlie, where plain code-point
        // order would put the capital B first.
        dg.setSortOrderings({EOSortOrdering::sortOrderingWithKey("dlogNom", EOCompare::CaseInsensitiveAscending)});
    }
    EODisplayGroup dg;
    EOObject a, b, c;
};

} // namespace

TEST_F(DisplayGroupTest, DisplaysSortedAndFilteredInMemory)
{
    dg.setObjectArray({c, a, b});
    EXPECT_EQ(names(dg.displayedObjects()), QStringList({"alpha", "Bravo", "charlie"}));
    // allObjects keeps the order passed in; only the displayed array is sorted.
    EXPECT_EQ(names(dg.allObjects()), QStringList({"charlie", "alpha", "Bravo"}));

    // Orderings and qualifier apply when the displayed objects are updated.
    dg.setQualifier(std::make_shared<KeyAbove>(1));
    dg.setSortOrderings({EOSortOrdering::sortOrderingWithKey("dlogKey", EOCompare::Descending)});
    // Changing the qualifier and the orderings alone leaves the displayed array as it was.
    EXPECT_EQ(names(dg.displayedObjects()), QStringList({"alpha", "Bravo", "charlie"}));
    dg.updateDisplayedObjects();
    // KeyAbove(1) drops alpha (key 1), and descending keys put charlie (3) before Bravo (2).
    EXPECT_EQ(names(dg.displayedObjects()), QStringList({"charlie", "Bravo"}));
    EXPECT_EQ(dg.allObjects().size(), 3);
}

TEST_F(DisplayGroupTest, SetObjectArrayRestoresSelectionByIdentity)
{
    dg.setSelectsFirstObjectAfterFetch(true);
    dg.setObjectArray({a, b, c});
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({0})); // first selected after the fill

    dg.selectObject(c);
    const EOObject d = rec("aardvark", 4);
    dg.setObjectArray({b, c, d}); // c moves from index 2 to 2; d sorts first
    EXPECT_EQ(dg.selectedObject(), c);
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({2}));

    // An equal copy is not the same record: nothing left, so the first is selected.
    const EOObject cCopy = rec("charlie", 3);
    dg.setObjectArray({b, cCopy});
    // {b, cCopy} sorts to Bravo then charlie, so the first row, chosen because the selected record
    // is gone, is b.
    EXPECT_EQ(dg.selectedObject(), b);

    dg.setSelectsFirstObjectAfterFetch(false);
    dg.selectObject(cCopy);
    dg.setObjectArray({a, b});
    // With selecting the first turned off, losing cCopy leaves the selection empty instead of
    // moving it.
    EXPECT_TRUE(dg.selectionIndexes().isEmpty());
    EXPECT_FALSE(dg.selectedObject());

    dg.setSelectedObjects({a, b});
    dg.setObjectArray({c, b, a});
    // Both records survive the refill and come back in displayed order, alpha then Bravo, whatever
    // order the array was given in.
    EXPECT_EQ(dg.selectedObjects(), EOArray({a, b}));
}

TEST_F(DisplayGroupTest, SelectionChangesReachTheDelegateOnlyWhenSomethingChanged)
{
    Recorder r;
    dg.setDelegate(&r);
    dg.setSelectsFirstObjectAfterFetch(false);
    dg.setObjectArray({a, b, c});
    // No selection existed and none is made, so the refill sends no notification.
    EXPECT_EQ(r.didChangeSelectedObjects, 0);

    EXPECT_TRUE(dg.setSelectionIndexes({1}));
    EXPECT_EQ(r.didChangeSelection, 1);
    EXPECT_EQ(r.didChangeSelectedObjects, 1);
    EXPECT_TRUE(dg.setSelectionIndexes({1})); // the same: no call
    EXPECT_EQ(r.didChangeSelectedObjects, 1);

    // Re-sorting moves the selected record: its index changes, the record does not.
    dg.setSortOrderings({EOSortOrdering::sortOrderingWithKey("dlogKey", EOCompare::Descending)});
    dg.updateDisplayedObjects();
    EXPECT_EQ(dg.selectedObject(), b);
    EXPECT_EQ(r.didChangeSelectedObjects, 1);

    // Out-of-range and repeated indexes are dropped.
    EXPECT_TRUE(dg.setSelectionIndexes({2, 7, 2, -1, 0}));
    // From {2, 7, 2, -1, 0} over three rows, 7 and -1 are out of range and the second 2 is a
    // repeat, which leaves 2 and 0 in first-seen order.
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({2, 0}));

    r.allow = false;
    // With the delegate refusing, the call returns false and the earlier selection stands;
    // clearSelection is refused in the same way.
    EXPECT_FALSE(dg.setSelectionIndexes({1}));
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({2, 0}));
    EXPECT_FALSE(dg.clearSelection());
}

TEST_F(DisplayGroupTest, ValuesBySelectionIndexAndKeyPath)
{
    const EOObject login = makeDictionaryObject({{"dlogNom", "Martin"}});
    const EOObject droit = makeDictionaryObject({{"ddipBilan", "A"}, {"toOrviDroitLogin", QVariant::fromValue(login)}});
    // With no orderings, rows keep the given order, so droit is row 0.
    dg.setSortOrderings({});
    dg.setSelectsFirstObjectAfterFetch(false);
    dg.setObjectArray({droit, a});
    // With nothing selected, the value is an invalid QVariant rather than an error.
    EXPECT_FALSE(dg.selectedObjectValueForKey("ddipBilan").isValid());
    dg.setSelectionIndexes({0});
    EXPECT_EQ(dg.selectedObjectValueForKey("ddipBilan").toString(), "A");
    EXPECT_EQ(dg.valueForObjectAtIndex(0, "toOrviDroitLogin.dlogNom").toString(), "Martin");
    // There are only two rows, so both index 2 and index -1 give an invalid value.
    EXPECT_FALSE(dg.valueForObjectAtIndex(2, "dlogNom").isValid());
    EXPECT_FALSE(dg.valueForObjectAtIndex(-1, "dlogNom").isValid());

    // -2 is not a row number, so it shows whether the signal fired at all.
    int redisplayed = -2;
    QObject::connect(&dg, &EODisplayGroup::redisplayRequested, [&](int row) { redisplayed = row; });
    // setValue writes the key on the record itself and asks for that record's displayed row, 0, to
    // be redrawn.
    EXPECT_TRUE(dg.setValue("B", droit, "ddipBilan"));
    EXPECT_EQ(droit->valueForKey("ddipBilan").toString(), "B");
    EXPECT_EQ(redisplayed, 0);
}

// Selects every second record of 60000, then refills with the same records reversed. Sorting by
// key gives back the same displayed order, so all 30000 selected records must be found again
// within three seconds.
TEST(DisplayGroupScale, ThousandsOfSelectedRecordsAreRestoredInOnePass)
{
    EOArray objects;
    for (int i = 0; i < 60000; ++i)
        objects.append(rec(QString("nom%1").arg(i, 6, 10, QChar('0')), i));
    EODisplayGroup dg;
    dg.setSortOrderings({EOSortOrdering::sortOrderingWithKey("dlogKey", EOCompare::Ascending)});
    dg.setObjectArray(objects);
    QList<int> all;
    for (int i = 0; i < objects.size(); i += 2)
        all.append(i);
    dg.setSelectionIndexes(all);
    EOArray reversed(objects.rbegin(), objects.rend());
    QElapsedTimer t;
    t.start();
    dg.setObjectArray(reversed);
    EXPECT_LT(t.elapsed(), 3000);
    ASSERT_EQ(dg.selectionIndexes().size(), all.size());
    // The record with the lowest key, first in the original array, is still the first one
    // selected.
    EXPECT_EQ(dg.selectedObjects().first(), objects.first());
}

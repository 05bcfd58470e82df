/*
 * Checks how the Entete header fills its year combo box from ORVI_FORMATION_ANNEE and announces
 * the chosen year. For each case, LoadedHeader builds a fresh database, application and header. It
 * subscribes to "selectionDidChange" before calling load(), so the announcement made while loading
 * is caught, and it unsubscribes in its destructor. The tests compare the listed items,
 * anneeReference(), the combo's text, and each posted notification's sender and userInfo.
 */
#include "screens/Entete.h"

#include "base/ZELApplicationOC.h"
#include "platform/appkit/ComboBox.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

namespace {

// One row of ORVI_FORMATION_ANNEE: key, start year, and the current-year flag 'O' or 'N'.
struct Year {
    int key;
    int debut;
    const char *courante;
};

// The header loaded on a database holding `years`; records every "selectionDidChange".
struct LoadedHeader {
    explicit LoadedHeader(const QList<Year> &years)
    {
        for (const Year &y : years)
            bundle.exec(QStringLiteral("INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_COURANTE) "
                                       "VALUES (%1, %2, '%3')")
                            .arg(y.key)
                            .arg(y.debut)
                            .arg(y.courante));
        // The rows are inserted before initAccesBase and before load(), so load() runs on a filled
        // table.
        app.initAccesBase();
        EXPECT_TRUE(appkit::loadNibNamed("Entete", &entete));
        // The observer is registered before load(), which is what lets the first test expect
        // exactly one announcement from loading. The lambda captures `this`, so the destructor
        // must remove it.
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, [this](const foundation::Notification &n) { posted << n; }, "selectionDidChange");
        entete.load();
    }
    ~LoadedHeader() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    QVariantList items() const
    {
        QVariantList out;
        // Reads the combo's items in display order, which the cases expect newest first, such as
        // 2009, 2008, 2007.
        for (int i = 0; i < entete.annees()->numberOfItems(); ++i)
            out << entete.annees()->itemObjectValueAtIndex(i);
        return out;
    }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    ZELApplicationOC app;
    Entete entete;
    QList<foundation::Notification> posted;
};

TEST(Entete, ListsTheYearsAndSelectsTheCurrentOne)
{
    const struct {
        const char *what;
        QList<Year> years;
        QVariantList items;
        int selected;
    } cases[] = {
        {"one current year", {{2007, 2007, "N"}, {2008, 2008, "O"}, {2009, 2009, "N"}}, {2009, 2008, 2007}, 2008},
        {"two marked: the later in the list wins",
         {{2007, 2007, "O"}, {2008, 2008, "N"}, {2009, 2009, "O"}},
         {2009, 2008, 2007},
         2007},
        {"none marked: the newest", {{2008, 2008, "N"}, {2009, 2009, "N"}}, {2009, 2008}, 2009},
        {"keys 0 and below never listed", {{0, 0, "O"}, {-1, 2030, "O"}, {2008, 2008, "N"}}, {2008}, 2008},
        {"no year", {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoadedHeader header(c.years);
        EXPECT_EQ(header.items(), c.items);
        EXPECT_EQ(header.entete.anneeReference(), c.selected);
        // With no items the combo text is not compared; only anneeReference() and the announcement
        // are.
        if (!c.items.isEmpty()) {
            EXPECT_EQ(header.entete.annees()->stringValue(), QString::number(c.selected));
        }
        // Loading announces the selected year once.
        ASSERT_EQ(header.posted.size(), 1);
        EXPECT_EQ(header.posted[0].object, static_cast<const void *>(&header.entete));
        EXPECT_EQ(header.posted[0].userInfo, (QVariantMap{{"Year", c.selected}}));
    }
}

TEST(Entete, EachChoiceAnnouncesItsYearOnce)
{
    LoadedHeader header({{2007, 2007, "N"}, {2008, 2008, "O"}, {2009, 2009, "N"}});
    appkit::ComboBox *combo = header.entete.annees();
    header.posted.clear();
    // Indexes follow the newest-first order: 0 is 2009 and 2 is 2007. Picking 2 twice must still
    // post twice, so a repeated choice is not filtered out.
    for (int index : {0, 2, 2}) {
        combo->setCurrentIndex(index);
        // Exactly three announcements are required, so setCurrentIndex alone must post nothing;
        // only the activated signal counts.
        emit combo->activated(index); // the user's choice
    }
    ASSERT_EQ(header.posted.size(), 3);
    EXPECT_EQ(header.posted[0].userInfo, (QVariantMap{{"Year", 2009}}));
    EXPECT_EQ(header.posted[1].userInfo, (QVariantMap{{"Year", 2007}}));
    EXPECT_EQ(header.posted[2].userInfo, (QVariantMap{{"Year", 2007}}));
    EXPECT_EQ(header.entete.anneeReference(), 2007);
    EXPECT_FALSE(combo->isEditable());
}

} // namespace

// The screen-test ground: the application base on a copy of the demo database, and a table
// that follows its display group once the events are pumped.
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "support/ScreenFixture.h"

namespace {

class ScreenFixtureTest : public testsupport::ScreenFixture<> {};

TEST_F(ScreenFixtureTest, TheBaseReadsTheDemoDatabaseAndTablesFollowAfterThePump)
{
    ASSERT_NE(application().superDataBus(), nullptr);
    eo::EODisplayGroup group;
    appkit::TableView table;
    table.addTableColumn("dlogLogin", "Login", "dlogLogin");
    table.setDisplayGroup(&group);
    application().superDataBus()->fetchTable(&group, "OrviDroitLogin", "dlogValide = %@", {"O"}, {}, true);
    ASSERT_GT(group.displayedObjects().size(), 100);
    group.setSelectionIndexes({3});
    pump();
    EXPECT_EQ(table.numberOfRows(), group.displayedObjects().size());
    EXPECT_EQ(table.selectedRow(), 3);

    // Each test has its own copy: what it writes stays in it.
    bundle.exec("delete from ORVI_DROIT_LOGIN where DLOG_VALIDE = 'N'");
    EXPECT_EQ(bundle.value("select count(*) from ORVI_DROIT_LOGIN where DLOG_VALIDE = 'N'").toInt(), 0);
    EXPECT_NE(bundle.databasePath(), testsupport::demoDatabaseFile());
}

} // namespace

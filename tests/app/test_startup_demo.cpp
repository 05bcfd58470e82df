// The program's start-up on the demo database, as the screens' tests start it.
#include "app/Superviseur.h"

#include "platform/appkit/ComboBox.h"
#include "platform/appkit/SwapView.h"
#include "screens/Entete.h"
#include "screens/Fiche1.h"
#include "support/ScreenFixture.h"

namespace {

class DemoStartup : public testsupport::ScreenFixture<Superviseur> {
protected:
    void startApplication() override
    {
        ASSERT_TRUE(app->loadMainNib());
        app->finishLaunching();
    }
};

TEST_F(DemoStartup, NoPanelHeaderOnTheCurrentYearFirstScreenShown)
{
    EXPECT_EQ(app->userName(), demoUser());
    EXPECT_FALSE(app->journal().contains("openIdentification"));
    EXPECT_EQ(app->anneeReference(), 2024);
    EXPECT_EQ(app->entete()->annees()->numberOfItems(), 10); // key 0 is not a year
    EXPECT_EQ(app->headerArea()->contentView(), app->entete()->view());
    EXPECT_EQ(app->tabArea()->contentView(), app->fiche1()->view());
    EXPECT_EQ(app->delegate(), app.get());
    EXPECT_TRUE(presenter.presenter.alerts().isEmpty());
}

} // namespace

// Interface files: a Designer form registered under its name, loaded with an owner whose
// outlets and actions get connected, its windows and views handed to the owner.
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Nib.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "support/ScriptedPresenterScope.h"
#include "ui_KitTestForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace appkit;

APPKIT_REGISTER_NIB(KitTestForm)

namespace {

// A module as the program writes them: outlets and actions declared in the constructor.
class Module : public SwapViewItem {
public:
    Window *myWindow = nullptr;
    TextField *myField = nullptr;
    Button *myButton = nullptr;
    Matrix *myMatrix = nullptr;
    QStringList performed;
    int awakened = 0;

    Module()
    {
        bindOutlet("myWindow", &myWindow);
        bindOutlet("myField", &myField);
        bindOutlet("myButton", &myButton);
        bindOutlet("myMatrix", &myMatrix);
        bindAction("choisir:", [this](QObject *sender) { performed << "choisir: " + sender->objectName(); });
        bindAction("valider:", [this](QObject *sender) { performed << "valider: " + sender->objectName(); });
    }
    void awakeFromNib() override
    {
        ++awakened;
        // Outlets are connected before awakeFromNib.
        if (myField)
            myField->setStringValue(QStringLiteral("prêt"));
    }
};

using KitTestModule = Module;

class NibTest : public ::testing::Test {
protected:
    Application app;
    testsupport::ScriptedPresenterScope scope;
};

} // namespace

APPKIT_REGISTER_CLASS(KitTestModule)

TEST_F(NibTest, LoadingConnectsOutletsAndActionsAndWakesTheOwner)
{
    Module owner;
    ASSERT_TRUE(loadNibNamed(QStringLiteral("KitTestForm.nib"), &owner));
    ASSERT_NE(owner.myWindow, nullptr);
    ASSERT_NE(owner.myField, nullptr);
    ASSERT_NE(owner.myButton, nullptr);
    ASSERT_NE(owner.view(), nullptr);
    EXPECT_EQ(owner.awakened, 1);
    EXPECT_EQ(owner.myField->stringValue(), QStringLiteral("prêt"));

    // The window is a top-level window of its form's size and title, not yet shown; the
    // field and the button are inside it.
    EXPECT_TRUE(owner.myWindow->isWindow());
    EXPECT_EQ(owner.myWindow->parentWidget(), nullptr);
    EXPECT_FALSE(owner.myWindow->isVisible());
    EXPECT_EQ(owner.myWindow->size(), QSize(320, 140));
    EXPECT_EQ(owner.myWindow->title(), QStringLiteral("Fenêtre d'essai"));
    EXPECT_EQ(owner.myField->window(), owner.myWindow);
    EXPECT_EQ(owner.nibObjects().size(), 2);

    owner.myWindow->makeKeyAndOrderFront();
    owner.myButton->performClick();
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(owner.myField, &ret);
    EXPECT_EQ(owner.performed, QStringList({"valider: myButton", "valider: myField"}));

    // A matrix of the form sends its action to the owner too.
    ASSERT_NE(owner.myMatrix, nullptr);
    owner.myMatrix->renewRows(1, 2);
    owner.myMatrix->performClick(0, 1);
    EXPECT_EQ(owner.performed.last(), QStringLiteral("choisir: myMatrix"));

    // A control without target sends along the chain, up to the application.
    bool reached = false;
    app.bindAction(QStringLiteral("parLaChaine:"), [&](QObject *) { reached = true; });
    owner.myWindow->findChild<Button *>(QStringLiteral("chainButton"))->performClick();
    EXPECT_TRUE(reached);
}

TEST_F(NibTest, TheViewGoesIntoASwapViewAndEverythingDiesWithTheOwner)
{
    QPointer<Window> window;
    QPointer<QWidget> view;
    SwapView swap;
    {
        Module owner;
        ASSERT_TRUE(loadNibNamed(QStringLiteral("KitTestForm"), &owner));
        window = owner.myWindow;
        view = owner.view();
        swap.setContentView(owner.view());
        EXPECT_EQ(swap.contentView(), owner.view());
        EXPECT_EQ(owner.view()->parentWidget(), &swap);
        EXPECT_NE(owner.view()->findChild<QLabel *>(QStringLiteral("viewLabel")), nullptr);
        swap.setContentView(owner.view()); // again: stays
        EXPECT_EQ(swap.contentView(), owner.view());
    }
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(swap.contentView(), nullptr);
}

TEST_F(NibTest, UnknownInterfaceOrOutletOfTheWrongTypeFailsTheLoad)
{
    Module owner;
    EXPECT_FALSE(loadNibNamed(QStringLiteral("PasDeTelleInterface"), &owner));
    EXPECT_EQ(owner.awakened, 0);

    struct WrongOwner : NibOwner {
        TextField *myButton = nullptr; // the form's myButton is a button
        WrongOwner() { bindOutlet("myButton", &myButton); }
    } wrong;
    EXPECT_FALSE(loadNibNamed(QStringLiteral("KitTestForm"), &wrong));
    EXPECT_EQ(wrong.myButton, nullptr);
}

TEST_F(NibTest, SwapViewShowsOneViewAtATimeAndNilEmptiesIt)
{
    SwapView a, b;
    auto *v1 = new QWidget;
    auto *v2 = new QWidget;
    a.setContentView(v1);
    a.setContentView(v2);
    EXPECT_EQ(a.contentView(), v2);
    EXPECT_EQ(v1->parentWidget(), nullptr); // taken out, not destroyed
    EXPECT_FALSE(v1->isVisibleTo(&a));
    b.setContentView(v2); // moved to another swap view
    EXPECT_EQ(a.contentView(), nullptr);
    EXPECT_EQ(b.contentView(), v2);
    b.setContentView(nullptr);
    EXPECT_EQ(b.contentView(), nullptr);
    delete v1;
    delete v2;
}

// The kit's text field, pop-up button and colour well, fonts and colours.
#include "platform/appkit/Application.h"
#include "platform/appkit/ColorWell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/TextField.h"
#include "support/ScriptedPresenterScope.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace appkit;

namespace {
// Records each selector it is asked to perform, followed by the sender's object name, and returns
// true so the control treats the action as handled.
struct Target : Responder {
    QStringList performed;
    bool tryToPerform(const QString &selector, QObject *sender) override
    {
        // Entries read "selector senderName", e.g. "changerAnnee: popup"; the tests compare whole
        // lists of these strings.
        performed << selector + " " + sender->objectName();
        return true;
    }
};

// Members are built in declaration order and destroyed in reverse, so the application exists
// before the scoped presenter and the target, and outlives both.
class ControlsTest : public ::testing::Test {
protected:
    Application app;
    testsupport::ScriptedPresenterScope scope;
    Target target;
};
} // namespace

TEST_F(ControlsTest, TextFieldValues)
{
    TextField f;
    // Expected parsing: the leading integer is read and trailing text ignored ("12abc" gives 12),
    // leading spaces and a sign are accepted, text with no digits or empty text gives 0, and a
    // value past the int range clamps to INT_MAX.
    const std::pair<QString, int> ints[] = {{"12abc", 12}, {"  -7", -7}, {"abc", 0},
                                            {"", 0},       {"+3", 3},    {"99999999999", INT_MAX}};
    for (const auto &[text, value] : ints) {
        f.setStringValue(text);
        // Streaming the input text names the failing case in the test output.
        EXPECT_EQ(f.intValue(), value) << text.toStdString();
    }
    f.setIntValue(2024);
    EXPECT_EQ(f.stringValue(), QStringLiteral("2024"));

    f.setEditable(false);
    EXPECT_FALSE(f.isEditable());
    // Components are fractions of 255, so this colour's integer channels come back as 60, 170,
    // 255.
    const QColor lightBlue = colorWithCalibratedRed(60 / 255.0, 170 / 255.0, 1.0, 1.0);
    f.setBackgroundColor(lightBlue);
    EXPECT_EQ(f.backgroundColor(), lightBlue);

    TextField other;
    other.setStringValue(QStringLiteral("copie"));
    // The field takes the other field's string; the selection check that follows shows that
    // selecting all of it returns exactly that copied text.
    f.takeStringValueFrom(&other);
    EXPECT_EQ(f.stringValue(), QStringLiteral("copie"));
    f.selectText();
    EXPECT_EQ(f.selectedText(), QStringLiteral("copie"));
}

TEST_F(ControlsTest, PopUpButtonItemsSelectionAndAction)
{
    PopUpButton p;
    p.setObjectName(QStringLiteral("popup"));
    p.addItemsWithTitles({"fannKey", "Tous"});
    // Values inserted before the items already held, as the form helpers do.
    p.insertItemWithTitle(QStringLiteral("2023"), 0);
    p.insertItemWithTitle(QStringLiteral("2024"), 1);
    // Trace: after adding, [fannKey, Tous]; inserting 2023 at 0 gives [2023, fannKey, Tous];
    // inserting 2024 at 1 gives [2023, 2024, fannKey, Tous]; removing fannKey leaves [2023, 2024,
    // Tous].
    p.removeItemWithTitle(QStringLiteral("fannKey"));
    EXPECT_EQ(p.itemTitles(), QStringList({"2023", "2024", "Tous"}));
    p.selectItemAtIndex(1);
    EXPECT_EQ(p.indexOfSelectedItem(), 1);
    EXPECT_EQ(p.titleOfSelectedItem(), QStringLiteral("2024"));
    // Index -1 clears the selection, so the selected title is the null string.
    p.selectItemAtIndex(-1);
    EXPECT_EQ(p.titleOfSelectedItem(), QString());

    p.setTarget(&target);
    p.setAction(QStringLiteral("changerAnnee:"));
    // Emitting the signal stands for a user choice; the popup sends its action to its target with
    // itself as sender.
    emit p.activated(2); // the user picks an item
    EXPECT_EQ(target.performed, QStringList({"changerAnnee: popup"}));
}

TEST_F(ControlsTest, ColorWellAsksThePresenterAndSendsItsActionOnlyForAChosenColour)
{
    ColorWell well;
    well.setObjectName(QStringLiteral("vocationCW"));
    well.setTarget(&target);
    well.setAction(QStringLiteral("couleurChoisie:"));
    const QColor start = colorWithCalibratedRed(21 / 255.0, 94 / 255.0, 200 / 255.0, 1);
    well.setColor(start);

    // Answers are consumed in order: the first click gets the cancel, the second gets red.
    scope.presenter.answerNextColorPanel(std::nullopt); // cancelled
    scope.presenter.answerNextColorPanel(redColor());
    well.click();
    // A cancelled panel leaves the colour as it was and sends no action.
    EXPECT_EQ(well.color(), start);
    EXPECT_TRUE(target.performed.isEmpty());
    well.click();
    EXPECT_EQ(well.color(), redColor());
    EXPECT_EQ(target.performed, QStringList({"couleurChoisie: vocationCW"}));
    // Each panel opens on the well's current colour, and both opened while it was still the start
    // colour.
    EXPECT_EQ(scope.presenter.colorPanels(), QList<QColor>({start, start}));

    // A disabled well opens no panel, so the presenter's record stays at two.
    well.setEnabled(false);
    well.activate(); // a disabled well opens nothing
    EXPECT_EQ(scope.presenter.colorPanels().size(), 2);
}

TEST(Graphics, FontsByTheirClassicNames)
{
    // This test has no fixture, so a Qt application is created here before any font is resolved.
    Application::ensureQApplication();
    struct Case {
        QString name;
        bool bold;
        QFont::Style style;
    };
    // Names follow the Family-Bold / Family-Oblique pattern; the suffix sets weight and slant.
    const Case cases[] = {{"Helvetica", false, QFont::StyleNormal},
                          {"Helvetica-Bold", true, QFont::StyleNormal},
                          {"Helvetica-BoldOblique", true, QFont::StyleOblique},
                          {"Helvetica-Oblique", false, QFont::StyleOblique}};
    for (const Case &c : cases) {
        const QFont f = fontWithName(c.name, 12);
        const QFontInfo info(f);
        EXPECT_EQ(info.bold(), c.bold) << c.name.toStdString();
        EXPECT_EQ(f.style(), c.style) << c.name.toStdString();
        // The resolved font may be italic or oblique, so only the opposite of the requested style
        // is ruled out: normal must not resolve as italic, oblique must not resolve as normal.
        EXPECT_NE(info.style(), c.style == QFont::StyleNormal ? QFont::StyleItalic : QFont::StyleNormal)
            << c.name.toStdString();
        // The size is given in pixels, not points.
        EXPECT_EQ(f.pixelSize(), 12);
        // QFontInfo reports the font actually matched, so this expected family depends on the
        // fonts installed where the tests run.
        EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans")) << c.name.toStdString();
    }
    EXPECT_EQ(QFontInfo(fontWithName(QStringLiteral("Courier"), 10)).fixedPitch(), true);
}

TEST(Graphics, ColoursByComponentsAndByName)
{
    // 21/255.0 converts back to exactly 21, and likewise for the other channels.
    const QColor tree = colorWithCalibratedRed(21 / 255.0, 94 / 255.0, 200 / 255.0, 1);
    EXPECT_EQ(tree.red(), 21);
    EXPECT_EQ(tree.green(), 94);
    EXPECT_EQ(tree.blue(), 200);
    EXPECT_EQ(colorWithDeviceRed(1, 0, 0, 1), redColor());
    // Light gray's red channel is about 2/3, checked within a tolerance of 0.001.
    EXPECT_NEAR(lightGrayColor().redF(), 2.0 / 3.0, 1e-3);
    EXPECT_EQ(blackColor(), QColor(Qt::black));
    EXPECT_EQ(whiteColor(), QColor(Qt::white));
    // Clear is fully transparent: alpha 0.
    EXPECT_EQ(clearColor().alpha(), 0);
}

// The editor's tool strip in the real hub window: a tool whose kind is built arms it, one that is not says
// so and stays unarmed.
#include "HubFixture.h"

#include "document/ObjectRegistry.h"

#include "app/CaptureCommands.h"
#include "core/Settings.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "editor/ToolCommands.h"
#include "ui/CtrlToolbar.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the tool strip by mouse clicks, by letter keys and through the Draw menu, then reads the
// result from objects.createOnClick of the document: the armed kind's registry name such as
// "ObjRectangle", or an empty text when nothing is armed. A white 300 × 200 screenshot is loaded
// and the window exposed before input is sent. What a refused tool tells the user is read from the
// shared Notifier, which outlives a single step and so is hidden before a new notice is expected.
class ToolStrip : public hubtest::HubTest {
protected:
    // Matches the start of the accessible name without regard to case, so the name may go on after
    // the title. The first match in strip order wins. Null means no such button, so callers assert
    // the result before they use it.
    QAbstractButton* button(const QString& text) {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->accessibleName().startsWith(text, Qt::CaseInsensitive)) return b;
        return nullptr;
    }
};

TEST_F(ToolStrip, AToolWhoseKindIsNotBuiltSaysSoAndStaysUnarmed) {
    QImage shot(300, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Document& doc = appl->document();

    QAbstractButton* rectangle = button("Rectangle");
    ASSERT_TRUE(rectangle);
    QTest::mouseClick(rectangle, Qt::LeftButton);
    EXPECT_EQ(doc.objects.createOnClick, "ObjRectangle");

    // Nothing disarms Rectangle in between: choosing a tool has to replace the one armed before.
    QAbstractButton* text = button("Text");
    ASSERT_TRUE(text);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(doc.objects.createOnClick, "ObjText");

    QAbstractButton* magnifier = button("Magnifier");
    ASSERT_TRUE(magnifier);
    QTest::mouseClick(magnifier, Qt::LeftButton);
    EXPECT_EQ(doc.objects.createOnClick, "ObjMagnifier");

    // Every kind of the strip is built now; a kind that is not (the ruler annotation, until it lands)
    // still says so when chosen.
    if (ObjectRegistry::find("ObjRuler")) return;
    // Clears a notice left from earlier, so that the state read below comes from this choice of
    // the ruler.
    Notifier::shared().hideNow();
    ToolCommands::selectTool(window->session(), ObjectKind::Ruler, "toolbar");
    // Magnifier was still armed from the click above, so an empty kind here proves that a refused
    // tool also drops the previous one.
    EXPECT_EQ(doc.objects.createOnClick, "");
    ASSERT_TRUE(Notifier::shared().view());
    EXPECT_NE(Notifier::shared().state(), "hidden");
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Not available");
    EXPECT_EQ(Notifier::shared().view()->message()->text(),
              "The Ruler tool is not available in this version");
}

TEST_F(ToolStrip, ToolLettersArmTheirToolsAndVGoesBackToThePointer) {
    QImage shot(300, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    window->show();
    // This test types instead of clicking, so it asks for the window to be active as well as
    // exposed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Document& doc = appl->document();
    const std::pair<Qt::Key, const char*> letters[] = {
        {Qt::Key_R, "ObjRectangle"}, {Qt::Key_O, "ObjOval"},    {Qt::Key_A, "ObjArrow"},
        {Qt::Key_L, "ObjLine"},      {Qt::Key_C, "ObjCounter"}, {Qt::Key_S, "ObjSpotlight"},
        {Qt::Key_T, "ObjText"},      {Qt::Key_B, "ObjConceal"}};
    // V after each letter makes every round start unarmed, and leaves nothing armed for the checks
    // after the loop.
    for (const auto& [key, kind] : letters) {
        SCOPED_TRACE(kind);
        QTest::keyClick(window, key);
        EXPECT_EQ(doc.objects.createOnClick, kind);
        QTest::keyClick(window, Qt::Key_V);
        EXPECT_EQ(doc.objects.createOnClick, "");
    }
    // A letter of a kind that is not built (yet) says so.
    const std::pair<Qt::Key, const char*> maybeUnbuilt[] = {{Qt::Key_L, "Line"},      {Qt::Key_C, "Counter"},
                                                            {Qt::Key_S, "Spotlight"}, {Qt::Key_D, "Freehand"},
                                                            {Qt::Key_H, "Highlighter"}, {Qt::Key_B, "Conceal"}};
    // Only the first kind missing from the registry is tried, then the loop ends. The names lack
    // the registry's prefix, so "Line" is looked up as "ObjLine". With all six registered, no key
    // is pressed here.
    for (const auto& [key, kind] : maybeUnbuilt) {
        if (ObjectRegistry::find(QString("Obj") + kind)) continue;
        Notifier::shared().hideNow();
        QTest::keyClick(window, key);
        EXPECT_EQ(doc.objects.createOnClick, "");
        ASSERT_TRUE(Notifier::shared().view());
        EXPECT_TRUE(Notifier::shared().view()->message()->text().endsWith("tool is not available in this version"));
        break;
    }
    // With Shift the letter is no tool key.
    QTest::keyClick(window, Qt::Key_R, Qt::ShiftModifier);
    // The tool was already unarmed before this key, so a Shift+R taken for plain R would show up
    // as "ObjRectangle".
    EXPECT_EQ(doc.objects.createOnClick, "");
}

// Whatever arms a tool marks its button: the Draw menu of the window's menu bar, and the starting tool a
// new screenshot comes with.
TEST_F(ToolStrip, TheDrawMenuAndTheStartingToolMarkTheirButton) {
    // The menus have to be attached first: the search below finds the Draw item among the window's
    // descendants.
    app->menu().attach(window);
    QImage shot(300, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Document& doc = appl->document();

    QAction* rectangleItem = nullptr;
    for (QAction* a : window->findChildren<QAction*>())
        if (a->objectName() == "menuRectangle:") rectangleItem = a;
    ASSERT_TRUE(rectangleItem) << "no Draw > Rectangle in the window's menus";
    // Runs the item's action without opening the menu. A disabled action would do nothing, and the
    // next check would fail.
    rectangleItem->trigger();
    EXPECT_EQ(doc.objects.createOnClick, "ObjRectangle");
    ASSERT_TRUE(button("Rectangle"));
    EXPECT_TRUE(button("Rectangle")->isChecked());

    // The value comes first, the key second. It is set before the next load because the starting
    // tool is taken up when a screenshot arrives.
    Settings::shared().setString("oval", "defaultTool");
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    EXPECT_EQ(doc.objects.createOnClick, "ObjOval");
    ASSERT_TRUE(button("Oval"));
    EXPECT_TRUE(button("Oval")->isChecked());
    // Rectangle was marked a moment ago, so this shows that the mark moves and does not add up.
    EXPECT_FALSE(button("Rectangle")->isChecked());
}

} // namespace

// The tool strip: which tools fit, the overflow menu with its key equivalents, the selection that
// follows a tool into the overflow, and pointer reports for tooltips.
#include "ui/CtrlToolbar.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlButtonHover.h"
#include "ui/ImageResource.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds tool strips of known width and checks which tools stay as buttons and which move to the
// overflow menu, then what selecting, clicking and pointing report. The fixture registers images,
// sets the limit, fills the bar and gives it a size before the window shows; a test may resize it
// later to move tools in or out of the menu. Solid-colour squares serve as tool images, each
// numbered one with its own green value, so that one pixel tells whose image was drawn.
QPixmap square(QColor c, QSize s = QSize(20, 20)) {
    QPixmap pm(s);
    pm.fill(c);
    return pm;
}

// Titles read "Tool 0 (A)", "Tool 1 (B)" and so on; the menu items split off the letter in
// brackets as their key.
QList<CtrlToolbar::Tool> tools(int n) {
    QList<CtrlToolbar::Tool> list;
    for (int i = 0; i < n; ++i)
        list.append({QString("t%1").arg(i), QString("Tool %1 (%2)").arg(i).arg(QChar('A' + i)),
                     QString("tool-%1").arg(i)});
    return list;
}

struct Strip {
    // A given list replaces the n numbered tools, and n is then ignored.
    explicit Strip(int n, int width, int cap = 999, QList<CtrlToolbar::Tool> list = {}) {
        for (int i = 0; i < 12; ++i)
            ImageResource::registerImage(QString("tool-%1").arg(i), square(QColor(200, 10 * i, 0)));
        window.resize(width + 40, 60);
        bar = new CtrlToolbar(&window);
        bar->maxCapacity = cap;
        bar->rebuildMoreMenu(list.isEmpty() ? tools(n) : list);
        bar->setGeometry(20, 10, width, 26);
        window.show();
    }
    // isHidden tells whether the button itself was hidden, whatever the state of its window.
    int visibleTools() const {
        int n = 0;
        for (auto* b : bar->toolButtons())
            n += b->isHidden() ? 0 : 1;
        return n;
    }
    QList<int> menuVisible() const {
        QList<int> shown;
        for (int i = 0; i < bar->toolButtons().size(); ++i)
            if (bar->menuItem(i)->isVisible()) shown.append(i);
        return shown;
    }
    QWidget window;
    CtrlToolbar* bar = nullptr;
};

} // namespace

TEST(CtrlToolbarTest, ShowsWhatFitsAndPutsTheRestInTheMenu) {
    struct Case {
        int tools, width, cap;
        int visible;
        bool more;
        int moreX;
        QList<int> menu;
    };
    // A tool takes 30 pixels plus a gap of 2, and the last needs no gap, so (width + 2) / 32 slots
    // fit. At 200 that is 202 / 32 = 6: five tools, then the more button at 5 * 32 = 160. At 400
    // the 12 slots are cut to 3 by the cap, and the more button uses one of them.
    const Case cases[] = {
        {10, 200, 999, 5, true, 160, {5, 6, 7, 8, 9}},
        {10, 318, 999, 10, false, 0, {}},    // floor(320) / 32 = 10: all fit
        {3, 30, 999, 0, true, 0, {0, 1, 2}}, // one item wide
        {10, 400, 3, 2, true, 64, {2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        Strip s(c.tools, c.width, c.cap);
        EXPECT_EQ(s.visibleTools(), c.visible) << c.width;
        EXPECT_EQ(!s.bar->btnMore->isHidden(), c.more) << c.width;
        if (c.more) {
            EXPECT_EQ(s.bar->btnMore->x(), c.moreX);
        }
        EXPECT_EQ(s.menuVisible(), c.menu) << c.width;
    }
}

TEST(CtrlToolbarTest, NaturalWidthHoldsEveryToolAndMinimumIsOneItem) {
    Strip s(7, 300);
    EXPECT_EQ(s.bar->sizeHint(), QSize(7 * 32 + 2, 26));
    EXPECT_EQ(s.bar->minimumSizeHint().width(), 30);
}

TEST(CtrlToolbarTest, MenuItemsTakeTheKeyFromTheTitle) {
    Strip s(0, 200, 999,
            {{"a", "Add Capture (Ctrl+A)", "tool-1"},
             {"d", "Freehand Drawing (D)", "tool-2"},
             {"p", "Plain", "tool-3"},
             {"v", "Paste Image (⌘V)", "tool-4"}});
    // The bracketed part is cut from the text and becomes the shortcut; both Ctrl+ and ⌘ turn into
    // Qt::CTRL, and a title without brackets gets no shortcut.
    EXPECT_EQ(s.bar->menuItem(0)->text(), "Add Capture");
    EXPECT_EQ(s.bar->menuItem(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(s.bar->menuItem(1)->text(), "Freehand Drawing");
    EXPECT_EQ(s.bar->menuItem(1)->shortcut(), QKeySequence(Qt::Key_D));
    EXPECT_EQ(s.bar->menuItem(2)->text(), "Plain");
    EXPECT_TRUE(s.bar->menuItem(2)->shortcut().isEmpty());
    EXPECT_EQ(s.bar->menuItem(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
}

TEST(CtrlToolbarTest, SelectTurnsOnEveryMatchingTool) {
    Strip s(0, 300, 999,
            {{"a", "Arrow (A)", "tool-1"}, {"l", "Line Arrow (L)", "tool-2"}, {"r", "Rect (R)", "tool-3"}});
    // The text is looked for within the titles, ignoring case, so it matches both Arrow (A) and
    // Line Arrow (L).
    s.bar->select("arrow");
    EXPECT_TRUE(s.bar->toolButtons()[0]->isChecked());
    EXPECT_TRUE(s.bar->toolButtons()[1]->isChecked());
    EXPECT_FALSE(s.bar->toolButtons()[2]->isChecked());
}

TEST(CtrlToolbarTest, SelectedToolInTheOverflowLightsTheMoreButton) {
    // 322 / 32 = 10 slots, so all ten tools fit at first. At 200, tools 5 to 9 move into the menu,
    // the selected one among them.
    Strip s(10, 320);
    s.bar->select("Tool 8");
    EXPECT_FALSE(s.bar->btnMore->isChecked());
    s.bar->resize(200, 26);
    auto* more = qobject_cast<CtrlButton*>(s.bar->btnMore);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isChecked());
    // The composite shows the hidden tool's image under the badge.
    const QImage composite = more->imageMain.pixmap(24, 20).toImage();
    EXPECT_EQ(composite.size(), QSize(24, 20));
    // The green value is 10 times the tool number: 80 stands for tool 8.
    EXPECT_EQ(composite.pixelColor(2, 3), QColor(200, 80, 0));
    s.bar->resize(320, 26);
    EXPECT_FALSE(more->isChecked());
    EXPECT_NE(more->imageMain.pixmap(24, 20).toImage().pixelColor(2, 3), QColor(200, 80, 0));
}

TEST(CtrlToolbarTest, ClicksKeepOneToolOnAndMenuChoicesClearFirst) {
    Strip s(4, 300);
    QStringList reports;
    s.bar->callback = [&](QObject*, const QString& title) { reports << title; };
    QTest::mouseClick(s.bar->toolButtons()[1], Qt::LeftButton);
    QTest::mouseClick(s.bar->toolButtons()[2], Qt::LeftButton);
    EXPECT_FALSE(s.bar->toolButtons()[1]->isChecked());
    EXPECT_TRUE(s.bar->toolButtons()[2]->isChecked());
    EXPECT_EQ(reports, QStringList({"Tool 1 (B)", "Tool 2 (C)"}));

    bool clearedBeforeReport = false;
    // The check sits inside the callback because the order matters: the old selection must be off
    // before the choice is reported. The sender is the menu action, and the title comes without
    // its key, unlike the button clicks above.
    s.bar->callback = [&](QObject* sender, const QString& title) {
        clearedBeforeReport = !s.bar->toolButtons()[2]->isChecked();
        reports << title;
        EXPECT_EQ(sender, s.bar->menuItem(3));
    };
    s.bar->menuItem(3)->trigger();
    EXPECT_TRUE(clearedBeforeReport);
    EXPECT_EQ(reports.last(), "Tool 3");
}

TEST(CtrlToolbarTest, MoreButtonOpensTheMenuAtItsCorner) {
    Strip s(10, 200);
    const QPoint corner = s.bar->btnMore->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(s.bar->moreMenuPosition(), corner + QPoint(-11, 8));
    // The click comes back while the menu is still open, so opening it must not block.
    QTest::mouseClick(s.bar->btnMore, Qt::LeftButton);
    EXPECT_TRUE(s.bar->backupMenu->isVisible());
    s.bar->backupMenu->close();
}

TEST(CtrlToolbarTest, PointerReportsTheToolUnderItAndLeaving) {
    Strip s(4, 300);
    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    QString title;
    int x = -1;
    bool hidden = false;
    s.bar->tooltipCallback = [&](const QString& t, int cx) {
        title = t;
        x = cx;
    };
    s.bar->tooltipCallbackHide = [&] { hidden = true; };
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 13), QPointF(40, 13), s.bar->mapToGlobal(QPointF(40, 13)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.bar, &move);
    EXPECT_EQ(title, "Tool 1 (B)");
    EXPECT_EQ(x, 20 + 47); // centre of 32..62, in window coordinates
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(s.bar, &leave);
    EXPECT_TRUE(hidden);
}

TEST(CtrlToolbarTest, APointerMovingOverAButtonReachesTheStrip) {
    // Through the window, as real pointer moves come: the button under the pointer gets the move first.
    for (bool hoverStyle : {false, true}) {
        QWidget window;
        window.resize(340, 60);
        auto* bar = new CtrlToolbar(&window);
        // Both button styles are tried, and the style is set before rebuildMoreMenu fills the bar.
        bar->isHoverStyle = hoverStyle;
        bar->rebuildMoreMenu(tools(4));
        bar->setGeometry(20, 10, 300, 26);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QString title;
        int x = -1;
        bar->tooltipCallback = [&](const QString& t, int cx) {
            title = t;
            x = cx;
        };
        // From off the strip first: a move to where the pointer already is gets dropped.
        QTest::mouseMove(window.windowHandle(), QPoint(5, 50));
        // Window coordinates: the strip's offset (20, 10) plus (40, 13) inside the strip, which
        // lies on the second tool.
        QTest::mouseMove(window.windowHandle(), QPoint(20 + 40, 10 + 13));
        QCoreApplication::processEvents();
        EXPECT_EQ(title, "Tool 1 (B)") << hoverStyle;
        EXPECT_EQ(x, 20 + 47) << hoverStyle;
    }
}

TEST(CtrlToolbarTest, TintFollowsWindowActivation) {
    Strip s(2, 300);
    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    // Read while the window is active; once the other window takes over, the strip's tint must be
    // fainter and its buttons must carry the same tint.
    const double activeAlpha = s.bar->tintColor().alphaF();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_LT(s.bar->tintColor().alphaF(), activeAlpha);
    auto* b = qobject_cast<CtrlButton*>(s.bar->toolButtons()[0]);
    ASSERT_TRUE(b && b->contentTint);
    EXPECT_EQ(*b->contentTint, s.bar->tintColor());
}

TEST(CtrlToolbarTest, HoverStyleButtonDrawsItsImageCentred) {
    CtrlButtonHover b;
    b.resize(30, 26);
    // A 20 by 10 image in a 30 by 26 button starts at (5, 8) and covers x 5 to 24 and y 8 to 17.
    // So (6, 9) is just inside, while (3, 13) and (15, 6) are outside.
    b.setImage(square(Qt::red, QSize(20, 10)));
    const QImage img = b.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // Positions are in widget pixels, while the grabbed image may hold more pixels on a
    // high-density screen.
    auto at = [&](int x, int y) { return img.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(at(15, 13), QColor(Qt::red));
    EXPECT_EQ(at(6, 9), QColor(Qt::red));
    EXPECT_NE(at(3, 13), QColor(Qt::red));
    EXPECT_NE(at(15, 6), QColor(Qt::red));
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1); // on press, not release
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(CtrlToolbarTest, FlashKeepsTheSelectionAndBrieflyHighlightsIt) {
    Strip s(3, 300);
    s.bar->select("Tool 1");
    // The flash shows as a pressed look, which is apart from the checked state, so the selection
    // survives it.
    s.bar->flashSelected();
    QAbstractButton* b = s.bar->toolButtons()[1];
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(b->isDown());
    EXPECT_FALSE(s.bar->toolButtons()[0]->isDown());
    // No hand-driven clock here: the flash ends in real time, so the test waits for it.
    EXPECT_TRUE(WaitFor::condition([&] { return !b->isDown(); }, "the flash to end"));
    EXPECT_TRUE(b->isChecked());
}

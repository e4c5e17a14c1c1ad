// The gallery under the real X server, used with the real pointer and keyboard (xdotool): clicks and
// modifier clicks select, keys move the selection, a double-click opens, a right-click asks for the menu,
// and tiles dragged out land as files in another program. What the screen shows is read back from it.
#include "GalleryFixture.h"

#include "platform/WindowServer.h"

#include "support/DropReceiver.h"
#include "support/SpinUntil.h"
#include "support/TestEvents.h"
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

using namespace gallerytest;

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           WaitFor::xEventsHandled();
}

QStringList at(QPoint p) {
    return {QString::number(p.x()), QString::number(p.y())};
}

class GalleryX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        ASSERT_TRUE(dir.isValid());
        markTestEvents();
        w.gallery->setGalleryLayout(GalleryLayout::Rows);
        w.window->move(40, 40);
        w.window->show();
        ASSERT_TRUE(WaitFor::windowSettled(w.window.get()));
        w.gallery->setRecords(writeShots(dir, 8));
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
        ASSERT_TRUE(WaitFor::painted(w.grid()->viewport()));
    }
    QPoint centreOf(int item) const {
        GalleryItemView* tile = w.grid()->tile(item);
        return tile ? tile->mapToGlobal(tile->rect().center()) : QPoint();
    }
    // The pointer comes to the tile from beside it, so the window has its enter before the press.
    bool pointAt(int item) {
        const QPoint p = centreOf(item);
        return !p.isNull() && xdotool(QStringList{"mousemove", "--sync"} + at(p + QPoint(3, 3))) &&
               xdotool(QStringList{"mousemove", "--sync"} + at(p));
    }
    bool click(int item, const QString& modifier = {}) {
        if (!pointAt(item)) return false;
        if (modifier.isEmpty()) return xdotool({"click", "1"});
        return xdotool({"keydown", modifier}) && xdotool({"click", "1"}) && xdotool({"keyup", modifier});
    }
    bool key(const QString& keys) { return xdotool({"key", keys}); }
    // What the screen shows on each tile in view (the selected ones are tinted) is its own file's picture.
    void expectTilesShowTheirOwnFiles() {
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
        ASSERT_TRUE(WaitFor::painted(w.grid()->viewport()));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect view(w.grid()->viewport()->mapToGlobal(QPoint(0, 0)), w.grid()->viewport()->size());
        int seenTiles = 0;
        for (int item : w.grid()->visibleItems()) {
            GalleryItemView* tile = w.grid()->tile(item);
            const QRect r(tile->mapToGlobal(QPoint(0, 0)), tile->size());
            const QPoint probe = r.center() + QPoint(r.width() / 4, 0);
            if (!view.contains(probe) || w.gallery->selection().contains(item)) continue;
            ++seenTiles;
            const QColor seen = screen.pixelColor(probe);
            const QColor want = colourOf(item);
            EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                          std::abs(seen.blue() - want.blue()),
                      6)
                << "tile " << item;
        }
        EXPECT_GT(seenTiles, 0);
    }

    QTemporaryDir dir;
    GalleryWindow w;
};

QSet<int> items(std::initializer_list<int> list) {
    return QSet<int>(list);
}

} // namespace

TEST_F(GalleryX11, ClicksAndKeysSelectAndADoubleClickOpens) {
    QSignalSpy changed(w.gallery, &GalleryDelegate::selectionChanged);
    QSignalSpy opened(w.gallery, &GalleryDelegate::itemActivated);
    ASSERT_TRUE(click(0));
    EXPECT_EQ(w.gallery->selection(), items({0}));
    EXPECT_EQ(w.gallery->lastSelectedItem(), 0);
    EXPECT_GT(changed.count(), 0);
    ASSERT_TRUE(click(3, "ctrl"));
    EXPECT_EQ(w.gallery->selection(), items({0, 3}));
    ASSERT_TRUE(click(5, "shift")); // the run from the focused tile
    EXPECT_EQ(w.gallery->selection(), items({0, 3, 4, 5}));
    EXPECT_EQ(w.gallery->lastSelectedItem(), 5);
    ASSERT_TRUE(click(4)); // one of several: it alone stays when the button comes up
    EXPECT_EQ(w.gallery->selection(), items({4}));
    EXPECT_EQ(w.gallery->lastSelectedItem(), 4); // the others' deselection does not take the focus away
    ASSERT_TRUE(click(2));
    ASSERT_TRUE(click(4)); // 4, 2, 4 in quick succession: no double-click
    EXPECT_EQ(w.gallery->lastSelectedItem(), 4);
    ASSERT_TRUE(key("Down"));
    EXPECT_EQ(w.gallery->selection(), items({6}));
    ASSERT_TRUE(key("shift+Up"));
    EXPECT_EQ(w.gallery->selection(), items({4, 5, 6}));
    EXPECT_EQ(w.gallery->lastSelectedItem(), 4);
    ASSERT_TRUE(key("ctrl+a"));
    EXPECT_EQ(w.gallery->selection().size(), 8);
    EXPECT_EQ(opened.count(), 0);

    ASSERT_TRUE(pointAt(2));
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toInt(), 2);
    EXPECT_EQ(w.gallery->selection(), items({2}));
    ASSERT_TRUE(xdotool({"keydown", "shift"}) && xdotool({"click", "--repeat", "2", "--delay", "80", "1"}) &&
                xdotool({"keyup", "shift"}));
    EXPECT_EQ(opened.count(), 1); // not with a modifier held

    expectTilesShowTheirOwnFiles();
}

TEST_F(GalleryX11, ARightClickSelectsForTheMenuThroughTheWindowAndAsksForIt) {
    QStringList asked;
    w.gallery->setContextMenuSelector([&](const QString& name) { asked << name; });
    QSignalSpy menu(w.gallery, &GalleryDelegate::contextMenuRequested);
    ASSERT_TRUE(click(2));
    ASSERT_TRUE(pointAt(4));
    ASSERT_TRUE(xdotool({"click", "3"}));
    ASSERT_TRUE(spinUntil([&] { return menu.count() == 1; }, 3000)) << "no menu was asked for";
    EXPECT_EQ(asked, QStringList{"shot-004.png"});
    EXPECT_EQ(menu.first().at(0).toInt(), 4);
    EXPECT_LE((menu.first().at(1).toPoint() - centreOf(4)).manhattanLength(), 2);
    EXPECT_EQ(w.gallery->selection(), items({2})); // the window's selector decides what joins
}

TEST_F(GalleryX11, DraggingSelectedTilesDropsTheirFilesOnAnotherProgram) {
    DropReceiver receiver;
    ASSERT_TRUE(receiver.start(QRect(800, 450, 200, 150))) << "the receiving program did not come up";
    QSignalSpy started(w.gallery, &GalleryDelegate::dragOutStarted);
    ASSERT_TRUE(click(1));
    ASSERT_TRUE(click(2, "ctrl"));
    ASSERT_TRUE(pointAt(2));
    ASSERT_TRUE(receiver.dragHere(centreOf(2))) << "drag started: " << started.count();
    std::optional<DropReceiver::Drop> drop;
    ASSERT_TRUE(spinUntil([&] { return (drop = receiver.dropped(10)).has_value(); }, 10000))
        << "the other program got no drop (drag started: " << started.count() << ")";
    ASSERT_TRUE(drop->formats.contains("text/uri-list")) << drop->formats.join(' ').toStdString();
    EXPECT_EQ(drop->urls, (QList<QUrl>{w.gallery->records()[1].url, w.gallery->records()[2].url}));
    EXPECT_EQ(started.count(), 1);
    const QVariantList drags = eventsNamed("lib:dragout");
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags.first().toMap().value("rep").toInt(), 2);
    EXPECT_EQ(w.gallery->selection(), items({1, 2})); // a drag keeps the selection
}

TEST_F(GalleryX11, TheWheelScrollsThroughRecycledTilesThatEachShowTheirOwnFile) {
    w.gallery->setRecords(writeShots(dir, 60));
    ASSERT_TRUE(pointAt(0));
    // Down the grid and back up part of the way, faster than the pictures decode.
    QStringList wheel{"click", "--repeat", "12", "--delay", "15", "5"};
    ASSERT_TRUE(xdotool(wheel));
    ASSERT_GT(w.grid()->visibleItems().first(), 8) << "the wheel did not scroll the grid";
    expectTilesShowTheirOwnFiles();
    wheel[5] = "4";
    wheel[2] = "5";
    ASSERT_TRUE(xdotool(wheel));
    expectTilesShowTheirOwnFiles();
}

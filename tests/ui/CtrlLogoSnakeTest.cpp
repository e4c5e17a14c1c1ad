// The logo's game: worked games on a hand-driven clock with a given random source, the bait rule, the
// score digits, the cells' pixels, and the leaderboard post to a local server.
#include "ui/CtrlLogoSnake.h"

#include "core/Settings.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/AlertWatch.h"
#include "support/FakeOpener.h"
#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/TestEvents.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace {

// Plays the logo's snake game without waiting and without chance: ticks happen when the clock is
// advanced, and bait positions come from a queue filled by the test. The queue is loaded before
// the game starts, because the first bait is drawn during the start; after each tick a test can
// read the snake, score, bait or lit cells. The leaderboard tests build on the same fixture and
// add a local server, with the web service setting pointed at it. These constants are the key
// codes passed to handleKey.
constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

// The field is 18 cells wide and 8 high, with y growing upwards. A new snake covers (4, 3) to (7,
// 3), tail first in the list, and heads right.
class LogoSnakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        markTestEvents();
        game.setTimerSource(&clock);
        // Draws come from the queue; an empty queue gives (1, 1).
        game.setRandomSource([this](int) {
            if (draws.empty()) return 1;
            // A bait takes two draws, x and then y. The argument is ignored, so a test can hand
            // out cells the game has to refuse.
            const int v = draws.front();
            draws.pop_front();
            return v;
        });
    }
    // Runs the pending tick on the game's own timer chain.
    void nextTick() {
        ASSERT_TRUE(game.ticking()) << "no tick pending";
        // The first tick comes 0.4 s after a start and later ones after delay() milliseconds: 200
        // / 1000 = 0.2 s at the beginning. The delay is read before advancing, because eating
        // shortens it for the tick after.
        clock.advance(firstTick ? 0.4 : game.delay() / 1000.0);
        firstTick = false;
    }
    void start(std::initializer_list<int> baitDraws) {
        draws.assign(baitDraws.begin(), baitDraws.end());
        firstTick = true;
        game.start();
    }
    QString shownCells() const {
        QString out;
        for (int y = CtrlLogoSnake::rows - 1; y >= 0; --y) {
            for (int x = 0; x < CtrlLogoSnake::cols; ++x)
                out += game.cell(x, y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }

    ManualTimerSource clock;
    CtrlLogoSnake game;
    std::deque<int> draws;
    bool firstTick = true;
};

TEST_F(LogoSnakeTest, UnsteeredSnakeRunsRightAndCrashesIntoTheWallOnTheEleventhTick) {
    start({0, 7, 2, 6}); // a corner is drawn first and refused
    EXPECT_EQ(game.bait(), QPoint(2, 6));
    EXPECT_TRUE(game.isOn());
    EXPECT_TRUE(game.fieldShown());
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(0.39);
    EXPECT_EQ(game.snake().last(), QPoint(7, 3)) << "the first move comes 0.4 s after the start";
    clock.advance(0.01);
    EXPECT_EQ(game.snake().last(), QPoint(8, 3));
    // The head reached x = 8 on the first tick; nine more bring it to 17, the last column. The
    // eleventh would leave the field.
    for (int t = 2; t <= 10; ++t)
        clock.advance(0.2);
    EXPECT_EQ(game.snake().last(), QPoint(17, 3));
    EXPECT_TRUE(game.playing());
    clock.advance(0.2);
    EXPECT_FALSE(game.playing());
    EXPECT_TRUE(game.isOn()) << "the score stays up";
    EXPECT_EQ(eventsNamed("snake:stop").size(), 1);
    EXPECT_EQ(eventsNamed("snake:stop").value(0).toMap().value("score").toInt(), 0);
    // A score of 0 brings no name prompt, so the score's 1.5 s on screen start at once: 1.49 s is
    // too early, 0.01 s more ends it.
    clock.advance(1.49);
    EXPECT_TRUE(game.isOn());
    clock.advance(0.01);
    EXPECT_FALSE(game.isOn());
    EXPECT_FALSE(game.fieldShown());
    EXPECT_EQ(clock.pending(), 0) << "the chain ends with the logo back";
}

TEST_F(LogoSnakeTest, TurnsQueueOnePerTickAndReversalsAreIgnored) {
    start({2, 6});
    game.handleKey(kLeft, 0, {});
    EXPECT_TRUE(game.newDirection().isEmpty()) << "a reversal";
    game.handleKey(kRight, 0, {});
    EXPECT_TRUE(game.newDirection().isEmpty()) << "a repeat";
    game.handleKey(49, 0, " ");
    game.handleKey(kUp, 0, {});
    game.handleKey(kDown, 0, {}); // reverses the queued turn: ignored
    // Left would reverse the current direction, yet it is taken: a key is compared with the last
    // queued turn, here up, and with the current direction when nothing is queued.
    game.handleKey(kLeft, 0, {});
    EXPECT_EQ(game.newDirection(), QStringList({"up", "left"}));
    nextTick();
    EXPECT_EQ(game.snake().last(), QPoint(7, 4));
    EXPECT_EQ(game.direction(), "up");
    nextTick();
    EXPECT_EQ(game.snake().last(), QPoint(6, 4));
    EXPECT_EQ(game.direction(), "left");
    // Down now runs into the cell the tail is about to leave: that is a crash.
    game.handleKey(kDown, 0, {});
    // The snake is now (6, 3), (7, 3), (7, 4), (6, 4). Moving down from (6, 4) hits (6, 3), as the
    // crash check counts the tail before it moves on.
    EXPECT_EQ(game.snake().first(), QPoint(6, 3));
    nextTick();
    EXPECT_FALSE(game.playing());
}

TEST_F(LogoSnakeTest, EatingGrowsScoresAndSpeedsUpAndTheBaitAvoidsSnakeAndCorners) {
    // The second bait: the snake's own cell and a corner are drawn and refused.
    start({9, 3, /*after eating:*/ 8, 3, 17, 7, 12, 5});
    EXPECT_EQ(game.bait(), QPoint(9, 3));
    nextTick();
    nextTick();
    EXPECT_EQ(game.score(), 1);
    // The first tick moved the tail from (4, 3) to (5, 3); eating on the second keeps it there, so
    // the snake spans x 5 to 9.
    EXPECT_EQ(game.snake().size(), 5);
    EXPECT_EQ(game.snake().first(), QPoint(5, 3)) << "the tail stayed";
    EXPECT_EQ(game.delay(), 192);
    EXPECT_EQ(game.bait(), QPoint(12, 5));
    EXPECT_EQ(game.cell(12, 5), 1);
    EXPECT_EQ(game.cell(9, 3), 1);
    EXPECT_EQ(game.cell(4, 3), 0);
}

TEST_F(LogoSnakeTest, DelayShrinksByFourPercentUntilItSettles) {
    // Each bait sits in front of the head; the snake turns up at the wall, which is far enough for these.
    const QList<int> expected{192, 184, 177, 170, 163, 156, 150, 144, 138};
    start({8, 3});
    // Each step is rounded before the next: 192 * 0.96 = 184.32 gives 184, and 184 * 0.96 = 176.64
    // gives 177. The next bait is queued before the tick because eating draws it within that tick.
    for (int i = 0; i < expected.size(); ++i) {
        draws = {9 + i, 3};
        nextTick();
        EXPECT_EQ(game.delay(), expected[i]) << "after eating " << i + 1;
    }
    // The same rule worked out on its own: it stops at 12, since 12 * 0.96 = 11.52 rounds back to
    // 12.
    int d = 200;
    for (int i = 0; i < 200; ++i)
        d = int(std::lround(d * 0.96));
    EXPECT_EQ(d, 12);
}

TEST_F(LogoSnakeTest, SnakeThatLeavesNoFreeCellForTheBaitEndsTheGame) {
    // From the start, a route through every cell but the corners; each bait lies on the next cell of it.
    const QString route =
        "RRRRRRRRRRULLLLLLLLLLLLLLDLULDDRRRRRRRRRRRRRRRRDLDLULDLULDLULDLULDLULDLULDLULDLULUUUUURURRRRRRRR"
        "RRRRRRRDRDLLULDLULDLULDLULDLULDLULDLULDL";
    // 18 * 8 = 144 cells, less 4 corners and the 4 cells the snake starts on, leaves 136 moves,
    // each onto a bait. After the last one the snake fills all 140 cells a bait may use.
    ASSERT_EQ(route.size(), 136);
    const auto stepOf = [](QChar c) {
        return c == 'R' ? QPoint(1, 0) : c == 'L' ? QPoint(-1, 0) : c == 'U' ? QPoint(0, 1) : QPoint(0, -1);
    };
    // Starts with the head, so move i lands on cells[i + 1], and the bait drawn during that move
    // has to be cells[i + 2].
    QList<QPoint> cells{QPoint(7, 3)};
    for (QChar c : route)
        cells << cells.last() + stepOf(c);
    start({cells[1].x(), cells[1].y()});
    for (int i = 0; i < route.size(); ++i) {
        ASSERT_TRUE(game.playing()) << "ended early, before move " << i;
        const QChar c = route[i];
        game.handleKey(c == 'R' ? kRight : c == 'L' ? kLeft : c == 'U' ? kUp : kDown, 0, {});
        // On the last move there is no next cell and the queue stays empty. Draws then give (1,
        // 1), which the snake covers, so the game has to notice that the field is full.
        if (i + 2 < cells.size()) draws = {cells[i + 2].x(), cells[i + 2].y()};
        nextTick();
    }
    EXPECT_FALSE(game.playing()) << "the last bait left no cell for another";
    EXPECT_EQ(game.snake().size(), 4) << "the game was reset";
    const QVariantList stops = eventsNamed("snake:stop");
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0].toMap().value("score").toInt(), 136);
    bool asked = false;
    whenAlertShows([&](AlertBox* box) {
        asked = true;
        QTest::keyClick(box->textField(), Qt::Key_Escape);
    });
    ASSERT_TRUE(spinUntil([&] { return asked && clock.pending() == 1; })) << "the name prompt did not close";
    clock.advance(1.5);
    EXPECT_FALSE(game.isOn());
}

TEST_F(LogoSnakeTest, StartingAgainKeepsOneTickChain) {
    start({2, 6});
    nextTick();
    // One start interrupts a running game and the other comes before a first tick; in both cases
    // the earlier pending tick must be dropped.
    start({2, 6});
    start({2, 6});
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(0.4);
    EXPECT_EQ(game.snake().last(), QPoint(8, 3)) << "one step per tick, not one per start";
}

TEST_F(LogoSnakeTest, ScoresShowCentredOrInTwoDigits) {
    struct Case {
        int score;
        QString cells;
    };
    const QList<Case> cases{
        {3, "..................\n"
            "........##........\n"
            ".......#..#.......\n"
            ".........#........\n"
            "..........#.......\n"
            ".......#..#.......\n"
            "........##........\n"
            "..................\n"},
        {12, "..................\n"
             "......#...##......\n"
             "......#..#..#.....\n"
             "......#.....#.....\n"
             "......#....#......\n"
             "......#...#.......\n"
             "......#..####.....\n"
             "..................\n"},
    };
    for (const Case& c : cases) {
        game.showScore(c.score);
        EXPECT_EQ(shownCells(), c.cells) << "score " << c.score << "\n" << shownCells().toStdString();
    }
    game.showScore(99);
    const QString ninetyNine = shownCells();
    game.showScore(136);
    EXPECT_EQ(shownCells(), ninetyNine) << "three digits do not fit: the display stops at 99";
}

TEST_F(LogoSnakeTest, CellsPaintLitAndByRingInLightAndDark) {
    start({2, 6});
    for (bool dark : {false, true}) {
        QPalette pal = game.palette();
        pal.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        game.setPalette(pal);
        game.render();
        QImage img(game.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // Qualified because the game has a render of its own that hides the widget's. Empty flags
        // leave out the window background, so on the transparent image the alpha values are those
        // of the cells.
        game.QWidget::render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        const auto at = [&](int x, int y) {
            // Cells repeat every 4 pixels, with y counted from the bottom. Cell (7, 3) is read at
            // x = 30 and y = height - 15.
            return img.pixelColor(x * 4 + 2, img.height() - (y * 4 + 1) - 2);
        };
        EXPECT_EQ(at(7, 3).rgba(), CtrlLogoSnake::litColor().rgba()) << "the head";
        EXPECT_EQ(at(2, 6).rgba(), CtrlLogoSnake::litColor().rgba()) << "the bait";
        // The outer ring is stronger than the inner cells: in light, 0.06 * 255 = 15.3 gives 15,
        // against 0.03 * 255 = 7.65 giving 8.
        const int edge = qRound((dark ? 0.10 : 0.06) * 255), inner = qRound((dark ? 0.07 : 0.03) * 255);
        EXPECT_NEAR(at(0, 0).alpha(), edge, 1);
        EXPECT_NEAR(at(9, 4).alpha(), inner, 1);
        EXPECT_EQ(at(0, 0).red(), dark ? 255 : 0);
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "the gap around the cells";
    }
}

class LeaderboardTest : public LogoSnakeTest {
protected:
    void SetUp() override {
        LogoSnakeTest::SetUp();
        // Read before anything can fail: TearDown runs even when SetUp stops at an ASSERT, and it
        // writes this value back into the shared settings.
        base_ = Settings::shared().webServiceBaseURL();
        ASSERT_TRUE(server.start());
        Settings::shared().setString(server.url(), "webServiceBaseURL");
    }
    void TearDown() override {
        Settings::shared().setString(base_, "webServiceBaseURL");
        server.stop();
    }
    static QString sha256sum(const QByteArray& text) {
        QProcess p;
        p.start("sha256sum", {});
        p.write(text);
        // Ends the tool's input; without this it would wait for more until the timeout. The output
        // is the hash followed by a file name, so the first field is taken. The timeout text is
        // not 64 characters long, so the caller's size check catches it.
        p.closeWriteChannel();
        if (!p.waitForFinished(10000)) return "sha256sum did not finish";
        return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0);
    }
    QString noticeMessage() const {
        NotificationView* v = Notifier::shared().view();
        return v && Notifier::shared().state() != "hidden" ? v->message()->text() : QString();
    }

    TestHttpServer server;
    QString base_;
};

TEST_F(LeaderboardTest, PostsSortedSignedScoreAndOpensTheBoardOnSuccess) {
    FakeOpener opener;
    server.respond("POST", "/leaderboard.php", 200, R"({"success": "1"})");
    game.leaderboard("Miko Ö", 12);
    ASSERT_TRUE(server.waitForRequests(1));
    const TestHttpServer::Request r = server.requests().value(0);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept"), "application/json");
    // Name, space and score, followed straight by the suffix, in UTF-8; the Ö makes a wrong
    // encoding show up. An outside tool computes the hash, so the game's own hashing is not
    // checked against itself.
    const QString hash =
        sha256sum(QString("Miko Ö 12" + Settings::shared().leaderboardHashSuffix()).toUtf8());
    ASSERT_EQ(hash.size(), 64);
    EXPECT_EQ(QString::fromUtf8(r.body), R"({"hash":")" + hash + R"(","name":"Miko Ö","score":"12"})");
    ASSERT_TRUE(opener.waitForLinks(1));
    EXPECT_EQ(opener.links().value(0), server.url("/leaderboard.php"));
    EXPECT_EQ(eventsNamed("snake:leaderboard").value(0).toMap().value("score").toInt(), 12);
}

TEST_F(LeaderboardTest, RefusedPostsSayOops) {
    for (const QByteArray& body : {QByteArray(R"({"success": 0})"), QByteArray("<html>down</html>")}) {
        // Takes away the notice of the round before, whose equal text would satisfy the wait at
        // once.
        Notifier::shared().hideNow();
        server.respond("POST", "/leaderboard.php", 200, body);
        game.leaderboard("Miko", 10);
        EXPECT_TRUE(spinUntil([&] { return noticeMessage() == "Apparently we failed to add your score"; }))
            << body.toStdString();
    }
}

TEST_F(LeaderboardTest, WithoutAWebServiceTheBoardIsOffAndSaysSo) {
    Notifier::shared().hideNow();
    Settings::shared().setString(QString(), "webServiceBaseURL");
    game.leaderboard("Miko", 10);
    EXPECT_TRUE(noticeMessage().contains("webServiceBaseURL")) << noticeMessage().toStdString();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LeaderboardTest, HighScoreAsksForANameAndPostsIt) {
    // A refusal is enough for checking the request. Success would open the board's link, and there
    // is no FakeOpener here.
    server.respond("POST", "/leaderboard.php", 200, R"({"success": 0})");
    // Ten baits in a row in front of the head along row 3, then the wall.
    start({8, 3});
    whenAlertShows([](AlertBox* box) {
        EXPECT_EQ(box->titleLabel()->text(), "Your Score: 10");
        EXPECT_EQ(box->messageLabel()->text(),
                  "Hey, not bad! Do you want to get on the leaderboard? Enter your name:");
        ASSERT_TRUE(box->textField());
        EXPECT_TRUE(box->textField()->text().isEmpty());
        QTest::keyClicks(box->textField(), "Ada");
        QTest::keyClick(box->textField(), Qt::Key_Return);
    });
    for (int i = 0; i < 10; ++i) {
        // Baits run from x = 8 to 17. The tenth meal, on the last column, draws one more bait,
        // which goes to (1, 1), out of the way.
        draws = {i < 9 ? 9 + i : 1, i < 9 ? 3 : 1};
        nextTick();
    }
    ASSERT_EQ(game.score(), 10);
    nextTick(); // the wall
    EXPECT_FALSE(game.playing());
    EXPECT_EQ(clock.pending(), 0) << "the chain waits for the answer";
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    EXPECT_TRUE(QString::fromUtf8(server.requests().value(0).body).contains(R"("name":"Ada","score":"10")"));
    // The timer that ends the score display starts once the prompt is answered.
    ASSERT_TRUE(spinUntil([&] { return clock.pending() == 1; }));
    EXPECT_TRUE(game.isOn());
    clock.advance(1.5);
    EXPECT_FALSE(game.isOn());
}

} // namespace

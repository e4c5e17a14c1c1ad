// Alerts answer to the keys and buttons they should, and to nothing else.
#include "ui/Alerts.h"
#include "platform/ActivationPolicy.h"
#include "ui/AlertBox.h"

#include "support/AlertWatch.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The application starts as Accessory, so finding Regular inside the callback shows that the alert
// itself raised the policy while it was open. Everything about the box is copied into locals there
// and checked only after the alert has been answered.
TEST(AlertsTest, AlertComesForwardAndReturnDismissesIt) {
    bool activeWhenShown = false;
    bool regularWhenShown = false;
    QString title;
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory); // a menu-bar application
    whenAlertShows([&](AlertBox* box) {
        regularWhenShown = ActivationPolicy::current() == ActivationPolicy::Policy::Regular;
        // Activation is granted asynchronously, so the callback waits for it before sending the
        // key.
        activeWhenShown = spinUntil([box] { return box->isActiveWindow(); }, 2000);
        title = box->titleLabel()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    bool done = false;
    showAlert("Screen recording is off", "Allow it in the settings", [&] { done = true; });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(activeWhenShown);
    EXPECT_TRUE(regularWhenShown);
    EXPECT_EQ(title, "Screen recording is off");
}

// Runs the same question twice, once per key, so both answers come from an identical box.
TEST(AlertsTest, ConfirmAnswersOkToReturnAndCancelToEscape) {
    struct Case {
        Qt::Key key;
        bool answer;
    };
    for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        whenAlertShows([&](AlertBox* box) {
            EXPECT_EQ(box->button(0)->text(), "Ok");
            EXPECT_EQ(box->button(1)->text(), "Cancel");
            // Through the window, as typed: the key reaches the focused widget first. Return means
            // "Ok" even with "Cancel" focused.
            box->button(1)->setFocus();
            QTest::keyClick(box->windowHandle(), c.key);
        });
        // An optional tells "answered false" from "not answered"; with a plain bool starting at
        // false, the Escape round would pass even if the callback never ran.
        std::optional<bool> got;
        showConfirm("Update the app?", "A new version is ready", [&](bool ok) { got = ok; });
        // Must be fatal, because dereferencing the empty optional below would be undefined.
        ASSERT_TRUE(spinUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.answer);
    }
}

// Closing the window is neither Ok nor Cancel: the callback must not run at all, not even with
// false.
TEST(AlertsTest, ConfirmClosedWithoutAnAnswerCallsNothing) {
    bool closed = false;
    whenAlertShows([&](AlertBox* box) {
        box->close();
        closed = true;
    });
    int calls = 0;
    showConfirm("Allow deep links?", "", [&](bool) { ++calls; });
    // A count of zero proves nothing until the box has been shown and closed, so that is awaited
    // first.
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    ASSERT_TRUE(WaitFor::xEventsHandled()); // whatever the close posted
    EXPECT_EQ(calls, 0);
}

// Each whenAlertShows is set up before the prompt it handles. The three rounds cover accepted
// text, Escape after typing, and a cleared field confirmed with the first button.
TEST(AlertsTest, PromptGivesTheTypedTextOrEmptyWhenCancelled) {
    whenAlertShows([](AlertBox* box) {
        // A failed ASSERT leaves only this lambda; the prompt then stays unanswered and the helper
        // below reports it.
        ASSERT_TRUE(box->textField());
        EXPECT_EQ(box->textField()->size(), QSize(200, 24));
        // End puts the cursor after the initial "Mi" and drops any selection, so "ko" is appended
        // to make "Miko" instead of replacing the text.
        QTest::keyClick(box->textField(), Qt::Key_End);
        QTest::keyClicks(box->textField(), "ko");
        QTest::keyClick(box->textField(), Qt::Key_Return);
    });
    // Turns the callback into a return value by running the event loop until it fires. Cancelling
    // gives an empty string, so a timeout returns "not answered" to stay distinguishable from it.
    auto prompt = [](const QString& message) {
        std::optional<QString> got;
        promptForText("Your name", message, "Mi", [&](QString text) { got = text; });
        EXPECT_TRUE(spinUntil([&] { return got.has_value(); }));
        return got.value_or("not answered");
    };
    EXPECT_EQ(prompt("For the leaderboard"), "Miko");

    whenAlertShows([](AlertBox* box) {
        QTest::keyClicks(box->textField(), "xyz");
        QTest::keyClick(box->textField(), Qt::Key_Escape);
    });
    // Escape discards both the initial "Mi" and the typed "xyz". QString's == treats null and
    // empty as equal, so either form passes.
    EXPECT_EQ(prompt(""), QString());

    whenAlertShows([](AlertBox* box) {
        box->textField()->clear();
        QTest::mouseClick(box->button(0), Qt::LeftButton);
    });
    EXPECT_EQ(prompt(""), QString());
}

// The answer is the button's position counted from one: pick 1 clicks button(0), pick 2 clicks
// button(1).
TEST(AlertsTest, ChoiceIgnoresReturnAndEscapeAndAnswersItsButtons) {
    for (int pick : {1, 2}) {
        bool stillUp = false;
        whenAlertShows([&](AlertBox* box) {
            // Each button gets the focus in turn, because a focused button could take the key as a
            // click. Keypad Enter has its own key code, so it is tried besides Return.
            for (QPushButton* focused : {box->button(0), box->button(1)}) {
                focused->setFocus();
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                QTest::keyClick(box->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
            }
            // Read before the click, since the click is what may close the box.
            stillUp = box->isVisible();
            QTest::mouseClick(box->button(pick - 1), Qt::LeftButton);
        });
        // Zero is not one of the two answers, so it can stand for "none yet".
        int got = 0;
        showChoiceAlert("Quit", "Close", "Red pill or blue pill?", "What should Ctrl+Q do?",
                        [&](int v) { got = v; });
        ASSERT_TRUE(spinUntil([&] { return got != 0; }));
        EXPECT_TRUE(stillUp);
        EXPECT_EQ(got, pick);
    }
}

TEST(AlertsTest, OutsideTextIsCleanedInAlerts) {
    QString title, message;
    whenAlertShows([&](AlertBox* box) {
        title = box->titleLabel()->text();
        message = box->messageLabel()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    bool done = false;
    // U+202E reverses the display order of what follows, so "gnp.exe" would read as "exe.png"; it
    // and the control characters must be gone. The second literal is split because "\x01b" would
    // be read as the single character 0x1B.
    showAlert("Open \u202Egnp.exe\x07",
              QString("a\x01"
                      "b"),
              [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(title, "Open gnp.exe");
    EXPECT_EQ(message, "ab");
}

TEST(AlertsTest, AlertsCalledFromAnotherThreadRunOnTheMainThread) {
    bool onMain = false;
    whenAlertShows([&](AlertBox* box) {
        onMain = box->thread() == QCoreApplication::instance()->thread();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Atomic, so the test stays well defined whichever thread runs the callback.
    std::atomic<bool> answered{false};
    std::thread worker([&] { showConfirm("Update the app?", "", [&](bool) { answered = true; }); });
    // The main thread runs no event loop during join(), so showConfirm has to return without
    // waiting for the answer; otherwise both threads would block forever.
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return answered.load(); }));
    EXPECT_TRUE(onMain);
}

// Three calls with the same texts must share one box, and its single Return must reach all three
// callbacks.
TEST(AlertsTest, RepeatedConfirmAsksOnceAndEveryCallerGetsTheAnswer) {
    std::vector<bool> answers;
    int boxes = 0;
    whenAlertShows([&](AlertBox* box) {
        EXPECT_TRUE(WaitFor::xEventsHandled()); // the repeats, posted behind the first, arrive while it is open
        // Counted while the box is still open, before Return; a second box stacked on top would
        // make this 2.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AlertBox*>(w) && w->isVisible()) ++boxes;
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    for (int i = 0; i < 3; ++i)
        showConfirm("Allow deep links?", "glimra://capture asks to run",
                    [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 3; }, 10000));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(answers, std::vector<bool>({true, true, true}));
}

// An open alert leaves the event loop running; a different alert asked for meanwhile waits for it instead
// of stacking, and an alert whose owner has gone answers nobody.
TEST(AlertsTest, OpenAlertKeepsTheLoopRunningAndTheNextOneWaitsItsTurn) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // Looks the boxes up afresh on each call, so no pointer to a closed box is kept between steps.
    auto visibleBoxes = [] {
        QList<AlertBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) boxes << box;
        return boxes;
    };
    std::vector<QString> answered;
    auto owner = std::make_unique<QObject>();
    showAlert("First", "", [&] { answered.push_back("First"); });
    // Only "Second" is given an owner, which is destroyed further down while its box is open.
    showConfirm("Second", "", [&](bool) { answered.push_back("Second"); }, owner.get());
    showAlert("Third", "", [&] { answered.push_back("Third"); });
    ASSERT_TRUE(spinUntil([&] { return visibleBoxes().size() == 1; }));
    // Counting from here ignores ticks from before the box appeared; at least four more must
    // follow.
    const int before = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks > before + 3; })) << "the loop stopped while the alert was open";
    EXPECT_TRUE(answered.empty()); // nothing answered by itself
    EXPECT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(visibleBoxes().first()->titleLabel()->text(), "First");
    QTest::keyClick(visibleBoxes().first()->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] {
        // Between two alerts the list can be empty, so the size is checked before first() is used.
        const auto boxes = visibleBoxes();
        return boxes.size() == 1 && boxes.first()->titleLabel()->text() == "Second";
    }));
    owner.reset(); // its owner closes while it is open
    // The box outlives its owner and still needs an answer to make way for "Third"; only its
    // callback is dropped.
    QTest::keyClick(visibleBoxes().first()->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] {
        const auto boxes = visibleBoxes();
        return boxes.size() == 1 && boxes.first()->titleLabel()->text() == "Third";
    }));
    QTest::keyClick(visibleBoxes().first()->windowHandle(), Qt::Key_Return);
    // Waits until nothing is pending, so a late call for "Second" would still show up in the list
    // below.
    ASSERT_TRUE(spinUntil([&] { return !alertPending(); }));
    EXPECT_EQ(answered, (std::vector<QString>{"First", "Third"}));
}

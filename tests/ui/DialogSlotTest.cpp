// Dialogs opened through a slot: the call returns with the dialog up and the event loop running, one
// dialog of a slot at a time, and an owner gone takes its dialog along unanswered.
#include "ui/DialogSlot.h"

#include "support/SpinUntil.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

int visibleDialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) ++n;
    return n;
}

// Whether the dialog is gone; a test runs no event loop of its own, so deferred deletions are done here.
bool deleted(const QPointer<QDialog>& dialog) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !dialog;
}

} // namespace

TEST(DialogSlot, OpensWithoutALoopAndAnswersOnceThroughTheOwner) {
    DialogSlot slot;
    QObject owner;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    std::optional<int> answer;
    int answers = 0;
    auto* dialog = new QDialog;
    ASSERT_TRUE(slot.open(dialog, &owner, [&](QDialog& d, int result) {
        EXPECT_EQ(&d, dialog);
        answer = result;
        ++answers;
    }));
    // Returned, with the dialog up and modal.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(slot.current(), dialog);
    ASSERT_TRUE(spinUntil([&] { return ticks >= 5; })) << "the event loop stood still";
    EXPECT_FALSE(answer);

    // A second dialog for the slot is refused and deleted; the first stays, the only one.
    QPointer<QDialog> second = new QDialog;
    bool secondAnswered = false;
    EXPECT_FALSE(slot.open(second, &owner, [&](QDialog&, int) { secondAnswered = true; }));
    EXPECT_FALSE(second);
    EXPECT_EQ(visibleDialogs(), 1);

    QPointer<QDialog> first(dialog);
    dialog->accept();
    EXPECT_EQ(answer, QDialog::Accepted);
    ASSERT_TRUE(spinUntil([&] { return deleted(first); })) << "the answered dialog was never deleted";
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(secondAnswered);

    // Once answered, the slot opens the next one.
    auto* next = new QDialog;
    EXPECT_TRUE(slot.open(next, nullptr, {}));
    QPointer<QDialog> nextAlive(next);
    next->reject();
    EXPECT_TRUE(spinUntil([&] { return deleted(nextAlive); }));
}

TEST(DialogSlot, AnOwnerGoneWhileItsDialogIsOpenTakesItAlongUnanswered) {
    DialogSlot slot;
    auto owner = std::make_unique<QObject>();
    bool answered = false;
    QPointer<QDialog> dialog = new QDialog;
    ASSERT_TRUE(slot.open(dialog, owner.get(), [&](QDialog&, int) { answered = true; }));
    ASSERT_TRUE(dialog->isVisible());
    owner.reset();
    EXPECT_FALSE(dialog && dialog->isVisible()) << "the dialog outlived the one it answers";
    ASSERT_TRUE(spinUntil([&] { return deleted(dialog); })) << "the dialog was never deleted";
    EXPECT_FALSE(answered);
    EXPECT_EQ(visibleDialogs(), 0);
    EXPECT_EQ(slot.current(), nullptr);
}

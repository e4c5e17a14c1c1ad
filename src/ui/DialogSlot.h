#pragma once
// One dialog of a kind at a time, opened without a loop of its own. open() shows the dialog (modal to the
// application, as a panel always was) and returns at once; the answer arrives through a closure on the
// context object's thread, never once the context is gone: the dialog then closes unanswered. Asked again
// while its dialog is open, a slot brings that one forward and refuses the new one. GUI thread only.
#include <QDialog>
#include <QPointer>

#include <functional>

class QObject;

class DialogSlot {
public:
    using Answer = std::function<void(QDialog& dialog, int result)>;

    // Takes dialog (deleted after it closes) and shows it; done(dialog, QDialog::Accepted or Rejected) runs
    // once, while the dialog still exists. Without a context the dialog itself is the context. False, with
    // dialog deleted and done dropped, when this slot's dialog is still open: that one comes forward.
    bool open(QDialog* dialog, QObject* context, Answer done);
    // Brings the open dialog forward; false when none is open.
    bool bringForward() const;
    QDialog* current() const { return open_.data(); }

private:
    QPointer<QDialog> open_;
};

/*
 * Funnels alert requests through a queue so that one box is open at a time. The public functions
 * wrap the caller's closure, move to the main thread and hand a Request to ask, which joins it to
 * one with the same key or queues it and calls showNext. When a box closes, present clears
 * current, gives the answer to the waiting closures and posts showNext again. current and queue
 * have no lock, so code that touches them belongs on the main thread.
 */
#include "ui/Alerts.h"

#include "platform/Dispatch.h"
#include "platform/WindowActivation.h"
#include "ui/AlertBox.h"

#include <QLineEdit>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

namespace {

struct Request {
    QString key; // kind, title and message: the same request asked twice is one alert
    QString title, message, initial;
    QStringList buttons;
    int returnButton = -1, escapeButton = -1;
    bool textField = false;
    // Everyone who asked for it; each gets the answer and, for a prompt, the field's text.
    std::vector<std::function<void(int, const QString&)>> waiting;
    QPointer<AlertBox> box;
};

// The request whose box is on screen; null between one box closing and the next opening.
std::shared_ptr<Request>& current() {
    static std::shared_ptr<Request> open;
    return open;
}

// Requests without a box yet, oldest first; showNext removes one before presenting it.
std::deque<std::shared_ptr<Request>>& queue() {
    static std::deque<std::shared_ptr<Request>> waiting;
    return waiting;
}

void showNext();

void present(const std::shared_ptr<Request>& r) {
    current() = r;
    auto* box = new AlertBox(r->title, r->message, r->buttons);
    QLineEdit* field = r->textField ? box->addTextField(r->initial) : nullptr;
    box->setReturnButton(r->returnButton);
    box->setEscapeButton(r->escapeButton);
    r->box = box;
    // The closure's copy of r keeps the request alive until the answer. The field is a child of
    // the box, which still exists while finished is being delivered, so its text can be read here.
    // No context is passed because each asker's own is checked in ask.
    box->present(nullptr, [r, field](int response) {
        const QString text = field ? field->text() : QString();
        // Cleared before the closures run: one that asks the same thing again then gets a new
        // alert, instead of joining this answered one and growing the list being walked.
        current().reset();
        for (const auto& w : r->waiting)
            if (w) w(response, text);
        // The next alert once this one's answer has been acted on (which may ask for another).
        Dispatch::main(showNext);
    });
}

void showNext() {
    // An extra call does no harm: a closure may already have opened the next alert by the time the
    // posted call arrives.
    if (current() || queue().empty()) return;
    std::shared_ptr<Request> next = queue().front();
    queue().pop_front();
    present(next);
}

// Joins an open or waiting alert of the same key, or queues a new one; on the main thread.
void ask(std::shared_ptr<Request> r, std::function<void(int, const QString&)> then, QObject* context) {
    const QPointer<QObject> owner(context);
    const bool owned = context != nullptr;
    // Each asker's context is checked separately, so one that has gone does not keep the others
    // from their answer.
    auto answer = [owner, owned, then = std::move(then)](int response, const QString& text) {
        if (owned && !owner) return;
        if (then) then(response, text);
    };
    std::shared_ptr<Request> same;
    if (current() && current()->key == r->key) same = current();
    for (const auto& q : queue())
        if (!same && q->key == r->key) same = q;
    if (same) {
        same->waiting.push_back(std::move(answer));
        // A request still in the queue has no box, so joining it brings nothing forward.
        if (AlertBox* box = same->box) {
            box->raise();
            box->activateWindow();
            if (!box->isActiveWindow()) WindowActivation::forceActivate(box);
        }
        return;
    }
    r->waiting.push_back(std::move(answer));
    queue().push_back(std::move(r));
    showNext();
}

std::shared_ptr<Request> request(const QString& kind, const QString& title, const QString& message,
                                 const QStringList& buttons, int returnButton, int escapeButton) {
    auto r = std::make_shared<Request>();
    // The zero characters keep the parts apart: title "ab" with message "c" and title "a" with
    // message "bc" give different keys.
    r->key = kind + QChar(0) + title + QChar(0) + message;
    r->title = title;
    r->message = message;
    r->buttons = buttons;
    r->returnButton = returnButton;
    r->escapeButton = escapeButton;
    return r;
}

} // namespace

void showAlert(const QString& title, const QString& message, std::function<void()> then, QObject* context) {
    const QPointer<QObject> owner(context);
    // The context may die before this runs on the main thread; then no alert is shown for it.
    Dispatch::main([title, message, then = std::move(then), owner, owned = context != nullptr] {
        if (owned && !owner) return;
        ask(
            request(QStringLiteral("alert"), title, message, {QStringLiteral("OK")}, 0, 0),
            [then](int, const QString&) {
                // The response is ignored, so closing the box without its button also counts as
                // dismissal.
                if (then) then();
            },
            owner);
    });
}

void showConfirm(const QString& title, const QString& message, std::function<void(bool)> then,
                 QObject* context) {
    const QPointer<QObject> owner(context);
    Dispatch::main([title, message, then = std::move(then), owner, owned = context != nullptr] {
        if (owned && !owner) return;
        ask(
            request(QStringLiteral("confirm"), title, message,
                    {QStringLiteral("Ok"), QStringLiteral("Cancel")}, 0, 1),
            [then](int response, const QString&) {
                // Response 0, a box closed without a button, matches neither branch and leaves
                // then uncalled.
                if (!then) return;
                if (response == AlertBox::firstButtonResponse)
                    then(true);
                else if (response == AlertBox::firstButtonResponse + 1)
                    then(false);
            },
            owner);
    });
}

void promptForText(const QString& title, const QString& message, const QString& initial,
                   std::function<void(QString)> then, QObject* context) {
    const QPointer<QObject> owner(context);
    Dispatch::main([=, then = std::move(then), owned = context != nullptr] {
        if (owned && !owner) return;
        auto r = request(QStringLiteral("prompt"), title, message,
                         {QStringLiteral("OK"), QStringLiteral("Cancel")}, 0, 1);
        // Set before ask, which may build the box straight away.
        r->textField = true;
        r->initial = initial;
        ask(
            std::move(r),
            [then](int response, const QString& text) {
                // Cancelling and accepting an empty field both give a text for which isEmpty() is
                // true.
                if (then) then(response == AlertBox::firstButtonResponse ? text : QString());
            },
            owner);
    });
}

void showChoiceAlert(const QString& first, const QString& second, const QString& title,
                     const QString& message, std::function<void(int)> then, QObject* context) {
    const QPointer<QObject> owner(context);
    Dispatch::main([=, then = std::move(then), owned = context != nullptr] {
        if (owned && !owner) return;
        // With -1 for both keys AlertBox finds no button to press and swallows Return and Escape.
        ask(
            request(QStringLiteral("choice"), title, message, {first, second}, -1, -1),
            [then](int response, const QString&) {
                if (!then) return;
                if (response == AlertBox::firstButtonResponse)
                    then(1);
                else if (response == AlertBox::firstButtonResponse + 1)
                    then(2);
            },
            owner);
    });
}

// The queue counts as well, which covers the gap after a box closes and before showNext runs.
bool alertPending() {
    return current() || !queue().empty();
}

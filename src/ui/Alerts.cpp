#include "ui/Alerts.h"

#include "platform/Dispatch.h"
#include "ui/AlertBox.h"

#include "platform/WindowActivation.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

// An alert on screen, and the callers who asked for the same one meanwhile: they get its answer.
struct OpenAlert {
    QPointer<AlertBox> box;
    std::vector<std::function<void(int)>> waiting;
};

QHash<QString, std::shared_ptr<OpenAlert>>& openAlerts() {
    static QHash<QString, std::shared_ptr<OpenAlert>> alerts;
    return alerts;
}

// One alert of a kind at a time: a repeat while it is open brings it forward and waits for its answer.
void runOnce(const QString& kind, const QString& title, const QString& message, const QStringList& buttons,
             int returnButton, int escapeButton, std::function<void(int)> then) {
    const QString key = kind + QChar(0) + title + QChar(0) + message;
    if (const auto open = openAlerts().value(key)) {
        open->waiting.push_back(std::move(then));
        if (AlertBox* box = open->box) {
            box->raise();
            box->activateWindow();
            if (!box->isActiveWindow()) WindowActivation::forceActivate(box);
        }
        return;
    }
    auto entry = std::make_shared<OpenAlert>();
    entry->waiting.push_back(std::move(then));
    openAlerts().insert(key, entry);
    AlertBox box(title, message, buttons);
    box.setReturnButton(returnButton);
    box.setEscapeButton(escapeButton);
    entry->box = &box;
    const int response = box.run();
    openAlerts().remove(key);
    for (const auto& waiting : entry->waiting)
        if (waiting) waiting(response);
}

} // namespace

void showAlert(const QString& title, const QString& message, std::function<void()> then) {
    Dispatch::main([title, message, then = std::move(then)] {
        runOnce(QStringLiteral("alert"), title, message, {QStringLiteral("OK")}, 0, 0, [then](int) {
            if (then) then();
        });
    });
}

void showConfirm(const QString& title, const QString& message, std::function<void(bool)> then) {
    Dispatch::main([title, message, then = std::move(then)] {
        runOnce(QStringLiteral("confirm"), title, message, {QStringLiteral("Ok"), QStringLiteral("Cancel")},
                0, 1, [then](int response) {
                    if (!then) return;
                    if (response == AlertBox::firstButtonResponse)
                        then(true);
                    else if (response == AlertBox::firstButtonResponse + 1)
                        then(false);
                });
    });
}

QString promptForText(const QString& title, const QString& message, const QString& initial) {
    AlertBox box(title, message, {QStringLiteral("OK"), QStringLiteral("Cancel")});
    QLineEdit* field = box.addTextField(initial);
    box.setReturnButton(0);
    box.setEscapeButton(1);
    if (box.run() == AlertBox::firstButtonResponse) return field->text();
    return QString();
}

void showChoiceAlert(const QString& first, const QString& second, const QString& title,
                     const QString& message, std::function<void(int)> then) {
    AlertBox box(title, message, {first, second});
    int response = box.run();
    if (!then) return;
    if (response == AlertBox::firstButtonResponse)
        then(1);
    else if (response == AlertBox::firstButtonResponse + 1)
        then(2);
}

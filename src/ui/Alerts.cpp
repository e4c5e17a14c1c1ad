#include "ui/Alerts.h"

#include "platform/Dispatch.h"
#include "ui/AlertBox.h"

#include <QLineEdit>

void showAlert(const QString& title, const QString& message, std::function<void()> then) {
    Dispatch::main([title, message, then = std::move(then)] {
        AlertBox box(title, message, {QStringLiteral("OK")});
        box.setReturnButton(0);
        box.setEscapeButton(0);
        box.run();
        if (then) then();
    });
}

void showConfirm(const QString& title, const QString& message, std::function<void(bool)> then) {
    Dispatch::main([title, message, then = std::move(then)] {
        AlertBox box(title, message, {QStringLiteral("Ok"), QStringLiteral("Cancel")});
        box.setReturnButton(0);
        box.setEscapeButton(1);
        int response = box.run();
        if (!then) return;
        if (response == AlertBox::firstButtonResponse)
            then(true);
        else if (response == AlertBox::firstButtonResponse + 1)
            then(false);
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

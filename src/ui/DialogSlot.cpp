#include "ui/DialogSlot.h"

#include "platform/WindowActivation.h"

#include <QDialog>

bool DialogSlot::bringForward() const {
    // A dialog that has answered is only waiting for its deletion.
    QDialog* shown = open_.data();
    if (!shown || !shown->isVisible()) return false;
    shown->raise();
    shown->activateWindow();
    if (!shown->isActiveWindow()) WindowActivation::forceActivate(shown);
    return true;
}

bool DialogSlot::open(QDialog* dialog, QObject* context, Answer done) {
    if (!dialog) return false;
    if (bringForward()) {
        delete dialog;
        return false;
    }
    open_ = dialog;
    QObject* receiver = context ? context : dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    const QMetaObject::Connection answer = QObject::connect(
        dialog, &QDialog::finished, receiver,
        [dialog, done = std::move(done)](int result) {
            if (done) done(*dialog, result);
        },
        Qt::SingleShotConnection);
    if (receiver != dialog) {
        // The owner going first: the answer has nowhere to go, and the dialog goes with it unanswered.
        QObject::connect(receiver, &QObject::destroyed, dialog, [dialog, answer] {
            QObject::disconnect(answer);
            dialog->hide();
            dialog->deleteLater();
        });
    }
    dialog->open();
    return true;
}

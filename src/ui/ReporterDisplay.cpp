/*
 * Connects three reporter signals, alerts, notices and beeps, to lambdas that live as long as
 * context does, so attaching twice would show everything twice.
 */
#include "ui/ReporterDisplay.h"

#include "core/Reporter.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QPointer>

void ReporterDisplay::attach(Reporter& reporter, QObject* context, Notifier& notifier) {
    QObject::connect(&reporter, &Reporter::alertRequested, context,
                     [](const QString& title, const QString& message) { showAlert(title, message); });
    // The connections end with context, not with the notifier, so a notice arriving after the
    // notifier is gone is dropped.
    QPointer<Notifier> target(&notifier);
    QObject::connect(&reporter, &Reporter::noticeRequested, context,
                     [target](const QString& title, const QString& message, bool isError, double seconds) {
                         if (target) target->show(title, message, std::nullopt, QString(), isError, seconds);
                     });
    QObject::connect(&reporter, &Reporter::beepRequested, context, [] { QApplication::beep(); });
}

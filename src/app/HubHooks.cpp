/*
 * Answers a command this build lacks with a telemetry report naming the function and a notice for
 * the user.
 */
#include "app/HubHooks.h"

#include "core/Telemetry.h"
#include "ui/Notifier.h"

void HubHooks::notAvailable(const QString& function) {
    Telemetry::shared().oops(function, "Command is not available in this build");
    Notifier::shared().show("Not available", "This command is not available in this version", std::nullopt,
                            QString(), true, 5.0);
}

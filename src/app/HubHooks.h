#pragma once
// Commands of the hub that parts not in this build provide (uploads, the backdrop). Their triggers report
// them here instead of doing nothing; a part that lands is handed to its triggers by App.
#include <QString>

struct HubHooks {
    // Reports that the command is not available in this build.
    static void notAvailable(const QString& function);
};

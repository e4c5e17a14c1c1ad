#pragma once
// Commands of the hub that other parts of the program provide (text recognition, uploads, the companion
// uploader, the open-file dialog). The triggers call them through here; an owner installs its function
// with itself as the owner once it exists. A missing one is reported, never silently skipped.
#include "core/Provider.h"

#include <QString>

#include <functional>

struct HubHooks {
    static inline Provider<void(const QString& method)> instantOCR;
    // Answers false when the uploads page cannot be opened (no valid token).
    static inline Provider<bool(const QString& method)> gotoUploads;
    static inline Provider<void()> openImageDialog;

    // Runs the hook, or reports that the command is not available in this build.
    static void run(const std::function<void()>& call, bool available, const QString& function);
};

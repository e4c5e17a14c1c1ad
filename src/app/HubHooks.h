#pragma once
// Commands of the hub that other parts of the program provide (text recognition, uploads, the companion
// uploader, the open-file dialog). The triggers call them through here; an owner installs its function
// once it exists. An unset one is reported, never silently skipped.
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

struct HubHooks {
    static inline std::function<void(const QString& method)> instantOCR;
    // Answers false when the uploads page cannot be opened (no valid token).
    static inline std::function<bool(const QString& method)> gotoUploads;
    static inline std::function<void()> openImageDialog;

    // Runs the hook, or reports that the command is not available in this build.
    static void run(const std::function<void()>& call, bool available, const QString& function);
};

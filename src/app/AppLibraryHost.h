#pragma once
// What the library window asks of the command hub: the editor, pins, the capture commands, the file
// manager, the clipboard and the hotkeys' texts. Made once by the application object.
#include "library/LibraryHost.h"

class App;

class AppLibraryHost : public LibraryHost {
public:
    explicit AppLibraryHost(App& app) : app_(app) {}

    bool openInEditor(const QString& path) override;
    void pinFile(const QString& path) override;
    void runCapture(const QString& command, const QString& method) override;
    void revealFiles(const QList<QUrl>& files) override;
    void copyImageFile(const QString& path, std::function<void(bool copied)> done) override;
    QString shortcutText(const QString& hotkeyName) override;

private:
    App& app_;
};

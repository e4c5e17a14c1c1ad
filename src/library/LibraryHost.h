#pragma once
// What the library window's file actions and capture tools ask of the application above it: the editor,
// pins, captures and the file manager. The application implements it; the window keeps a pointer to it
// for its whole life.
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class LibraryHost {
public:
    virtual ~LibraryHost() = default;

    // Opens the file in the editor; false when it cannot be read as an image.
    virtual bool openInEditor(const QString& path) = 0;
    // Pins the picture of the file in a floating window.
    virtual void pinFile(const QString& path) = 0;
    // Runs a capture command by its name ("fullscreen", "interactive", "interactive-repeat",
    // "interactive-window", "scrolling" (downward), "scrolling-up", "ocr", "clipboard") or brings the
    // application forward ("show"); method names the trigger for telemetry.
    virtual void runCapture(const QString& command, const QString& method) = 0;
    // Shows the files in the file manager.
    virtual void revealFiles(const QList<QUrl>& files) = 0;
    // Puts the file's picture on the clipboard; done runs on the GUI thread with whether it went there
    // (a failure has shown its own notice).
    virtual void copyImageFile(const QString& path, std::function<void(bool copied)> done) = 0;
    // The text of the shortcut set for a global hotkey ("reopen", "area", ...); empty without one.
    virtual QString shortcutText(const QString& hotkeyName) = 0;
};

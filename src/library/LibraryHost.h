#pragma once
// What the library window's file actions and capture tools ask of the application above it: the editor,
// pins, captures and the file manager. The application implements it; the window keeps a pointer to it
// for its whole life.
#include <QList>
#include <QString>
#include <QUrl>

class LibraryHost {
public:
    virtual ~LibraryHost() = default;

    // Opens the file in the editor; false when it cannot be read as an image.
    virtual bool openInEditor(const QString& path) = 0;
    // Pins the picture of the file in a floating window.
    virtual void pinFile(const QString& path) = 0;
    // Runs a capture command by its name ("fullscreen", "interactive", "interactive-repeat",
    // "interactive-window", ...); method names the trigger for telemetry.
    virtual void runCapture(const QString& command, const QString& method) = 0;
    // Shows the files in the file manager.
    virtual void revealFiles(const QList<QUrl>& files) = 0;
};

#pragma once
// What the preferences window asks of the application above it: the folder chooser, the launch-at-login
// toggle with its menu item, the recogniser warm-up, the editor window, the status menu's uploads item and
// the web service's pages. The application implements it; the panes keep a reference for their lifetime.
#include <QString>

#include <functional>

class QWidget;

class PrefHost {
public:
    virtual ~PrefHost() = default;

    // The modal folder chooser; whenReady runs only when a folder was chosen.
    virtual void selectDefaultFolder(std::function<void(const QString& folder)> whenReady) = 0;
    // Flips launch at login, keeps the status menu's item in step and reports a failure.
    virtual void launchAtStartup() = 0;
    virtual void warmupOCR() = 0;
    // The editor window, none until it is made.
    virtual QWidget* editorWindow() = 0;
    // The editor's export buttons follow the upload target.
    virtual void setupExportButtons() = 0;
    // The status menu's "Manage Uploads" item, when the menu has it.
    virtual void setUploadsItemVisible(bool visible) = 0;
    // A page of the program's web service in the browser; says so when there is no web service.
    virtual void openWebPage(const QString& path) = 0;
};

#pragma once
// What the preferences window asks of the hub, answered by the hub's parts.
#include "preferences/PrefHost.h"

class App;

class AppPrefHost : public PrefHost {
public:
    explicit AppPrefHost(App& app) : app_(app) {}

    void selectDefaultFolder(std::function<void(const QString& folder)> whenReady) override;
    void launchAtStartup() override;
    void warmupOCR() override;
    QWidget* editorWindow() override;
    void setupExportButtons() override;
    void setUploadsItemVisible(bool visible) override;
    void openWebPage(const QString& path) override;

private:
    App& app_;
};

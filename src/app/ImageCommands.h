#pragma once
// The hub's commands on the editor's image that need rooms above the editor: flattening the annotations
// into the screenshot, the menu's uncrop, and the selection's copies and text recognition. Owned by App.
class App;
class MainWindowController;

class ImageCommands {
public:
    explicit ImageCommands(App& app) : app_(app) {}

    // The composed image becomes the screenshot (soft load). False, with an error notice, when it fails.
    bool rasterize();
    // The menu's Uncrop: held zoom keys are dropped first, so the cursor does not stay a magnifier.
    bool uncrop(bool fromKey);
    // Connects the selection tool's copy and text-recognition requests of a new editor window.
    void connectSelection(MainWindowController* window);

private:
    App& app_;
};

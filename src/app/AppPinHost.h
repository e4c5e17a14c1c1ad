#pragma once
// What the pins ask of the command hub: its document, the editor or thumbnail window to centre on,
// hiding, and opening a pin's image in the editor. Installed once by the hub.
#include "export/PinHost.h"

class App;

class AppPinHost : public PinHost {
public:
    explicit AppPinHost(App& app) : app_(app) {}

    Document& document() override;
    QWidget* anchorWindow() const override;
    void hideApp() override;
    bool editImage(const QImage& image) override;

private:
    App& app_;
};

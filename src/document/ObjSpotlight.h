#pragma once
// Draws attention to an area by dimming everything else: the container's curtain covers the canvas and
// every spotlight's outline is cut out of it. An oval or rounded rectangle that is never hand-drawn and
// never filled; a double click toggles its shape, digit keys set the darkness shared by all spotlights.
#include "document/ObjOval.h"

#include <array>

class ObjSpotlight : public ObjOval {
public:
    ObjSpotlight(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Size 0 draws no outline: the cut-out alone marks the area.
    static constexpr std::array<double, 10> spotlightWidths = {0, 2, 3, 4, 6, 8, 11, 15, 21, 30};
    static constexpr double kDefaultTransparency = 0.214;

    double presetWidth() const override;
    void dblClick() override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;

    static void registerType();

private:
    void setCurtainAlpha(double alpha);
};

#pragma once
// The marker pen: a wide pen stroke laid over the screenshot so that the content shows through. After every
// change it reads the screenshot under its outline and picks how it blends: multiplied at full strength on
// light content, screened faintly in a saturated variant on dark content, plainly and faintly in between.
// Everything else (samples, outline, handles, keys, record, store) is the pen's.
#include "document/ObjFreehand.h"

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

class ObjHighlighter : public ObjFreehand {
public:
    ObjHighlighter(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    static constexpr std::array<double, 8> markerWidths = {14, 20, 28, 38, 54, 76, 108, 154};

    // The colour the user chose; `color` is the one drawn, derived from it by recolor().
    QColor baseColor;

    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    // Cycles the end caps: 0 round, 1 blunted round, 2 squarish, 3 chisel.
    void dblClick() override;
    QString getCursor(double x, double y) const override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    bool load(const QString& json) override;

    // Opacity, blend mode and drawn colour from the screenshot under the outline's vertices.
    virtual void recolor();

    struct Blend {
        double opacity;
        Layer::BlendMode mode;
        bool saturate; // draw the most saturated colour of the chosen hue
    };
    // The blend for the mean luminance (0…1) of what lies under the marker.
    static Blend blendFor(double luminance);
    // The mean of the middle half of the values once sorted; none for fewer than four.
    static std::optional<double> middleMean(std::vector<double> values);

    // The brush tip under the pointer while the tool is armed: a tall rounded tip of the saved size at the
    // canvas zoom, and around it an outline one unit larger (both in the control layer's points).
    static void setCursorShape(ShapeLayer& preview, ShapeLayer* outline, QPointF pointer, double zoom);

    static void registerType();

protected:
    QColor recordColor() const override { return baseColor; }
    int maxCapStyle() const override { return 3; }
};

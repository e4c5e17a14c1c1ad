#pragma once
// An oval or rounded rectangle around an area of the screenshot: a clean vector outline (optionally with
// a tint of its colour inside) or a hand-drawn brush stroke whose wobble comes from a seeded generator,
// so the same seed always draws the same shape.
#include "document/FreehandHelper.h"
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class ObjOval : public ProtoObject {
public:
    ObjOval(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    static constexpr std::array<double, 10> widths = {1, 2, 3, 4, 6, 8, 11, 15, 21, 30};
    bool showBorder = true;
    bool showBackground = false;
    double backgroundAlpha = 0.3;
    QString shape = "oval";
    bool handdrawn = true;
    // Centre-line samples of the current outline, for hit-testing.
    Points segments;
    QString pathStamp;
    std::optional<quint64> seed;
    std::vector<double> rnd;

    std::shared_ptr<ShapeLayer> shapeLayer() const { return shape_; }

    void redraw() override;
    void mouseUp() override;
    void keyDown(const KeyEvt& key) override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    std::optional<QPainterPath> spotlightPath() override;
    QString dump() const override;
    bool load(const QString& json) override;

    QString currentStamp() const;
    // Draws a seed when there is none, then expands it into the 100 values of rnd.
    void reseed();
    // Closed chains of cubic segments (the last record repeats the first point).
    Points outlinePoints(std::optional<Rect> in = std::nullopt) const;
    Points ovalPoints(std::optional<Rect> in = std::nullopt) const;
    Points roundedRectPoints(std::optional<Rect> in, double jitter, double corner) const;
    Points sketchOvalPoints(std::optional<Rect> in, bool wobble, double width) const;
    QPainterPath sketchRectPath(double width);
    // The closed outline of a brush stroke along the samples; its width varies smoothly around `width`.
    QPainterPath brushOutline(Points samples, bool corners, double width, double variability);

    // The width-table entry for the size index, clamped into the table; a subclass may have its own table.
    virtual double presetWidth() const;

    static void registerType();

protected:
    ObjOval(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

private:
    void placeKnobs();
    std::shared_ptr<ShapeLayer> shape_;
    QPainterPath path_; // in image pixels
};

// 100 values in 0...1 from xorshift64* started at the seed.
std::vector<double> expandSeed(quint64 seed);

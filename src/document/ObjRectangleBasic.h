#pragma once
// A rectangle drawn with its layer's own border and background (no path): a border of the object's colour
// centred on the box's edge, an optional tint inside and rounded corners. The base of the placed image;
// the factory never makes it by itself.
#include "document/ProtoObject.h"

#include <vector>

class ObjRectangleBasic : public ProtoObject {
public:
    ObjRectangleBasic(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Border widths in points by size index; a subclass may replace the table.
    std::vector<double> widths = {1, 2, 3, 4, 6, 8, 11, 15, 21, 30};
    bool showBorder = true;
    bool showBackground = false;
    double backgroundAlpha = 0.3;

    double presetWidth() const;
    // Corner radius in points for the current box.
    double cornerRadius() const;

    void redraw() override;
    std::optional<QPainterPath> spotlightPath() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseUp() override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

protected:
    ObjRectangleBasic(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas,
                      const LayerPtr& controls);

private:
    void placeKnobs();
};

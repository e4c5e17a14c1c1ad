#pragma once
// A detail of the screenshot enlarged beside itself: the source outline (an oval or rounded rectangle)
// marks the area, the lens shows the screenshot's own pixels there as blocks of factor x factor, and a
// connector joins the two. The lens is placed relative to the source, so it follows every move and resize.
#include "document/ObjOval.h"

#include <optional>

class ObjMagnifier : public ObjOval {
public:
    ObjMagnifier(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Whole factors only; the cap keeps the lens (and the square export bakes) within reason.
    static constexpr double kMinFactor = 2;
    static constexpr double kMaxFactor = 32;

    double factor = 3;
    // Lens centre from the source centre, in source widths and heights (y up: negative is below).
    double lensX = 2.2;
    double lensY = -1.4;
    // The lens in image pixels, as the last redraw placed it.
    Rect lensRect{0, 0, 0, 0};
    QString rectStamp;
    Rect mdlr{0, 0, 0, 0};

    LayerPtr lmagnifier;
    std::shared_ptr<ShapeLayer> lmagmask;
    std::shared_ptr<ShapeLayer> lmagborder;
    std::shared_ptr<ShapeLayer> lmagline;

    // Where the line between the two centres leaves the source outline; none when it does not.
    virtual std::optional<QPointF> connectorPoint() const;
    // The screenshot's pixels under the source, without any annotation; none without a screenshot or size.
    virtual std::optional<QImage> sourceImage() const;
    // The lens rectangle the source and the offsets give.
    Rect computeLensRect() const;

    Rect boundingRect() const override;
    Rect snapRect() const override { return boundingRect(); }
    void shift(double dx, double dy) override;
    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void keyDown(const KeyEvt& key) override;
    void prepareForCompile() override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

    static void registerType();

private:
    // The factor the lens picture was baked at for export; none while it is the plain cut.
    std::optional<double> bakedFactor_;
};

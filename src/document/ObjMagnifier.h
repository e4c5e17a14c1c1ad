#pragma once
// A detail of the screenshot enlarged beside itself: the source outline (an oval or rounded rectangle)
// marks the area, the lens shows the screenshot's own pixels there as blocks of factor x factor, and a
// connector joins the two. The lens is placed relative to the source, so it follows every move and resize.
#include "document/ObjOval.h"

#include <QImage>
#include <QPainterPath>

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
    Rect mdlr{0, 0, 0, 0};

    LayerPtr lmagnifier;
    std::shared_ptr<ShapeLayer> lmagmask;
    std::shared_ptr<ShapeLayer> lmagborder;
    std::shared_ptr<ShapeLayer> lmagline;

    // Where the line between the two centres leaves the source outline; none when it does not.
    virtual std::optional<QPointF> connectorPoint() const;
    // The screenshot's pixels under the source, without any annotation; none without a screenshot or size.
    virtual std::optional<QImage> sourceImage() const;
    // Where sourceImage() is cut from the screenshot; empty when it gives none.
    QRect sourceCut() const;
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
    // What the enlarged lens picture depends on; equal keys give the same pixels.
    struct LensKey {
        qint64 shot = 0;
        QRect cut;
        int factor = 0;
        QSizeF lens;
        QPainterPath outline;
        bool operator==(const LensKey& o) const {
            return shot == o.shot && cut == o.cut && factor == o.factor && lens == o.lens &&
                   outline == o.outline;
        }
    };
    std::optional<LensKey> lensKey() const;
    // Draws the enlarged picture into lensPicture_, reusing its buffer when the size holds.
    void bakeLens(const LensKey& key);

    // The enlarged picture the last compile made, kept for the next compile and for the canvas while its
    // key holds; the key of the plain cut the lens layer shows otherwise.
    QImage lensPicture_;
    std::optional<LensKey> lensPictureKey_;
    std::optional<LensKey> plainKey_;
};

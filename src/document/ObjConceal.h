#pragma once
// The redaction: an area of the screenshot hidden by pixelation (a random mosaic of averaged colours) or
// by erasing (gradients between its own edge pixels), over the whole area or only over the text lines
// that recognition finds in it. The result is a bitmap of its own, rendered from the screenshot's pixels
// and shown in a sublayer; the record keeps only the area, the size and the fill mode, so a restored
// redaction is rendered again (a pixelation then shows a new mosaic).
//
// Text recognition runs on a background thread. Until its boxes arrive the whole area is filled, so an
// export in between never shows the text; when recognition cannot run the whole area stays filled and
// the user is told. A newer render, or the object's end, drops an older result.
#include "document/ProtoObject.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <memory>
#include <optional>

class ObjConceal : public ProtoObject {
public:
    ObjConceal(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    enum class FillMode { Pixelate, PixelateText, Erase, EraseText };
    // The four codes of records and options ("pixelate", "pixelate-text", "erase", "erase-text"); any other
    // text is none.
    static std::optional<FillMode> fillModeFromCode(const QString& code);
    static QString code(FillMode mode);
    static bool isTextOnly(FillMode mode) {
        return mode == FillMode::PixelateText || mode == FillMode::EraseText;
    }

    FillMode fillMode = FillMode::Pixelate;
    // Shows the rendered bitmap; hidden until the first render and during move and resize drags.
    LayerPtr lbitmap;

    // Renders the area again from the screenshot.
    void reconceal();
    // A text-only render waits for its text boxes.
    bool recognitionPending() const { return pending_; }
    // The text boxes of the last finished recognition, in area pixels (origin at the area's bottom left).
    const QList<QRectF>& textBoxes() const { return textBoxes_; }

    void redraw() override;
    void escEvent() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void translate(double dx, double dy) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void keyDown(const KeyEvt& key) override;
    void changeSize(double by) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    // {"fillMode", "rect", "size"}: a redaction keeps no colour.
    QString dump() const override;
    bool load(const QString& json) override;

    // The part of the captured screenshot under the area, or a null image.
    QImage areaImage();

    static void registerType();

private:
    void normalize();
    // Fills the area as the mode's fill says, boxes or whole area, into a new bitmap.
    QImage render(bool wholeArea, const QList<QRectF>& boxes) const;
    void postReconceal(const QImage& bitmap);
    void recognitionDone(const std::optional<QList<QRectF>>& boxes);

    bool pending_ = false;
    Rect requestedRect_; // the area the pending recognition reads
    QList<QRectF> textBoxes_;
    // Names the newest render; results of older ones, or of an object that is gone, are dropped.
    struct RenderToken {
        ObjConceal* object;
        quint64 generation = 0;
    };
    std::shared_ptr<RenderToken> render_ = std::make_shared<RenderToken>(RenderToken{this});
};

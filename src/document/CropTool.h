#pragma once
// The editor's rectangular selection: dragged out on the canvas where no annotation takes the press, it
// crops (Return), measures (its size label) and reads the contrast inside it, and is what copy, OCR,
// erase and the imprints act on. The rectangle is kept in image space (y up; width and height may be
// negative while a drag runs); pointer positions arrive in canvas pixels. Main thread, except the
// contrast scan, which runs on the tool's own pool under the document's image lock.
#include "analysis/PixelMagic.h"
#include "core/Rect.h"
#include "document/KeyEvt.h"
#include "render/Layer.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <utility>

struct CanvasEvent;
class Document;
class ShapeLayer;
class TextLayer;

class CropTool : public QObject {
    Q_OBJECT
public:
    // What a press on the tool does while the button is held.
    enum class Mode { Default, Select, Units, Move, L, R, T, B, TL, TR, BL, BR };
    // (WCAG 2.0 ratio, APCA Lc) of the darkest and the lightest pixel.
    using ContrastPair = std::pair<double, double>;

    explicit CropTool(Document& doc);
    ~CropTool() override;
    CropTool(const CropTool&) = delete;
    CropTool& operator=(const CropTool&) = delete;

    bool on = false;
    Rect selection{0, 0, 100, 100};
    std::optional<Rect> suggestion; // the smart-selection preview while Alt is held during a drag
    Mode mmode = Mode::Default;
    double mdsx = 0, mdsy = 0; // image point of the last press
    Rect mouseDownSelection{0, 0, 100, 100};
    std::optional<ContrastPair> contrast;
    double tmMouseDown = 0; // seconds
    bool mousePressed = false;

    // The overlay; `layer` is what the canvas layer stack shows as its selection layer.
    LayerPtr layer;
    std::shared_ptr<ShapeLayer> lshade;
    LayerPtr lwhite, lblack, lsuggestion, ltextbg, ltextbgContrast;
    std::shared_ptr<TextLayer> ltext, ltextContrast, ltcrop;

    // The names the cursors and telemetry use: "default", "select", "units", "move", "l-resize", ...
    static QString modeName(Mode mode);

    // --- The model ---------------------------------------------------------------------------------------
    // Whole-pixel edges; even sizes unless the setting realPixels is on.
    void roundSelection();
    // Moves the rectangle into the working image, keeping its extent when it fits.
    void clampToImage();
    enum class Edge { X, X2, Y, Y2 };
    void clampEdge(Edge edge);
    // Installs a selection (none, or a zero size, clears it) and measures it.
    void setSelection(const std::optional<Rect>& rect);
    void reset();
    // Every side ten points out (the selection buttons' "expand"); one undo entry.
    void expandSelection();
    // Snaps one side ("left", "right", "bottom", "top") onto the content; one undo entry.
    void adjust(const QString& side);
    // Snaps all four sides; the caller records the undo entry.
    void actionAdjust();
    // Selects the region of like colour under a canvas point.
    void floodFillSelect(QPointF point);

    // --- Pointer input (canvas pixels; `now` in seconds) --------------------------------------------------
    Mode hitTest(QPointF point) const;
    QString cursorName(QPointF point) const;
    void mouseDown(const CanvasEvent& event, QPointF point, int button, double now);
    void mouseDragged(const CanvasEvent& event, QPointF point);
    void mouseUp(const CanvasEvent& event, QPointF point, double now);
    void onMouseMoved(QPointF point);

    // --- Keys (only while on) ------------------------------------------------------------------------------
    // False for a key the selection has no use for.
    bool keyDown(const KeyEvt& key);

    // --- Overlay and readouts ------------------------------------------------------------------------------
    void redraw(bool animated);
    // Measures the selection off the main thread; the newest job's result is the one shown.
    void refreshContrast();
    // Waits for running contrast jobs (tests, teardown).
    void waitForContrast();
    // The contrast of the darkest and lightest pixel of sel (image space, y up) within crop of the pixels;
    // none when there are none. Reads only pixels inside the view.
    static std::optional<ContrastPair> getContrast(const PixelMagic::PixelView& pixels, const Rect& crop,
                                                   const Rect& sel);
    // 21.0, 4.5, 0.05: the shortest form that reads back, always with a fraction.
    static QString numberText(double v);

Q_SIGNALS:
    // Commands of rooms above the document that the selection keys reach.
    void cropRequested();
    void copyAreaRequested();
    void ocrRequested();
    void copyColorRequested(const QString& text, const QString& title, const QString& message,
                            const QColor& color);
    // The contrast label asks for its explanation.
    void alertRequested(const QString& title, const QString& message);
    // The size label was clicked: pixels and points swap.
    void realPixelsToggleRequested();

private:
    Document& doc_;
    QThreadPool pool_;
    quint64 contrastGeneration_ = 0;

    double dpr() const;
    double step(bool shift) const;
    bool realPixels() const;
    void sendMoveResize(const QString& method);
    void buildLayers();
    PixelMagic::PixelView imagePixels() const;
    // The four edge snappers applied in order left, right, bottom, top.
    Rect snapAll(const Rect& r) const;
    Rect snapSide(const Rect& r, const QString& side) const;
};

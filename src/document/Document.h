#pragma once
// One screenshot being edited: the image and what is known of it, its crop, the annotation objects and
// the selection, the backdrop configuration and the undo history. An editor session shows it through a
// CanvasView; without one the document still compiles, exports and undoes.
#include "core/Rect.h"
#include "core/TimerSource.h"
#include "document/Backdrop.h"
#include "document/CanvasView.h"
#include "document/CropTool.h"
#include "document/ObjectHandlers.h"
#include "document/Point.h"
#include "document/Screenshot.h"
#include "document/Undo.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // --- The screenshot ------------------------------------------------------------------------------------
    // Images are Format_ARGB32_Premultiplied; an empty optional means no screenshot.
    std::optional<QImage> imgSource;
    std::optional<QImage> imgPrecompiled;
    // 32-bit pixels of imgSource (bytes blue, green, red, alpha; rows from the top), read-only: they are
    // imgSource's own bits. Readers and the loader hold lockImageData while they use or replace them.
    uchar* pixels = nullptr;
    qsizetype bytesPerRow = 0;
    std::mutex lockImageData;
    std::optional<QDateTime> screenshotDate;
    QMap<QString, QString> metadata;
    QString openedURL;
    // Where the current screenshot came from and its pixels per point.
    Screenshot origin;

    // --- Geometry (image space)
    // ------------------------------------------------------------------------------
    Rect crop{0, 0, 100, 100};
    Rect source{0, 0, 100, 100};
    Rect original{0, 0, 100, 100};

    // --- The model -----------------------------------------------------------------------------------------
    Backdrop backdrop;
    ObjectHandlers objects;
    CropTool selection;
    Undo undo;
    // Image key → image, for every image object; a new screenshot empties it.
    QHash<QString, QImage> objectImages;
    // Pen hash → the stroke's raw samples, which its record leaves out; a new screenshot empties it. Copies
    // of a stroke share its entry: samples never move once drawn.
    QHash<QString, std::vector<Point>> freehandPoints;

    // The clock of the objects' own delayed work (the pen's shape correction after a stroke).
    TimerSource& timers() const { return *timers_; }
    void setTimerSource(TimerSource* source) { timers_ = source ? source : TimerSource::system(); }

    // The view that shows the document; the plain view when none does.
    CanvasView& view() const { return *view_; }
    void setView(CanvasView* view);
    bool hasView() const { return view_ != &plainView_; }

    // Installs a new image: every object, the selection, the crop and the history start afresh, the history
    // with the new document as its first state (soft keeps the opened file and the metadata). False, with
    // nothing changed, for an empty image.
    bool reset(const QImage& image, bool soft);
    // Sets pixels for readers off the main thread (colour sampling), sharing imgSource's bits.
    void ensurePixelData();

    // source grown by the canvas and backdrop paddings, in image coordinates.
    Rect canvasFrameWithBackdrop() const;
    // source grown by the canvas paddings only.
    Rect canvasFrameWithCanvasPaddings() const;
    // Grows (or shrinks) the canvas paddings around the annotations beyond the image, unless the setting
    // "expandableCanvas" is off, and tells the view the new canvas size. After every change of the
    // annotations, the crop, the undo state or the backdrop.
    void updateCanvasPaddings();

Q_SIGNALS:
    // A new image was installed.
    void imageChanged();
    // The undo history moved or grew: what undo and redo can do may have changed.
    void historyChanged();
    // Undo or redo rebuilt the document from a snapshot.
    void historyRestored();

private:
    class PlainView : public CanvasView {
    public:
        explicit PlainView(const Document& doc) : doc_(doc) {}
        double zoom() const override { return 1; }
        double dpr() const override;
        Rect visible() const override;
        Rect area() const override;
        QPointF viewToImage(QPointF canvas) const override { return canvas; }
        QPointF imageToView(QPointF image) const override { return image; }

    private:
        const Document& doc_;
    };
    PlainView plainView_{*this};
    CanvasView* view_ = &plainView_;
    QImage pixelImage_; // holds the bits pixels points at
    TimerSource* timers_ = TimerSource::system();
};

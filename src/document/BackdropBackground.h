#pragma once
// What the backdrop shows behind the screenshot: a mesh texture, a linear or radial gradient, a flat
// colour with a soft shading, or an image (a file, or the desktop picture); and the colours derived from
// the configured colour list (base, darkest, shadow colour and opacity).
//
// It draws into the owner's layers: the contents of lbackdrop (mesh texture or image) and lgradient
// (gradient and flat kinds, hidden otherwise). The owner's setup calls setup(light) between its geometry
// and its shadow layout, and connects the signals: a loaded image asks for a full setup and an undo
// step; a desktop picture chosen directly asks for a save and an undo step; a blurred image arriving
// later asks for a repaint.
//
// Threads: everything here runs on the main thread except the file read and the blur, which run on
// background threads. Each of those results is tagged with a generation: only the newest choice is
// installed, however late an older one finishes. The main thread never waits for them.
#include "render/GradientLayer.h"
#include "render/Layer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Backdrop;

class BackdropBackground : public QObject {
    Q_OBJECT
public:
    explicit BackdropBackground(Backdrop& owner);

    // The kind last drawn; "" at start.
    QString currentBgMode;
    QColor baseColor{0xF2, 0x3E, 0x6B};
    QColor darkestColor{0xF2, 0x3E, 0x6B};
    // Shadow opacity and colour derived from the colours by setup (stronger for dark backdrops).
    double shadowTargetOpacity = 0;
    QColor shadowColor{Qt::black};
    // The picture of the image kind.
    std::optional<QImage> backdropImage;

    // Where the desktop picture of a screen (0 = the first) comes from, handed in by the application at
    // start-up: the window server's picture (main thread, quick) and, when it has none, the picture file
    // the desktop names (slow: called on a background thread). Each gives a null image when there is
    // none; without them there is no desktop picture. Main thread.
    struct WallpaperSource {
        QImage (*screenPicture)(int screen) = nullptr;
        QImage (*pictureFile)(int screen) = nullptr;
    };
    static void setWallpaperSource(const WallpaperSource& source);
    static WallpaperSource wallpaperSource();

    // "#0a0b0c, 2b91e2" → two colours; an item that is not six hex digits is black; none → "#202020".
    static QList<QColor> parseColors(const QString& text);
    // "0.2,0.5" → 0.2, 0.5; an unreadable item is 0.
    static QList<double> parseStops(const QString& text);
    // "x,y" → the point; fewer than two numbers → fallback.
    static QPointF parsePoint(const QString& text, const QPointF& fallback);

    // The background's share of the backdrop's setup: parses the colour and stop lists, redraws the
    // background unless light (the image kind only when the kind changed), and derives the colours.
    void setup(bool light);

    void drawFlat(const QColor& color);
    void drawMesh(const QList<QColor>& colors, const QList<double>& stops);
    void drawGradient(const QList<QColor>& colors, const QList<double>& stops, const QString& type,
                      const QString& start, const QString& end);
    // Shows backdropImage (blurred by c.blur off the main thread), or the desktop picture while there is
    // none; the record becomes mode "image" with the picture's average colour.
    void drawImage();
    // "wallpaper" shows the desktop picture at once; any other path loads the file in the background and
    // shows it when it is read, or the desktop picture when it cannot be.
    void setImage(const QString& path);
    // Shows a picture that is already in memory (a loaded file, an imported image).
    void setImageMode(const QImage& image);

    // Whether a file load or a blur is still to arrive.
    bool busy() const { return pendingLoads_ > 0 || pendingBlurs_ > 0; }

    // How files are read: the image reader by default. Tests slow one load down with it.
    using FileReader = std::function<QImage(const QString& path)>;
    void setFileReader(FileReader reader);

signals:
    void setupRequested();
    void saveRequested();
    void undoRecordRequested();
    void contentsChanged();

private:
    // Reads the file on a background thread and hands the result to the main thread.
    static void loadFile(QPointer<BackdropBackground> self, const FileReader& reader, const QString& path,
                         quint64 generation);
    // What happens once a desktop picture read from its file arrives.
    enum class Then { Setup, SaveAndUndo };
    enum class Wallpaper { Taken, Coming, None };
    // Puts the desktop picture into backdropImage now, or reads its file in the background and then
    // shows it.
    Wallpaper takeWallpaper(Then then);

    Backdrop& owner_;
    FileReader reader_;
    quint64 loadGeneration_ = 0;
    quint64 blurGeneration_ = 0;
    int pendingLoads_ = 0;
    bool awaitingFile_ = false; // the newest choice is a file still being read
    int pendingBlurs_ = 0;
};

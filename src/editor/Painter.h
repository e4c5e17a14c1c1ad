#pragma once
// The editor canvas as one stack of layers owned by the editor's components: checkerboard, backdrop,
// objects (with the screenshot inside), handles, selection, zoom marquee and ruler, bottom to top. Editing
// code sets repaintRequested; the event dispatcher carries it out once per event.
#include "render/Layer.h"

#include <QImage>
#include <QObject>

#include <optional>

class EditorSession;

class Painter {
public:
    explicit Painter(EditorSession& session);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    std::optional<QImage> screenshot;
    LayerPtr parent; // the canvas view's backing layer
    LayerPtr lcheckers;
    LayerPtr lscr;
    LayerPtr lbackdrop;
    LayerPtr lobjects;
    LayerPtr lobjectsControl;
    LayerPtr lcrop;
    LayerPtr lzmarquee;
    LayerPtr lruler;
    int repaintRequested = 0; // 0 none, 1 plain, 2 animated
    bool animationForbidden = false;

    void initLayers();
    void setScreenshot(const QImage& image);
    // After a frame: the screenshot before goes, off the GUI thread (see setScreenshot).
    void frameShown();
    void repaint(bool animated);
    // Carries out a pending repaint request and clears it.
    void flushRepaint();
    void setCheckers(bool dark);
    void initCheckers();
    void updateFrame();

    // The 16 × 16 tile of the transparency checkerboard.
    static QImage checkerTile(bool dark);
    // The same tile in device pixels for a whole-number display scale (the raster engine then tiles it
    // without a scaled fetch); the plain tile for other scales.
    static QImage checkerTile(bool dark, double dpr);

private:
    void dropRetired();
    EditorSession& session_;
    // The screenshot replaced by the latest one, while the first frame of the new one is made.
    QImage retired_;
    QObject retireGuard_;
    static constexpr int retireTimeoutMs = 500;
    bool checkersDark_ = false;
};

#pragma once
// The post-capture thumbnail: one frameless, stay-on-top tool window for the whole run, placed with a
// corner at the pointer and reaching into the captured area, with one-click and one-key actions on the
// hub's current screenshot. It runs no command itself: it makes the command's telemetry preset and asks
// through commandRequested, which the hub connects to the same commands the editor uses.
// Geometry: points, global coordinates with the origin at the top left of the first screen, y down.
#include "export/PreviewViewController.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QWidget>

class ExportHost;
class QKeyEvent;

class PreviewWindowController : public QWidget {
    Q_OBJECT
public:
    enum class Command { Copy, Save, SaveQuietly, SaveAs, Edit, RecognizeText, Upload, Pin };
    Q_ENUM(Command)

    explicit PreviewWindowController(ExportHost& host, QWidget* parent = nullptr);

    // The size rules: the picture's box and the window for an image of imagePixels.
    struct Size {
        QSize box;
        QSize window;
    };
    static Size sizeFor(QSize imagePixels, bool autoClosing);
    // The window's top-left for a capture rect, the pointer and the screens' full frames: the corner
    // nearest the pointer's edges goes to the pointer, then the window is kept on the pointer's screen.
    static QPoint placement(const QRectF& rect, QPointF pointer, QSize window, const QList<QRect>& screens);

    using QWidget::show;
    // Sizes, places, fills and activates the thumbnail for the image captured from rect.
    void show(const QImage& image, const QRectF& rect);
    // Front and key.
    void activate();
    // Removes the picture, closes the window and says so to telemetry.
    void hidePreview();
    // The same without the "hidePreview" event (a button; a new capture starting).
    void closeQuietly();
    // The thumbnail's keyboard map; true when the key was one of its own.
    bool keyDown(const QKeyEvent& event);

    PreviewViewController* viewController = nullptr;

Q_SIGNALS:
    void commandRequested(PreviewWindowController::Command command);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onButton(PreviewViewController::Button button);
    void preset(const QString& name, const QString& method);
    void updateShape();

    ExportHost& host_;
};

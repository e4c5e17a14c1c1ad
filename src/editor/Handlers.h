#pragma once
// The editor's one input dispatcher: the canvas view hands it every press, drag, release, move, scroll
// and pinch (points in view points, y up), the editor window every key. A mouse mode decides who owns a
// press until its release: zoom and pan, the selection tool or the annotation objects. Every event ends
// with at most one repaint.
#include "core/TimerSource.h"
#include "document/CanvasEvent.h"
#include "document/KeyEvt.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <optional>

class EditorSession;
class ViewController;

// What the editor's keys ask of the command hub (copy, save, hide, quit, upload, pin, capture, text
// recognition, backdrop); the hub connects to them for its window.
class HandlerRequests : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void copyImage(bool selection, bool dontHide);
    void saveImage(bool quiet, bool dontHide);
    void hideApp();
    void confirmQuit(const QString& method);
    void uploadImage();
    void pinImage();
    void addCapture();
    // Text recognition of the whole image.
    void recognizeText();
    void toggleBackdrop(const QString& method);
    // Copies the text to the clipboard with a notice that shows the title, the message and the colour.
    void copyTextWithNotice(const QString& text, const QString& title, const QString& message,
                            const QColor& color);
};

class Handlers {
public:
    explicit Handlers(EditorSession& session);
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    double mouseDX = 0;
    double mouseDY = 0;
    // Who owns a press until its release.
    enum class MouseMode { Default, Pan, ObjectHandlers, CropTool };
    MouseMode mmode = MouseMode::Default;
    MouseMode mmodePrev = MouseMode::Default;
    QList<bool> pressedMouseButtons = QList<bool>(6, false);

    void mouseDown(const CanvasEvent& event, QPointF point, int button);
    void mouseDragged(const CanvasEvent& event, QPointF point, int button);
    void mouseUp(const CanvasEvent& event, QPointF point, int button);
    void mouseMoved(const CanvasEvent& event, QPointF point);
    void scrollWheel(const CanvasEvent& event, QPointF point);
    void onMagnify(const CanvasEvent& event, QPointF point);
    void keyDown(const KeyEvt& key);
    void keyUp(const KeyEvt& key);
    // Whether keyDown acts on a key that could also be a shortcut (a command key, a zoom key) in the
    // present state: a menu item with the same keys then leaves it to the editor.
    bool takesShortcut(const KeyEvt& key);
    void updateCursor();

    // View points (y up) to canvas pixels: presses, drags, releases and moves sit one pixel left of the
    // same point scrolled or pinched.
    QPointF pointerToCanvas(QPointF view) const;
    QPointF gestureToCanvas(QPointF view) const;

    void setTimerSource(TimerSource* source) { timers_ = source; }
    // The window's panels, which Tab and Escape ask first; without them both keys are ignored.
    void setPanels(ViewController* panels);

    HandlerRequests requests;

private:
    void dblClick(const CanvasEvent& event, QPointF point, int button);
    void finishEvent();
    // The tool letters: true when the key armed a tool or went back to the pointer.
    void toolKey(const KeyEvt& key);
    // The colour under the pointer (or the darkest colour around it, with Shift) to the clipboard.
    void copyColor(const KeyEvt& key, const QString& method);
    // The selection's imprint letters, B and Delete: true when the key ended the event.
    bool imprintKey(const KeyEvt& key);
    // Build information, telemetry dumping, the settings reset and the printed queue.
    void diagnosticKey(const KeyEvt& key);
    bool held(int code) const;
    bool anyHeld(std::initializer_list<int> codes) const;
    bool anyCreating() const;
    EditorSession& session_;
    TimerSource* timers_ = TimerSource::system();
    std::optional<TimerSource::Id> cursorTimer_;
    QPointer<ViewController> panels_;
};

#pragma once
// The large preview of a library screenshot: a borderless panel beside the library window, on top of
// the others, that never takes the keyboard and closes on a click. With the setting libQLCurtain a dimmed
// curtain covers the screen behind it and closes it too. The library window owns one for its life.
//
// loadImage() reads the file on a worker and fits the panel to the screen; showWindow() shows the panel
// once that picture is in. A file that cannot be read shows nothing (and hides a panel still showing the
// picture before it). Main thread only.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class ClickableImageView;
class CurtainWindowController;
class Settings;
class QWidget;

class QuickLookWinController : public QObject {
    Q_OBJECT
public:
    explicit QuickLookWinController(Settings& settings, QObject* parent = nullptr);
    ~QuickLookWinController() override;

    // The panel's frame (global, y down) for an image of imageSize beside a sender window's frame on a
    // screen whose free area is visible: left of the sender, its top 30 below the sender's, no wider than
    // the room there, 1200 or the image, no taller than the room below the sender's top; centred without a
    // sender. Where no room is left of the sender it goes to its right. None for an empty image or screen.
    static std::optional<QRect> panelFrame(QSize imageSize, std::optional<QRect> sender, const QRect& visible);

    // Reads the picture at path and fits the panel beside sender (the library's window; none: centred on
    // the main screen). Does not show it.
    void loadImage(const QString& path, QWidget* sender);
    // Shows the panel (and the curtain) once the picture asked for last is in.
    void showWindow();
    // Closes panel and curtain; onHidden runs.
    void hide();

    bool isOn() const { return isOn_; }
    QWidget* window() const { return panel_; }
    ClickableImageView* imageView() const { return imageView_; }
    CurtainWindowController* curtainController() const { return curtainController_; }

    // The library window, kept above the curtain while the preview shows; set each time it appears.
    QPointer<QWidget> caller;
    // The library window gets its own behaviour and the keyboard back.
    std::function<void()> onHidden;

Q_SIGNALS:
    // The panel is on screen with its picture.
    void shown();

private:
    void loaded(quint64 generation, const QImage& image, const QRect& frame);
    void reveal();

    Settings& settings_;
    QPointer<QWidget> panel_;
    ClickableImageView* imageView_ = nullptr;
    CurtainWindowController* curtainController_ = nullptr;
    bool isOn_ = false;
    // Loads in flight are numbered; only the newest may reach the panel.
    quint64 generation_ = 0;
    bool ready_ = false;       // the newest load's picture is in the panel
    bool showWanted_ = false;  // showWindow() came before it was
};

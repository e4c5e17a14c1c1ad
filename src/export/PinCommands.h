#pragma once
// The pin commands of the command hub and the registry of open pins. A pin is a screenshot floated in a
// frameless window of its own above ordinary windows until the user closes it; any number can be open,
// each independent of the editor and the current screenshot once made. The registry holds the only
// owning reference to each open pin: removing its entry ends the pin. Made by its owner with the host the
// pins ask of; a pin reaches the registry that made it. Main thread only.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class PinHost;
class PinWindowController;

class PinCommands : public QObject {
    Q_OBJECT
public:
    // host: what pins ask of the application, outliving the registry; none: pinning the current screenshot
    // reports and does nothing.
    explicit PinCommands(PinHost* host, QObject* parent = nullptr);
    ~PinCommands() override;
    PinCommands(const PinCommands&) = delete;
    PinCommands& operator=(const PinCommands&) = delete;

    PinHost* host() const { return host_; }

    // Pins the current screenshot as it is exported (annotations and backdrop flattened), centred on the
    // visible editor window, else the visible thumbnail, else the main screen. The caller makes its
    // telemetry preset first. Nothing is pinned (and an error is reported) when it cannot be compiled.
    void pinImage();
    // Pins a bitmap centred at a point in global coordinates (points, y down). The pin is shown, made
    // the key window and registered; the application hides. Returns the pin, owned by the registry; null
    // (reported) for an empty image.
    PinWindowController* pinImage(const QImage& image, QPointF mid);
    // Pins an image file at the centre of the main screen once a worker has read it; false at once, after
    // a notice and a beep, when it is no image file by its header (the same notice when it then fails to
    // decode).
    bool pinImage(const QString& file);

    // The centre of the main screen's frame, (800, 500) without one.
    static QPointF mainScreenCentre();

    // --- The registry of open pins --------------------------------------------------------------------
    int count() const { return int(pins_.size()); }
    // The open pins, oldest first.
    QList<PinWindowController*> pins() const;
    // Ends the pin: called by PinWindowController::closePin once its window is closed.
    void remove(PinWindowController* pin);
    // Ends every pin now (their windows are destroyed before this returns): the owner is going.
    void closeAll();

private:
    PinHost* host_ = nullptr;
    std::vector<std::unique_ptr<PinWindowController>> pins_;
};

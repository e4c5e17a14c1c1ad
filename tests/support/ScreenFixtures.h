#pragma once
// Shared pieces of the tests that run against the real X server: a window of four known colours and a
// way to drive the capture overlay with real pointer and key events once it is on screen.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace ScreenFixtures {

inline const QColor red(220, 20, 30), green(20, 200, 40), blue(30, 40, 210), yellow(240, 220, 20);

// Quadrants red, green (top), blue, yellow (bottom).
class Quadrants : public QWidget {
public:
    Quadrants();
    // The client area in global coordinates.
    QRect globalRect() const;
    // Centre of quadrant i (0 top left, 1 top right, 2 bottom left, 3 bottom right), global coordinates.
    QPoint quadrantCentre(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Shows the window, raised and active, once the window manager has placed it.
std::unique_ptr<Quadrants> showQuadrants(QRect geometry, const QString& title = "Quadrants");

// An override-redirect overlay (the tool's or ours) covers the screen under the pointer.
bool overlayShows();
// Some client holds the pointer grab (the overlay does while the user selects): a probe from a connection
// of our own is refused for that reason.
bool pointerGrabbed();
// Some client holds the keyboard grab, or an override-redirect window has the input focus.
bool keysTaken();
// Runs xdotool with these arguments once the overlay shows and holds what they drive (the pointer for
// mouse arguments, the keys for key arguments); a failure names what never came within timeoutMs.
void xdotoolWhenOverlayShows(const QStringList& args, int timeoutMs = 20000);
// xdotool arguments for a press at from, a move through the midpoint and a release at to. No pauses: with
// the pointer grabbed, the server hands the overlay the events in the order they were sent.
QStringList drag(QPoint from, QPoint to);
// xdotool arguments for a move to at and a click there.
QStringList click(QPoint at);

} // namespace ScreenFixtures

// Two editor windows in one process, each over a document of its own: each shows its own screenshot and
// objects, and an edit in one leaves the other as it was.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"

#include <QLabel>

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// One editor window with its document, shown offscreen.
struct Editor {
    explicit Editor(ManualTimerSource& clock) : win(std::make_unique<MainWindowController>(doc)) {
        useClock(win->session(), clock);
        win->resize(1000, 700);
        win->show();
        QApplication::processEvents();
    }
    ~Editor() { win.reset(); }

    ShotView* view() const { return win->viewController->shotView; }
    // The canvas as the window system would show it.
    QImage frame() const { return view()->grab().toImage(); }
    QColor colourAt(QPointF image) const { return frame().pixelColor(widgetAt(*win, image).toPoint()); }
    // Whether some pixel within four of an image point is nearer `ink` than `ground`: the outlines are a
    // few pixels wide, antialiased, and a hand-drawn one wobbles by a few pixels.
    bool inkNear(QPointF image, QColor ink, QColor ground) const {
        const QImage f = frame();
        const QPoint c = widgetAt(*win, image).toPoint();
        const auto dist = [](QColor p, QColor q) {
            return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        };
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -4; dy <= 4; ++dy) {
                const QColor p = f.pixelColor(c + QPoint(dx, dy));
                if (dist(p, ink) < dist(p, ground)) return true;
            }
        return false;
    }

    void send(QEvent::Type type, QPointF widget, Qt::MouseButtons buttons) {
        QMouseEvent e(type, widget, view()->mapToGlobal(widget), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view(), &e);
    }
    void drag(QPointF from, QPointF to) {
        const QPointF a = widgetAt(*win, from), b = widgetAt(*win, to);
        send(QEvent::MouseButtonPress, a, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove, a + (b - a) * i / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    }

    Document doc;
    std::unique_ptr<MainWindowController> win;
};

// What an edit elsewhere must not change.
struct Snapshot {
    explicit Snapshot(const Editor& e)
        : objects(e.doc.objects.encodeObjectList()), undoStates(e.doc.undo.states.size()),
          undoPosition(e.doc.undo.position), zoom(e.win->session().framer.zoom.get()),
          size(e.win->labelSize->text()), frame(e.frame()) {}
    bool operator==(const Snapshot&) const = default;
    QString objects;
    size_t undoStates;
    int undoPosition;
    double zoom;
    QString size;
    QImage frame;
};

} // namespace

TEST(TwoSessions, EachWindowShowsAndEditsItsOwnDocument) {
    registerTestShapes();
    const QColor green(0, 160, 0), magenta(200, 0, 200);
    const QColor drawn = QColor(Settings::shared().defaultColor()); // a new object's colour
    ManualTimerSource clock;                                        // outlives both windows
    Editor a(clock), b(clock);
    ASSERT_TRUE(loadScreenshot(*a.win, solid(400, 300, green)));
    ASSERT_TRUE(loadScreenshot(*b.win, solid(1600, 1000, magenta)));
    QApplication::processEvents();

    // Each window is its own document's view and shows its own screenshot at its own zoom.
    EXPECT_EQ(&a.doc.view(), &a.win->session());
    EXPECT_EQ(&b.doc.view(), &b.win->session());
    EXPECT_EQ(a.colourAt({200, 150}), green);
    EXPECT_EQ(b.colourAt({800, 500}), magenta);
    EXPECT_DOUBLE_EQ(a.win->session().framer.zoom.get(), 1);
    EXPECT_LT(b.win->session().framer.zoom.get(), 1);
    EXPECT_TRUE(a.win->labelSize->text().startsWith(QString("400") + QChar(0x00D7) + "300"));
    EXPECT_TRUE(b.win->labelSize->text().startsWith(QString("1600") + QChar(0x00D7) + "1000"));

    // A rectangle drawn in the first window: only its document and its canvas have it.
    const Snapshot bBefore(b);
    a.win->selectTool("Rectangle (R)");
    a.drag({50, 50}, {150, 120});
    ASSERT_EQ(a.doc.objects.objects.size(), 1u);
    EXPECT_TRUE(a.inkNear({100, 50}, drawn, green)); // its bottom edge
    EXPECT_EQ(a.colourAt({100, 85}), green);          // an unfilled outline leaves the inside alone
    EXPECT_EQ(a.colourAt({300, 200}), green);
    EXPECT_EQ(b.doc.objects.createOnClick, ""); // the armed tool is the first window's
    EXPECT_TRUE(Snapshot(b) == bBefore);

    // An oval drawn in the second window over the same image point stays the second window's.
    b.win->selectTool("Oval (O)");
    b.drag({600, 400}, {1000, 600});
    ASSERT_EQ(b.doc.objects.objects.size(), 1u);
    EXPECT_EQ(b.doc.objects.objects[0]->typeName(), "ObjOval");
    EXPECT_TRUE(b.inkNear({800, 400}, drawn, magenta)); // its bottom
    EXPECT_EQ(b.colourAt({800, 500}), magenta);
    ASSERT_EQ(a.doc.objects.objects.size(), 1u);
    EXPECT_EQ(a.doc.objects.objects[0]->typeName(), "ObjRectangle");

    // Undo in the first window takes its rectangle away and nothing of the second.
    const Snapshot bDrawn(b);
    ASSERT_TRUE(a.doc.undo.canUndo());
    a.doc.undo.undo();
    QApplication::processEvents();
    EXPECT_TRUE(a.doc.objects.objects.empty());
    EXPECT_FALSE(a.inkNear({100, 50}, drawn, green));
    EXPECT_TRUE(Snapshot(b) == bDrawn);
    EXPECT_TRUE(b.doc.undo.canUndo());

    // The first window goes; the second still shows and edits its own document.
    a.win.reset();
    EXPECT_FALSE(a.doc.hasView());
    EXPECT_EQ(b.colourAt({1400, 100}), magenta);
    b.doc.undo.undo();
    EXPECT_TRUE(b.doc.objects.objects.empty());
    EXPECT_FALSE(b.inkNear({800, 400}, drawn, magenta));
}

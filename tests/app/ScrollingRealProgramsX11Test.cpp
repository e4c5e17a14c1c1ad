// Scrolling capture over real programs, not our own page: a terminal's scrollback, a pager on the
// terminal's alternate screen, a Qt text view and a Tk list. The user's own steps drive it (the region
// dragged in the capture tool, the capture's own wheel clicks), and the stitched image is read back with
// the program's text recognition: every line must be there once, in order.
#include "ScrollingCaptureFixture.h"

#include "analysis/PixelMagicOcr.h"
#include "app/HubParts.h"
#include "capture/ScrollCapturer.h"
#include "capture/VisionStitcher.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>

#include <X11/Xlib.h>

namespace {

// A program started for the test, and its window once it shows.
class Program {
public:
    Program(const QString& program, const QStringList& args, const QString& title) : title_(title) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, args);
    }
    ~Program() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    // The inside of the window (no decorations), global coordinates; empty when it did not show.
    QRect waitForWindow() {
        quint32 id = 0;
        spinUntil(
            [&] {
                for (const WindowInfo& w : WindowServer::windowList())
                    if (w.name == title_ && w.onscreen) id = w.number;
                return id != 0;
            },
            10000);
        if (!id) return {};
        QProcess info;
        info.start("xwininfo", {"-id", QString::number(id)});
        info.waitForFinished(5000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const auto number = [&](const QString& label) {
            const QRegularExpressionMatch m = QRegularExpression(label + R"(:\s*(-?\d+))").match(text);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        const QPoint root(number("Absolute upper-left X"), number("Absolute upper-left Y"));
        return QRect(WindowServer::rootToGlobal(root), QSize(number("Width"), number("Height")));
    }

    bool write(const QByteArray& input) {
        return process_.waitForStarted(5000) && process_.write(input) == input.size();
    }

private:
    QString title_;
    QProcess process_;
};

// The region shows something, and the same twice in a row a moment apart: the program has drawn.
bool settled(const QRect& region, int timeoutMs = 8000) {
    QImage before;
    return spinUntil(
        [&] {
            const QImage now = WindowServer::grabRect(region).convertToFormat(QImage::Format_RGB32);
            const bool same = now == before;
            before = now;
            if (!same) spinFor(100);
            QSet<QRgb> colours;
            for (int y = 0; y < now.height() && colours.size() < 2; y += 3)
                for (int x = 0; x < now.width() && colours.size() < 2; x += 2) colours.insert(now.pixel(x, y));
            return same && colours.size() > 1;
        },
        timeoutMs);
}

// The numbers the recogniser reads at the start of each line, top to bottom.
std::vector<int> recognisedNumbers(const QImage& image) {
    auto lines = std::async(std::launch::async, [image] {
        QList<PixelMagicOcr::TextRect> out;
        PixelMagicOcr::textRects(image, [&](const QList<PixelMagicOcr::TextRect>& rects) { out = rects; }, 1);
        return out;
    });
    spinUntil([&] { return lines.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    QList<PixelMagicOcr::TextRect> rects = lines.get();
    // The origin is at the bottom left: the top line has the largest y.
    std::sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a.y > b.y; });
    std::vector<int> numbers;
    static const QRegularExpression leading(R"(^\D*(\d+))");
    for (const auto& r : rects) {
        const QRegularExpressionMatch m = leading.match(r.text);
        if (m.hasMatch()) numbers.push_back(m.captured(1).toInt());
    }
    return numbers;
}

// Where the numbers stop running on by one: empty when they run from first to last without a repeat or
// a gap.
std::string breaks(const std::vector<int>& numbers, int first, int last) {
    std::string out;
    if (numbers.empty()) return "no lines recognised";
    if (numbers.front() != first) out += "starts at " + std::to_string(numbers.front()) + "; ";
    if (numbers.back() != last) out += "ends at " + std::to_string(numbers.back()) + "; ";
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1)
            out += std::to_string(numbers[i - 1]) + " then " + std::to_string(numbers[i]) + "; ";
    return out;
}

// A terminal running `command`, scrolled back `clicksBack` wheel clicks as the user scrolls it (xterm
// moves its scrollback five lines a click). Terminal lines are short and lie at the left edge only.
struct Terminal {
    Terminal(const QString& command, int clicksBack, const QStringList& options = {})
        : program("xterm",
                  QStringList{"-sl", "5000", "-geometry", "60x20+200+150", "-title", "glimra-scroll-xterm",
                              "-fa", "DejaVu Sans Mono", "-fs", "14"} +
                      options + QStringList{"-e", command},
                  "glimra-scroll-xterm") {
        window = program.waitForWindow();
        if (window.isEmpty() || !settled(window)) return;
        if (clicksBack > 0) {
            const QPoint centre = window.center();
            QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()),
                                          QString::number(centre.y()), "click", "--repeat",
                                          QString::number(clicksBack), "4"});
            if (!settled(window)) return;
        }
        region = window.adjusted(2, 2, -2, -2);
        const std::vector<int> shown = recognisedNumbers(WindowServer::grabRect(region));
        if (shown.empty()) region = QRect();
        else firstLine = shown.front();
    }
    // The numbers 1 to 2000 in the scrollback; the cursor hidden, so that the last line reads alone.
    explicit Terminal(int clicksBack) : Terminal("seq 1 2000; printf '\\033[?25l'; sleep 60", clicksBack) {}
    Program program;
    QRect window;
    QRect region; // empty when the terminal did not show its lines
    int firstLine = 0;
};

// Whether another client could take the pointer now (it lets go at once).
bool pointerFree() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const int status = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(d, CurrentTime);
    XCloseDisplay(d);
    return status == GrabSuccess;
}

// The text of the primary selection (what a terminal's text selection puts there).
QString primarySelection() {
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "primary"});
    xclip.waitForFinished(3000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class RealProgramScrollingX11 : public ScrollingCaptureX11 {
protected:
    // Every line of the terminal from its first visible one to the end, once and in order.
    void expectTerminalLines(const std::optional<QImage>& image, const Terminal& t) {
        expectLines(image, t.firstLine, 2000);
    }
    void expectLines(const std::optional<QImage>& image, int first, int last) {
        ASSERT_TRUE(image);
        EXPECT_EQ(stopped().toStdString(), "endReached");
        EXPECT_EQ(breaks(recognisedNumbers(*image), first, last), "");
    }
};

TEST_F(RealProgramScrollingX11, TerminalScrollbackFromTheMiddleToTheEnd) {
    Terminal xterm(12);
    ASSERT_FALSE(xterm.region.isEmpty()) << "xterm did not show its lines";
    startOver(xterm.region);
    expectTerminalLines(captured(30000), xterm);
}

TEST_F(RealProgramScrollingX11, APagerOnTheTerminalsAlternateScreen) {
    // On the alternate screen there is no scrollback: xterm turns the wheel into arrow keys for the pager
    // when alternateScroll is on (with it off the wheel does nothing there, see README).
    QTemporaryDir dir;
    QFile file(dir.filePath("lines.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 120; ++i) file.write(QByteArray::number(i) + '\n');
    file.close();
    Terminal less("less " + file.fileName(), 0, {"-xrm", "XTerm*alternateScroll: true"});
    ASSERT_FALSE(less.region.isEmpty()) << "less did not show the file";
    ASSERT_EQ(less.firstLine, 1);
    startOver(less.region);
    expectLines(captured(30000), 1, 120);
}

TEST_F(RealProgramScrollingX11, AQtTextView) {
    // Qt moves a text view three lines a wheel click; read-only, it shows no blinking caret.
    QPlainTextEdit view;
    view.setWindowTitle("glimra-scroll-qt");
    view.setReadOnly(true);
    view.setFont(QFont("DejaVu Sans Mono", 14));
    QStringList lines;
    for (int i = 1; i <= 100; ++i) lines << QString::number(i);
    view.setPlainText(lines.join('\n'));
    view.setGeometry(200, 150, 360, 380);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.isVisible() && WindowServer::activeWindow() != 0; }, 5000));
    const QRect region(WindowServer::rootToGlobal(view.viewport()->mapToGlobal(QPoint(0, 0))),
                       view.viewport()->size());
    ASSERT_TRUE(settled(region)) << "the text view did not draw";
    startOver(region);
    expectLines(captured(30000), 1, 100);
}

TEST_F(RealProgramScrollingX11, ATkList) {
    // Tk moves a list five lines a wheel click.
    Program wish("wish", {}, "glimra-scroll-tk");
    // The script goes in on wish's input.
    ASSERT_TRUE(wish.write("wm title . glimra-scroll-tk\n"
                           "wm geometry . +200+150\n"
                           "listbox .l -font {{DejaVu Sans Mono} 14} -height 16 -width 24 -activestyle none "
                           "-borderwidth 0 -highlightthickness 0\n"
                           "for {set i 1} {$i <= 100} {incr i} { .l insert end $i }\n"
                           "pack .l\n"));
    const QRect window = wish.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "wish did not show its list";
    ASSERT_TRUE(settled(window));
    startOver(window);
    expectLines(captured(30000), 1, 100);
}

TEST_F(RealProgramScrollingX11, ManualCaptureFollowsTheUsersWheelOverTheTerminal) {
    // What the alert of a capture that could not scroll offers: the user scrolls, the capture follows.
    Terminal xterm(5);
    ASSERT_FALSE(xterm.region.isEmpty()) << "xterm did not show its lines";
    const QRect r = xterm.region;
    QProcess::execute("xdotool", {"mousemove", QString::number(r.x() - 20), QString::number(r.y())});
    ScreenFixtures::xdotoolWhenOverlayShows(ScreenFixtures::drag(r.topLeft(), r.bottomRight()));
    app->capture().grabScrollingManual(QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([this] { return app->parts().stitcher().hasFirstFrame(); }, 8000));
    // A wheel click (five lines) about every frame, down to the end; the capture ends by itself once the
    // scrolling has paused.
    QProcess wheel;
    wheel.start("xdotool", {"mousemove", QString::number(r.center().x()), QString::number(r.center().y()),
                            "click", "--repeat", "5", "--delay", "300", "5"});
    const auto image = captured(20000);
    ASSERT_TRUE(image);
    EXPECT_EQ(breaks(recognisedNumbers(*image), xterm.firstLine, 2000), "");
}

TEST_F(RealProgramScrollingX11, TheSelectionHoldsThePointerAndTheWheelThenReachesTheTerminal) {
    // The capture tool's selector, and the own one, which stays over the capture with the region cut out.
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own selector" : "capture tool");
        hubtest::clearDocument(doc());
        telemetry.restart();
        Settings::shared().setScrollingCustomGrabber(own);
        Terminal xterm(6);
        ASSERT_FALSE(xterm.region.isEmpty()) << "xterm did not show its lines";
        const QRect r = xterm.region;
        QProcess::execute("xdotool", {"mousemove", QString::number(r.x() - 20), QString::number(r.y())});
        app->capture().grabScrolling(-1, QString("menu"), std::nullopt);
        ASSERT_TRUE(spinUntil(ScreenFixtures::overlayShows, 8000)) << "no selector";
        // Another program cannot have the pointer while the user selects: the drag is the selector's.
        EXPECT_TRUE(spinUntil([] { return !pointerFree(); }, 3000)) << "the selector does not hold the pointer";
        QProcess::startDetached("xdotool", ScreenFixtures::drag(r.topLeft(), r.bottomRight()));
        expectTerminalLines(captured(30000), xterm);
        EXPECT_FALSE(primarySelection().contains(QRegularExpression(R"(\d{4}\n)")))
            << "the drag selected the terminal's text";
        EXPECT_TRUE(pointerFree());
        window->hide();
    }
}

} // namespace

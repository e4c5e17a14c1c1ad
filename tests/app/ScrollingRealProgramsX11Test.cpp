// Scrolling capture over real programs, not our own page: a terminal's scrollback, a pager on the
// terminal's alternate screen, a Qt text view and a Tk list. The user's own steps drive it (the region
// dragged in the capture tool, the capture's own wheel clicks), and the stitched image is read back with
// the program's text recognition: every line must be there once, in order.
#include "ScrollingCaptureFixture.h"

#include "analysis/PixelMagicOcr.h"
#include "capture/ScrollCapturer.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>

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

class RealProgramScrollingX11 : public ScrollingCaptureX11 {};

TEST_F(RealProgramScrollingX11, TerminalScrollbackFromTheMiddleToTheEnd) {
    Program xterm("xterm",
                  {"-sl", "5000", "-geometry", "60x20+200+150", "-title", "glimra-scroll-xterm", "-fa", "DejaVu Sans Mono", "-fs", "14", "-e",
                   "seq 1 2000; printf '\\033[?25l'; sleep 60"},
                  "glimra-scroll-xterm");
    const QRect window = xterm.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "xterm did not show";
    ASSERT_TRUE(settled(window));
    // The user scrolls back 60 lines first (five lines a click), then captures downward to the end. The
    // short lines lie at the left edge only; the cursor is hidden, so that the last line reads alone.
    const QPoint centre = window.center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()),
                                  "click", "--repeat", "12", "4"});
    ASSERT_TRUE(settled(window));
    const QRect region = window.adjusted(2, 2, -2, -2);
    const std::vector<int> before = recognisedNumbers(WindowServer::grabRect(region));
    ASSERT_FALSE(before.empty());
    startOver(region);
    const auto image = captured(30000);

    ASSERT_TRUE(image);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
    EXPECT_EQ(stopped(), "endReached");
    const std::vector<int> numbers = recognisedNumbers(*image);
    EXPECT_EQ(breaks(numbers, before.front(), 2000), "");
}

} // namespace

// Start to the tray icon painted, read from outside as a user sees it: starts the real `glimra` (a fresh
// HOME and configuration, the same for every run so that runs after the first find its files) on the
// current DISPLAY, which must have a tray host (the owner of _NET_SYSTEM_TRAY_S<screen>), and takes the time
// from the process start to the first change of the tray host's pixels, read with XGetImage. The program is
// ended after each run before the next starts. Prints each run and the median.
//
//   bench_StartToTrayBench [--runs N]     (default 15; GLIMRA_BENCH_SMOKE: 1)
//
// GLIMRA_BIN names the program (default: the build's glimra). bench/run-x11-benches.sh runs it beside its
// tray host.
#include "BenchSmoke.h"
#include "OutsideProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {


int fail(const char* what) {
    std::fprintf(stderr, "StartToTrayBench: %s\n", what);
    return 1;
}

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the tray icon will show (root coordinates): the tray host's window when it is on the screen, else
// the top 48 pixels of the screen, where a panel that maps itself only once an icon docks (trayer, as the
// test session and run-x11-benches.sh start it) puts it. GLIMRA_TRAY_AREA="x,y,w,h" names another place.
// None without a tray host.
std::optional<Area> trayArea(Display* d) {
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(d));
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, name.constData(), False));
    if (owner == None) return std::nullopt;
    const QStringList given = qEnvironmentVariable("GLIMRA_TRAY_AREA").split(',');
    if (given.size() == 4) return Area{given[0].toInt(), given[1].toInt(), given[2].toInt(), given[3].toInt()};
    XWindowAttributes a;
    if (XGetWindowAttributes(d, owner, &a) && a.map_state == IsViewable && a.width > 16 && a.height > 16) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d, owner, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        return Area{x, y, a.width, a.height};
    }
    return Area{0, 0, DisplayWidth(d, DefaultScreen(d)), 48};
}

// The screen's pixels over the area, as 32-bit words.
std::vector<quint32> pixels(Display* d, const Area& at) {
    std::vector<quint32> out;
    XImage* img = XGetImage(d, DefaultRootWindow(d), at.x, at.y, unsigned(at.w), unsigned(at.h), AllPlanes,
                            ZPixmap);
    if (!img) return out;
    out.reserve(size_t(at.w) * size_t(at.h));
    for (int y = 0; y < at.h; ++y)
        for (int x = 0; x < at.w; ++x)
            out.push_back(quint32(XGetPixel(img, x, y)));
    XDestroyImage(img);
    return out;
}

// Pixels that differ: an icon is at least a few dozen; a stray cursor or border pixel is not.
int differing(const std::vector<quint32>& a, const std::vector<quint32>& b) {
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const outside::ProgramHome home;
    QCoreApplication app(argc, argv);

    int runs = benchSmoke(15, 1);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == "--runs" && i + 1 < args.size()) runs = args[++i].toInt();
    if (runs < 1) return fail("--runs needs a positive count");

    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("needs an X server (DISPLAY)");
    const std::optional<Area> tray = trayArea(d);
    if (!tray) return fail("needs a tray host on the screen (the owner of _NET_SYSTEM_TRAY_S0)");

    const QProcessEnvironment env = home.environment();
    const QString bin = qEnvironmentVariable("GLIMRA_BIN", QStringLiteral(GLIMRA_PROGRAM));

    std::vector<double> times;
    for (int i = 1; i <= runs; ++i) {
        // The tray as it is without the program: the host may have redrawn since the last run ended.
        std::vector<quint32> before = pixels(d, *tray);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000) {
            QThread::msleep(50);
            const std::vector<quint32> again = pixels(d, *tray);
            if (differing(again, before) == 0) break;
            before = again;
        }
        QProcess glimra;
        glimra.setProcessEnvironment(env);
        glimra.setStandardOutputFile(QProcess::nullDevice());
        glimra.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        glimra.start(bin, {});
        std::optional<double> ms;
        while (t.elapsed() < 20000) {
            if (differing(pixels(d, *tray), before) >= 16) {
                ms = double(t.nsecsElapsed()) / 1e6;
                break;
            }
            if (glimra.state() == QProcess::NotRunning) break;
            // A short pause: reading the screen without one would keep the X server from the program.
            QThread::usleep(500);
        }
        glimra.terminate();
        if (!glimra.waitForFinished(15000)) glimra.kill();
        glimra.waitForFinished(5000);
        if (!ms) {
            XCloseDisplay(d);
            return fail("the tray showed no icon within 20 s of the start");
        }
        times.push_back(*ms);
        std::printf("run %2d: %.1f ms\n", i, *ms);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf("start to tray icon painted: median %.1f ms over %d runs (first %.1f ms, fastest %.1f ms)\n",
                median, int(times.size()), times.front(), sorted.front());
    return 0;
}

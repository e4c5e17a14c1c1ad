// The full-screen hotkey to the PNG complete on disk, read from outside as a user meets it: starts the real
// `glimra` (a fresh HOME; after a capture it saves a PNG into a folder of its own and shows nothing), presses
// Ctrl+Shift+1 through XTest and takes the time until the folder holds a PNG written to its end. The file is
// removed before the next press. Prints each press and the median; the first press of the process apart.
//
//   bench_HotkeyToFileBench [--presses N]     (default 15; GLIMRA_BENCH_SMOKE: 2)
//
// GLIMRA_BIN names the program (default: the build's glimra). bench/run-x11-benches.sh runs it at each
// screen size.
#include "BenchSmoke.h"
#include "core/Settings.h"
// After the settings: the X headers define names the settings use.
#include "OutsideProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "HotkeyToFileBench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace outside;
    const ProgramHome home;
    const QString shots = home.shots();
    home.shareSettings();
    QCoreApplication app(argc, argv);
    ProgramHome::nameAsTheProgram();

    int presses = benchSmoke(15, 2);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == "--presses" && i + 1 < args.size()) presses = args[++i].toInt();
    if (presses < 1) return fail("--presses needs a positive count");

    // After a capture: save into the folder, no editor, no thumbnail.
    Settings& settings = Settings::shared();
    settings.setDefaultFolderURL(QUrl::fromLocalFile(shots));
    settings.setAfterGrabShow(false);
    settings.setAfterGrabSave(true);
    settings.setAfterGrabCopy(false);
    // PNG always: on a photo-like screen the automatic format would write a JPEG.
    settings.setSaveFormat(Choice::SaveFormat::Png);
    if (!settings.storage().sync()) return fail("could not write the settings");

    X x;
    if (!x.d) return fail("needs an X server (DISPLAY)");
    if (x.hotkeyTaken()) return fail("another program holds Ctrl+Shift+1");

    QProcess glimra;
    const QProcessEnvironment env = home.environment();
    glimra.setProcessEnvironment(env);
    glimra.setStandardOutputFile(QProcess::nullDevice());
    glimra.setStandardErrorFile(QProcess::nullDevice());
    glimra.start(qEnvironmentVariable("GLIMRA_BIN", QStringLiteral(GLIMRA_PROGRAM)), {});
    if (!glimra.waitForStarted(10000)) return fail("glimra did not start");
    const auto stop = [&] {
        glimra.terminate();
        if (!glimra.waitForFinished(15000)) glimra.kill();
        glimra.waitForFinished(5000);
    };
    if (!waitFor([&] { return x.hotkeyTaken(); }, 60000)) {
        stop();
        return fail("glimra did not grab its hotkeys");
    }
    // The start-up's own work (the standby tool, the first grab's preparation) is over.
    waitFor([] { return false; }, 2000);

    const QDir folder(shots);
    std::vector<double> times;
    for (int i = 1; i <= presses; ++i) {
        QElapsedTimer t;
        t.start();
        x.press({XK_Control_L, XK_Shift_L, XK_1});
        bool saved = false;
        while (t.elapsed() < kStepTimeoutMs) {
            if (completePng(folder)) {
                saved = true;
                break;
            }
            QThread::usleep(200);
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!saved || glimra.state() != QProcess::Running) {
            stop();
            return fail("the hotkey saved no file");
        }
        times.push_back(ms);
        std::printf("press %2d: %.1f ms\n", i, ms);
        std::fflush(stdout);
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        // The program settles between presses, as between a user's captures.
        waitFor([] { return false; }, 1000);
    }
    stop();
    std::vector<double> later(times.begin() + 1, times.end());
    if (later.empty()) later = times;
    std::sort(later.begin(), later.end());
    const double median = later.size() % 2 ? later[later.size() / 2]
                                           : (later[later.size() / 2 - 1] + later[later.size() / 2]) / 2;
    std::printf("screen %dx%d: hotkey to the PNG on disk, median %.1f ms over %d presses after the first; "
                "the first %.1f ms\n",
                DisplayWidth(x.d, DefaultScreen(x.d)), DisplayHeight(x.d, DefaultScreen(x.d)), median,
                int(later.size()), times.front());
    return 0;
}

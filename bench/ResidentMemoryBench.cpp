// The resident program's memory, idle and over capture-and-save cycles, read from outside as a user runs it:
// starts the real `glimra` with a fresh HOME and configuration (screenshots saved into a folder of its own)
// on the current DISPLAY.
//
// Idle: once the hotkeys are grabbed, the standby capture tool is waiting and the memory has settled, every
// process of the program (the one started and all below it) is read and summed three ways, with the
// shared-memory segments the program made (see ProgramMemory.h): RSS summed (shared libraries counted once
// per process), PSS summed, and each page once (the program's resident size as one; the headline, as it
// counts what the program keeps in memory and nothing twice, plus the segments' resident pages, which the X
// server holds for it).
//
// Cycles: per cycle presses the full-screen hotkey (XTest), waits for the editor window to be mapped and
// active, presses Ctrl+S, waits for the saved PNG to be complete and the editor to be hidden, waits for the
// process's memory to settle, and reads VmHWM (the cycle's peak: reset through /proc/<pid>/clear_refs as
// the cycle starts) and VmRSS from /proc/<pid>/status, and the RSS of all the program's processes. Prints
// one row per cycle and a verdict: flat when the highest peak of the last ten cycles is within 5 % of the
// highest of the ten after the first, and the last resident size within 5 % of the second cycle's.
//
//   bench_ResidentMemoryBench [--cycles N] [--require-flat]     (N: GLIMRA_MEMORY_CYCLES, default 50;
//                                                                 0: the idle figures only)
//
// GLIMRA_BIN names the program (default: the build's glimra); GLIMRA_BENCH_WRAPPER runs it under another
// program (e.g. "heaptrack"); the process measured in the cycles is the one that owns the editor window.
// With GLIMRA_BENCH_SMAPS set to a folder, /proc/<pid>/smaps is kept there after each cycle (smaps.N), and
// each process's at idle (smaps.idle.<name>), to see which mapping grew (a worker's malloc arena, shared
// memory, a library). Exits non-zero when a cycle fails (or, with --require-flat, when memory grew).
// bench/run-x11-benches.sh runs it at 1920x1080 and 3840x2160.
#include "core/Settings.h"
// After the settings: the X headers define names the settings use.
#include "OutsideProgram.h"
#include "ProgramMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace outside;

struct Figures {
    double hwm = -1, rss = -1;    // MiB
    double anon = -1, shmem = -1; // of rss: the heap and private maps, and shared memory (X images)
};

Figures readStatus(qint64 pid) {
    Figures f;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return f;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto kib = [&] { return line.mid(6).trimmed().split(' ').first().toDouble() / 1024; };
        if (line.startsWith("VmHWM:")) f.hwm = kib();
        if (line.startsWith("VmRSS:")) f.rss = kib();
        if (line.startsWith("RssAnon:")) f.anon = line.mid(8).trimmed().split(' ').first().toDouble() / 1024;
        if (line.startsWith("RssShmem:"))
            f.shmem = line.mid(9).trimmed().split(' ').first().toDouble() / 1024;
    }
    return f;
}

// Each cycle's peak stands alone: VmHWM starts again from the resident size now.
void resetPeak(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Resident memory that has stopped changing: two readings 400 ms apart within 0.5 %.
bool settled(qint64 pid, int timeoutMs = 10000) {
    double last = readStatus(pid).rss;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        waitFor([] { return false; }, 400);
        const double now = readStatus(pid).rss;
        if (std::abs(now - last) <= 0.005 * last) return true;
        last = now;
    }
    return false;
}

// The program's memory that has stopped changing: the RSS of all its processes, two readings 400 ms apart
// within 0.5 %.
bool programSettled(qint64 pid, int timeoutMs = 15000) {
    double last = programmemory::read(pid, false).rssSum;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        waitFor([] { return false; }, 400);
        const double now = programmemory::read(pid, false).rssSum;
        if (std::abs(now - last) <= 0.005 * last) return true;
        last = now;
    }
    return false;
}

void printIdle(const programmemory::ProgramFigures& idle, const QString& screen, bool standby) {
    std::printf("screen %s, idle, every process of the program%s:\n", qPrintable(screen),
                standby ? "" : " (no standby capture tool came up)");
    // own: the pages of the process that no other process of the program maps (what it adds).
    std::printf("  %-16s %7s %7s %7s %7s %7s %7s\n", "process", "pid", "RSS", "PSS", "anon", "shmem", "own");
    for (const programmemory::ProcessFigures& p : idle.processes)
        std::printf("  %-16s %7lld %7.1f %7.1f %7.1f %7.1f %7.1f\n", qPrintable(p.name), p.pid, p.rss, p.pss,
                    p.anon, p.shmem, p.own.value_or(-1));
    for (const programmemory::Segment& s : idle.segments)
        std::printf("  shared-memory segment %lld made by %lld: %.1f MiB resident, attached %d times\n", s.id,
                    s.creator, s.resident, s.attached);
    std::printf("  RSS summed %.1f MiB; PSS summed %.1f MiB\n", idle.rssSum, idle.pssSum);
    if (idle.pagesOnce) {
        std::printf("  each page once %.1f MiB, with the segments %.1f MiB (headline)\n", *idle.pagesOnce,
                    *idle.pagesOnce + idle.segmentsResident);
    } else {
        // Without page frame numbers: PSS, where a segment the program maps is counted in part twice.
        std::printf("  each page once: unreadable (needs a privileged reader); PSS summed with the segments "
                    "%.1f MiB (headline)\n",
                    idle.pssSum + idle.segmentsResident);
    }
    std::fflush(stdout);
}

int fail(const char* what) {
    std::fprintf(stderr, "ResidentMemoryBench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const outside::ProgramHome home;
    const QString shots = home.shots();
    home.shareSettings();
    QCoreApplication app(argc, argv);
    outside::ProgramHome::nameAsTheProgram();

    int cycles = qEnvironmentVariableIntValue("GLIMRA_MEMORY_CYCLES");
    if (cycles <= 0) cycles = 50;
    bool requireFlat = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--cycles" && i + 1 < args.size()) cycles = args[++i].toInt();
        if (args[i] == "--require-flat") requireFlat = true;
    }
    if (cycles < 0) return fail("--cycles needs a count");

    // The screenshot folder, set as the program's own settings would hold it.
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(shots));
    // PNG always: on a photo-like screen the automatic format would write a JPEG.
    Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
    if (!Settings::shared().storage().sync()) return fail("could not write the settings");

    X x;
    if (!x.d) return fail("needs an X server (DISPLAY)");
    if (x.hotkeyTaken()) return fail("another program holds Ctrl+Shift+1");

    QProcess glimra;
    const QProcessEnvironment env = home.environment();
    glimra.setProcessEnvironment(env);
    glimra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glimra.setStandardOutputFile(QProcess::nullDevice());
    const QString bin = qEnvironmentVariable("GLIMRA_BIN", QStringLiteral(GLIMRA_PROGRAM));
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("GLIMRA_BENCH_WRAPPER"));
    command << bin;
    glimra.start(command.takeFirst(), command);
    if (!glimra.waitForStarted(10000)) return fail("glimra did not start");
    const auto stop = [&] {
        glimra.terminate();
        if (!glimra.waitForFinished(15000)) glimra.kill();
        glimra.waitForFinished(5000);
    };

    // Ready once its global shortcuts are grabbed.
    if (!waitFor([&] { return x.hotkeyTaken(); }, 60000)) {
        stop();
        return fail("glimra did not grab its hotkeys");
    }
    // The process measured owns the editor window (not a wrapper around it); until the editor shows,
    // the one started.
    qint64 pid = glimra.processId();
    const QString screen = QStringLiteral("%1x%2")
                               .arg(DisplayWidth(x.d, DefaultScreen(x.d)))
                               .arg(DisplayHeight(x.d, DefaultScreen(x.d)));
    // Idle is with the standby capture tool waiting (it starts after the tray) and settled.
    const auto standbyTool = [&] {
        for (qint64 child : programmemory::processTree(pid)) {
            const QByteArray command = programmemory::readAll(QStringLiteral("/proc/%1/cmdline").arg(child));
            if (command.split('\0').contains("--standby")) return true;
        }
        return false;
    };
    const bool standby = waitFor(standbyTool, 20000);
    programSettled(pid);
    const programmemory::ProgramFigures idle = programmemory::read(pid);
    printIdle(idle, screen, standby);
    if (const QString dump = qEnvironmentVariable("GLIMRA_BENCH_SMAPS"); !dump.isEmpty()) {
        for (const programmemory::ProcessFigures& p : idle.processes) {
            QFile in(QStringLiteral("/proc/%1/smaps").arg(p.pid)),
                out(QStringLiteral("%1/smaps.idle.%2").arg(dump, p.name));
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
        }
    }
    if (cycles == 0) {
        stop();
        return 0;
    }
    std::printf("cycle  peak_MiB  rss_MiB  (anon  shmem)  program_rss_MiB\n");
    std::fflush(stdout);

    std::vector<Figures> rows;
    const QDir folder(shots);
    for (int i = 1; i <= cycles; ++i) {
        const char* failed = nullptr;
        resetPeak(pid);
        x.press({XK_Control_L, XK_Shift_L, XK_1});
        if (!waitFor([&] { return x.editorShown(); })) failed = "the hotkey did not show the editor";
        if (!failed && i == 1) pid = x.cardinal(*x.editor(), "_NET_WM_PID").value_or(pid);
        if (!failed) {
            x.press({XK_Control_L, XK_s});
            if (!waitFor([&] { return completePng(folder).has_value(); })) failed = "Ctrl+S saved no file";
        }
        if (!failed && !waitFor([&] { return x.editorHidden(); }, 3000)) {
            // A save that leaves the editor up: the user closes it.
            x.press({XK_Escape});
            if (!waitFor([&] { return x.editorHidden(); })) failed = "the editor did not hide";
        }
        if (failed || glimra.state() != QProcess::Running) {
            stop();
            return fail(failed ? failed : "glimra ended during the cycles");
        }
        settled(pid);
        // The hidden editor keeps its window's pixel buffer (shared memory) 3 s for a quick next capture.
        const double shownShmem = readStatus(pid).shmem;
        waitFor([&] { return readStatus(pid).shmem < shownShmem - 1; }, 4500);
        const Figures f = readStatus(pid);
        rows.push_back(f);
        if (const QString dump = qEnvironmentVariable("GLIMRA_BENCH_SMAPS"); !dump.isEmpty()) {
            QFile in(QStringLiteral("/proc/%1/smaps").arg(pid)),
                out(QStringLiteral("%1/smaps.%2").arg(dump).arg(i));
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
        }
        std::printf("%5d  %8.1f  %7.1f  (%5.1f  %5.1f)  %15.1f\n", i, f.hwm, f.rss, f.anon, f.shmem,
                    programmemory::read(glimra.processId(), false).rssSum);
        std::fflush(stdout);
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
    }
    stop();

    // Growth after the second cycle (the first warms caches and fonts). A cycle's peak depends on how its
    // steps overlap (the encoder against the painting), so peaks are compared as the highest of the first
    // ten cycles after the first against the highest of the last ten; the resident size of the last cycle
    // against the second's. Flat: neither more than 5 % above.
    const int n = int(rows.size()), span = std::min(10, std::max(1, n - 1));
    const auto highest = [&](int from, int to) {
        int at = from;
        for (int i = from; i < to; ++i)
            if (rows[size_t(i)].hwm > rows[size_t(at)].hwm) at = i;
        return at;
    };
    const int early = highest(std::min(1, n - 1), std::min(n, 1 + span)), late = highest(n - span, n);
    const Figures base = rows[size_t(std::min(1, n - 1))], last = rows.back();
    const bool flat = rows[size_t(late)].hwm <= 1.05 * rows[size_t(early)].hwm && last.rss <= 1.05 * base.rss;
    std::printf("screen %s, %d cycles: highest peak %.1f MiB early (cycle %d), %.1f MiB late (cycle %d); "
                "RSS %.1f -> %.1f MiB (cycle 2 -> %d): %s\n",
                qPrintable(screen), cycles, rows[size_t(early)].hwm, early + 1, rows[size_t(late)].hwm, late + 1,
                base.rss, last.rss, cycles, flat ? "flat" : "GROWS");
    return requireFlat && !flat ? 1 : 0;
}

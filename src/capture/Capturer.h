#pragma once
// The capture engines (full screen, front window, the pieces of the capture tool's driver, the own
// selector's area) and the record of where the latest capture came from. The tool itself is run by
// CaptureSession. Everything here runs on the main thread.
#include "capture/WindowBackgroundMode.h"
#include "platform/WindowServer.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class Capturer {
public:
    // --- Capture source record (global coordinates, points) ---------------------------------------------
    static inline std::optional<ScreenInfo> lastScreen;
    static inline QString lastApp;
    static inline QString lastWindow;
    static inline std::optional<QRectF> lastArea;
    static inline bool backdropApplied = false;

    static void noteWindow(QPointF at);
    static void noteWindow(quint32 id);
    static void noteFrontmostWindow();
    // The same after the capture was shown: windows of this program that were not on screen at the grab
    // (the editor showing the capture) are passed over; shownAtGrab holds the ones that were.
    static void noteFrontmostWindow(const QSet<quint32>& shownAtGrab);

    // --- Full screen ---------------------------------------------------------------------------------------
    // The main screen; the setting captureCursor "include" / "exclude" draws the pointer in or leaves it out.
    static QImage fullscreen();
    // One screen (the main one when none), with or without the pointer.
    static QImage fullscreen14(bool cursor, std::optional<ScreenInfo> screen);
    // Frozen screens of the own selector follow the captureCursor setting as fullscreen14 draws them
    // (frozenScreenSource); the program installs this at start-up, owned by owner.
    static void provideFrozenScreens(QObject* owner);
    // X11 has no screen-recording permission: true whenever the window server can be read.
    static bool hasScreenRecordingPermission();
    // The alert when the window server cannot be read: what failed and what to check on this system.
    static inline const QString screenUnreadableTitle = QStringLiteral("Glimra can't read the screen");
    static QString screenUnreadableMessage(const QString& display);

    // --- Front window ----------------------------------------------------------------------------------
    // Why window() gave no image.
    enum class WindowMiss { none, noWindow, grabRefused };
    // The front window; a null image when there is none, or when the server refuses its image (then the
    // user is to pick it with the tool).
    static QImage window(WindowBackgroundMode mode, WindowMiss* miss = nullptr);

    // --- The capture tool ------------------------------------------------------------------------------
    // Early delivery: true means the result is handled and the tool's file is to be dropped.
    using AsyncMode = std::function<bool(const QImage& image, const QRectF& rect)>;
    // The own selector's result for area capture: selections under 5 x 5 points only close the selector.
    static void
    captureSelectedArea(bool dontRememberArea, const QRectF& rect,
                        const std::function<bool(const QImage& image, const QRectF& rect)>& completion);

    // The tool: $GLIMRA_SCREENCAPTURE, else glimra-screencapture beside the running program.
    static QString toolPath();
    // "SCR-" + base-36 milliseconds since the program's epoch + ".png".
    static QString tempFileName(qint64 msSinceEpoch);
    // A new, empty file of that name in folder, taken exclusively (the next millisecond's name while one is
    // taken): every process of the user shares the folder, and two captures must never share a file.
    static QString claimTempFile(const QString& folder, qint64 msSinceEpoch);
    // The tool's arguments for one run (the repeat-area line when an area is given).
    static QStringList toolArguments(WindowBackgroundMode mode, bool windowOnly,
                                     const std::optional<QRectF>& repeat, const QString& path);
    // The standby tool: started with standbyArgument ahead of need, it readies itself without reading the
    // screen and waits for one request line on its input, the arguments of an ordinary run; it then runs
    // as if started with them (same output, file and exit status). Its input ending first ends it.
    static inline const QString standbyArgument = QStringLiteral("--standby");
    static QByteArray standbyRequest(const QStringList& arguments);
    // The arguments of a request line (its newline may be there or not); none when it is malformed.
    static std::optional<QStringList> parseStandbyRequest(const QByteArray& line);
    // One chunk of the tool's output; empty means the output has ended. Part of CaptureSession, apart for
    // tests.
    struct OutputState {
        bool dontRememberArea = false;
        AsyncMode asyncMode;
        bool cancel = false;
        bool ended = false;
        // The latest rectangle the output named: the area when the file system keeps no attribute.
        std::optional<QRectF> area;
        // The output named a picked window: what lies at the area's centre does not rename it.
        bool windowPicked = false;
    };
    static void parseCaptureOutput(const QByteArray& chunk, OutputState& state);

    static constexpr qint64 fileNameEpochMs = 1576800000000LL;
    static inline const QString rectAttribute =
        QStringLiteral("com.apple.metadata:kMDItemScreenCaptureGlobalRect");
};

// The capture rectangle the tool put on the file; the zero rectangle when there is no file, none when the
// attribute is missing or unreadable.
std::optional<QRectF> getXattrRect(const QString& path);

#pragma once
// The capture engines (full screen, front window, the pieces of the capture tool's driver, the own
// selector's area). Each notes where its capture came from in the record it is handed (LastCapture). The
// tool itself is run by CaptureSession. Everything here runs on the main thread.
#include "capture/LastCapture.h"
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
    // --- The capture source record (global coordinates, points) -----------------------------------------
    // The screen at a point and the window under it (the names stay when no window is there).
    static void noteWindow(LastCapture& record, QPointF at);
    // The window of that id, when it is listed.
    static void noteWindow(LastCapture& record, quint32 id);
    // The main screen and the window in front on it.
    static void noteFrontmostWindow(LastCapture& record);
    // The same after the capture was shown: windows of this program that were not on screen at the grab
    // (the editor showing the capture) are passed over; shownAtGrab holds the ones that were.
    static void noteFrontmostWindow(LastCapture& record, const QSet<quint32>& shownAtGrab);

    // --- Full screen ---------------------------------------------------------------------------------------
    // The main screen; the setting captureCursor "include" / "exclude" draws the pointer in or leaves it out.
    // The front window is noted in record at the next turn of the main queue: record outlives it.
    static QImage fullscreen(LastCapture& record);
    // One screen (the main one when none), with or without the pointer.
    static QImage fullscreen14(LastCapture& record, bool cursor, std::optional<ScreenInfo> screen);
    // Frozen screens of the own selector follow the captureCursor setting as fullscreen14 draws them
    // (frozenScreenSource), noting them in record; the program installs this at start-up, owned by owner,
    // which record outlives.
    static void provideFrozenScreens(LastCapture& record, QObject* owner);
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
    static QImage window(LastCapture& record, WindowBackgroundMode mode, WindowMiss* miss = nullptr);

    // --- The capture tool ------------------------------------------------------------------------------
    // Early delivery: true means the result is handled and the tool's file is to be dropped.
    using AsyncMode = std::function<bool(const QImage& image, const QRectF& rect)>;
    // The own selector's result for area capture: selections under 5 x 5 points only close the selector.
    static void
    captureSelectedArea(LastCapture& record, bool dontRememberArea, const QRectF& rect,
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
    // One chunk of the tool's output; empty means the output has ended. The area and window it names go
    // into record (the area unless dontRememberArea). Part of CaptureSession, apart for tests.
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
    static void parseCaptureOutput(const QByteArray& chunk, OutputState& state, LastCapture& record);

    static constexpr qint64 fileNameEpochMs = 1576800000000LL;
    static inline const QString rectAttribute =
        QStringLiteral("com.apple.metadata:kMDItemScreenCaptureGlobalRect");
};

// The capture rectangle the tool put on the file; the zero rectangle when there is no file, none when the
// attribute is missing or unreadable.
std::optional<QRectF> getXattrRect(const QString& path);

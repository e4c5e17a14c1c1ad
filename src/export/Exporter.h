#pragma once
// Compiles, saves and shares the current screenshot. Temporary files of the whole program live in one
// folder private to the user, made and checked here.
#include "render/Layer.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

class QFileDialog;

class Exporter {
public:
    // The private temporary folder "cc.tolvek.glimra", made with mode 0700 under $XDG_RUNTIME_DIR (or the
    // user's cache folder when that is unset or unsafe). None when the folder cannot be made, is not ours,
    // is a link, or is open to others: then nothing may be written there.
    static std::optional<QString> tempFolder();
    // Removes the entries older than one day from the folder (the temporary folder when none is given),
    // folders with their contents, links without what they point at. The first failure is logged and ends
    // the run; it never stops the caller. now: the clock the age is measured against.
    static void cleanTempFolder(const std::optional<QString>& folder = std::nullopt,
                                const QDateTime& now = QDateTime::currentDateTime());

    static inline const QString tempFolderName = QStringLiteral("cc.tolvek.glimra");
    static constexpr qint64 tempFileMaxAgeSeconds = 86400;

    // Where the temporary folder is made: $XDG_RUNTIME_DIR when it is a private folder of ours, else the
    // user's cache folder.
    static QString tempFolderParent();
    // True when path is a real folder (not a link) owned by this user and closed to everyone else.
    static bool isPrivateFolder(const QString& path);

    // --- Compiling -------------------------------------------------------------------------------------
    // What one compile flattens: taken on the main thread, rendered on any thread. The layer trees are
    // copies of the editor's own, so the editor may go on changing while a worker renders them.
    struct CompileJob {
        QImage working;
        LayerPtr objects;  // none: nothing to draw over the working image, which is then the result
        LayerPtr backdrop; // none: no backdrop under the objects
        QSize canvas;
        QPointF origin;    // where the screenshot's bottom-left corner lies on the canvas
        bool live = false; // the trees could not be copied: these are the editor's, render on the main thread
        QVariantMap telemetry;
        qint64 startedMs = 0;
    };
    // Readies the document for export (deselects, ends creation, sorts and lays out the layers) and
    // takes what the compile needs. None when there is no working image. Main thread.
    static std::optional<CompileJob> prepareCompile(bool ignoreBg);
    // The flattened image; the working image itself when there is nothing to draw over it or a step
    // fails. Any thread, unless job.live.
    static QImage flatten(const CompileJob& job);
    // Both steps at once, on the main thread.
    static std::optional<QImage> compileImage(bool ignoreBg);
    // Snapshot now, flatten on a worker, done on the main queue.
    static void compileImageAsync(bool ignoreBg, std::function<void(std::optional<QImage>)> done);

    // The image redrawn at width × height pixels; height < 1: proportional to the width.
    static QImage resize(const QImage& image, int width, int height);
    // Dots per inch a saved or copied image records: 72 × the editor's pixel ratio when both sides divide
    // evenly by it, else 72.
    static double resolutionDpi(const QImage& image);
    static double resolutionDpi(const QImage& image, double dpr);
    // The properties that describe the current image in telemetry events. Main thread.
    static QVariantMap imageTelemetryProperties(const QVariantMap& extra = {});

    // --- File names ------------------------------------------------------------------------------------
    // The base name (no extension) for the current screenshot from the template (none: the setting
    // fileNameTemplate), at its capture time in the local time zone.
    static QString fileName(const std::optional<QString>& templ = std::nullopt);
    // The expansion itself, for a moment already in the wanted time zone and the captured app's name.
    static QString expandTemplate(const QString& templ, const QDateTime& when, const QString& app);
    // The letters of the %-codes in the setting fileNameTemplate, in order ("Ymdt").
    static QString templateCodes();
    static QString templateCodes(const QString& templ);
    // Four letters naming the quarter second of the day; three base-36 characters naming its two seconds.
    static QString letterTimeCode(const QTime& time);
    static QString base36TimeCode(const QTime& time);
    static inline const QString fallbackName = QStringLiteral("SCR");

    // --- Saving ----------------------------------------------------------------------------------------
    static inline const QString screenCaptureAttribute =
        QStringLiteral("com.apple.metadata:kMDItemIsScreenCapture");
    // The attribute's value: the binary property list of true.
    static QByteArray screenCaptureAttributeValue();
    // Marks the file as a screen capture; false (with telemetry) when the file system refuses.
    static bool setXattr(const QString& file);
    static std::optional<QByteArray> imageData(const QImage& image, bool png, std::optional<double> dpi,
                                               std::optional<double> quality);
    // Whether a JPEG may stand for this image: not too tall, no rounded outer corners, no inner corners
    // cut without a padding to show them on.
    static bool jpegAllowed(int imageHeight);
    // The automatic choice: JPEG when it is much smaller than the PNG (sizes in bytes).
    static bool autoPicksJpeg(qint64 pngBytes, qint64 jpegBytes);
    // Encodes by the setting saveFormat, names base.png / base.jpeg in the folder (base-2, base-3… on a
    // clash unless overwrite), writes atomically, marks the file. The path, or none with lastError().
    // Any thread.
    static std::optional<QString> saveImgToFolder(const QImage& image, const QString& name, const QString& folder,
                                                  bool overwrite);
    // Compiles the current screenshot and saves it in the folder under its automatic name; keeps that
    // name in the capture metadata ("autoName"). Main thread, synchronous.
    static std::optional<QString> saveToFolder(const QString& folder);
    // The same, with the flattening, encoding and writing on a worker; done on the main queue.
    static void saveToFolderAsync(const QString& folder, std::function<void(std::optional<QString>)> done);
    // The reason the last write failed (the system's text); empty after a success.
    static QString lastError();
    // Puts data at folder/base + ext without ever showing a partial file there: written aside in the same
    // folder, then renamed into place (never over an existing file unless overwrite; on a clash the next
    // free "-N"). markAsCapture sets the attribute before the rename.
    static std::optional<QString> writeAtomically(const QByteArray& data, const QString& folder, const QString& base,
                                                  const QString& ext, bool overwrite, bool markAsCapture,
                                                  QString* error);

    // --- Clipboard -------------------------------------------------------------------------------------
    // Encodes the image as PNG on a worker and puts it on the clipboard as image/png; completion runs on
    // the main queue after the write. A copy requested later always wins: an older copy finishing late
    // is dropped. Returns the copy's tag. Main thread.
    static quint64 copyToClipboard(const QImage& image, std::function<void()> completion = {});
    // Compiles the current screenshot (only the part under the selection, without backdrop, when
    // selection) and copies it. False when there is no image to copy. Main thread.
    static bool copyCompiled(bool selection, std::function<void()> completion = {});
    // The part of an image compiled with the canvas and backdrop paddings that lies under the editor's
    // selection; the working image when no selection is on; none when the selection is empty.
    static std::optional<QImage> preCrop(const std::optional<QImage>& compiled);

    // --- Save As ---------------------------------------------------------------------------------------
    // Runs the Save panel (offering png and jpeg) and gives the chosen path, none when cancelled.
    static std::optional<QString> showSavePanel(const std::optional<QString>& folder, const QString& name);
    // Runs a ready panel; exec() unless tests put their own here.
    static inline std::function<std::optional<QString>(QFileDialog& panel)> runSavePanel;
    // The type pop-up's action: the name's extension follows the chosen type.
    static void saveAsChangeFileType(QFileDialog& panel, const QString& filter);
    // PNG for a ".png" name in any case; everything else is written as JPEG.
    static bool isPngPath(const QString& path);
    // Compiles and writes to the path; the result on the main queue (none, with lastError(), on failure).
    static void saveToFileAs(const QString& path, std::function<void(std::optional<QString>)> done);
    static inline const QString pngFilter = QStringLiteral("png (*.png)");
    static inline const QString jpegFilter = QStringLiteral("jpeg (*.jpeg *.jpg)");

private:
    static void setLastError(const QString& text);
    // Snapshots the document now and runs work on the flattened image on a worker; done gets work's
    // result on the main queue. Without an image: function's "No image to save", and done gets none.
    static void saveInBackground(const char* function,
                                 std::function<std::optional<QString>(const QImage&)> work,
                                 std::function<void(std::optional<QString>)> done);
    static std::atomic<quint64>& copyTag();
};


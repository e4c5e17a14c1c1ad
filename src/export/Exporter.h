#pragma once
// Compiles, saves and shares a document's screenshot. Temporary files of the whole program live in one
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

class Document;
class QFileDialog;
class QObject;
class QPrinter;

// The outcome of a write: the file's path, or none with the reason (the system's text when it has one).
struct SaveResult {
    std::optional<QString> path;
    QString error;

    explicit operator bool() const { return path.has_value(); }
    static SaveResult saved(const QString& path) { return {path, QString()}; }
    static SaveResult failed(const QString& error) { return {std::nullopt, error}; }
};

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
    // copies of the document's own, so the editor may go on changing while a worker renders them.
    struct CompileJob {
        QImage working;
        LayerPtr objects;  // none: nothing to draw over the working image, which is then the result
        LayerPtr backdrop; // none: no backdrop under the objects
        QSize canvas;
        QPointF origin;    // where the screenshot's bottom-left corner lies on the canvas
        // The trees could not be copied: these are the document's, render on the main thread.
        bool live = false;
        QVariantMap telemetry;
        qint64 startedMs = 0;
    };
    // Readies the document for export (deselects, ends creation, sorts and lays out the layers) and
    // takes what the compile needs. None when there is no working image. Main thread.
    static std::optional<CompileJob> prepareCompile(Document& doc, bool ignoreBg);
    // The flattened image; the working image itself when there is nothing to draw over it or a step
    // fails. Any thread, unless job.live.
    static QImage flatten(const CompileJob& job);
    // Both steps at once, on the main thread.
    static std::optional<QImage> compileImage(Document& doc, bool ignoreBg);
    // Snapshot now, flatten on a worker, done on the main queue.
    static void compileImageAsync(Document& doc, bool ignoreBg,
                                  std::function<void(std::optional<QImage>)> done);

    // The image redrawn at width × height pixels; height < 1: proportional to the width.
    static QImage resize(const QImage& image, int width, int height);
    // Dots per inch a saved or copied image records: 72 × the view's pixel ratio when both sides divide
    // evenly by it, else 72.
    static double resolutionDpi(const QImage& image, double dpr);
    static double resolutionDpi(const Document& doc, const QImage& image);
    // The properties that describe the document's image in telemetry events. Main thread.
    static QVariantMap imageTelemetryProperties(const Document& doc, const QVariantMap& extra = {});

    // --- File names ------------------------------------------------------------------------------------
    // The base name (no extension) for the document's screenshot from the template (none: the setting
    // fileNameTemplate), at its capture time in the local time zone.
    static QString fileName(const Document& doc, const std::optional<QString>& templ = std::nullopt);
    // The expansion itself, for a moment already in the wanted time zone and the captured app's name.
    static QString expandTemplate(const QString& templ, const QDateTime& when, const QString& app);
    // The letters of the %-codes in the setting fileNameTemplate, in order ("Ymdt").
    static QString templateCodes();
    static QString templateCodes(const QString& templ);
    // Four letters naming the quarter second of the day; three base-36 characters naming its two seconds.
    static QString letterTimeCode(const QTime& time);
    static QString base36TimeCode(const QTime& time);
    static inline const QString fallbackName = QStringLiteral("SCR");
    // The longest name an expansion gives, in UTF-8 bytes: a file name holds 255, and the writers add a
    // "-2"... and an extension.
    static constexpr int maxNameBytes = 240;

    // --- Saving ----------------------------------------------------------------------------------------
    static inline const QString screenCaptureAttribute =
        QStringLiteral("com.apple.metadata:kMDItemIsScreenCapture");
    // The attribute's value: the binary property list of true.
    static QByteArray screenCaptureAttributeValue();
    // Marks the file as a screen capture; false (with telemetry) when the file system refuses.
    static bool setXattr(const QString& file);
    static std::optional<QByteArray> imageData(const QImage& image, bool png, std::optional<double> dpi,
                                               std::optional<double> quality);
    // What the encoder needs of the document, read on the main thread so that a worker never touches it.
    struct EncodeTraits {
        double dpr = 1; // the view's pixel ratio: the resolution a file records
        // False: rounded outer corners, or inner corners cut with no padding to show them on.
        bool jpegCorners = true;
    };
    static EncodeTraits encodeTraits(const Document& doc);
    // Whether a JPEG may stand for this image: not too tall, no rounded outer corners, no inner corners
    // cut without a padding to show them on.
    static bool jpegAllowed(const EncodeTraits& traits, int imageHeight);
    // The automatic choice: JPEG when it is much smaller than the PNG (sizes in bytes).
    static bool autoPicksJpeg(qint64 pngBytes, qint64 jpegBytes);
    // Encodes by the setting saveFormat, names base.png / base.jpeg in the folder (base-2, base-3… on a
    // clash unless overwrite), writes atomically, marks the file. Any thread.
    static SaveResult saveImgToFolder(const QImage& image, const QString& name, const QString& folder,
                                      bool overwrite, const EncodeTraits& traits);
    // Compiles the document and saves it in the folder under its automatic name; keeps that name in the
    // document's metadata ("autoName"). Main thread, synchronous.
    static SaveResult saveToFolder(Document& doc, const QString& folder);
    // The same, with the flattening, encoding and writing on a worker; done on the main queue. The name is
    // kept only while the document lives and still holds the same image.
    static void saveToFolderAsync(Document& doc, const QString& folder, std::function<void(SaveResult)> done);
    // Puts data at folder/base + ext without ever showing a partial file there: written aside in the same
    // folder, then renamed into place (never over an existing file unless overwrite; on a clash the next
    // free "-N"). markAsCapture sets the attribute before the rename.
    static SaveResult writeAtomically(const QByteArray& data, const QString& folder, const QString& base,
                                      const QString& ext, bool overwrite, bool markAsCapture);
    // Whether a file name is one writeAtomically writes aside before its rename.
    static bool isSaveTempName(const QString& name);
    static constexpr qint64 saveTempMaxAgeSeconds = 60;

    // --- The screenshot folder -------------------------------------------------------------------------
    // Where the folder chooser opens: the user's pictures folder, or home when there is none.
    static QString folderChooserStart();
    // Sets up the folder chooser: folders only, a new one allowed, opening in folderChooserStart(). why:
    // the title when a save failed or the folder went (empty: the usual title).
    static void prepareFolderPanel(QFileDialog& panel, const QString& why = QString());
    static inline const QString folderPanelTitle = QStringLiteral("Choose default folder");
    // Removes from the folder the files a save left aside when it was killed: only names of our own
    // pattern, regular files last written more than saveTempMaxAgeSeconds before now. Returns how many
    // went. Any thread.
    static int removeStaleSaveFiles(const QString& folder,
                                    const QDateTime& now = QDateTime::currentDateTime());
    // The sweep at start: the configured screenshot folder (read here, on the main thread) on a worker.
    static void sweepSaveFolder();

    // --- Clipboard -------------------------------------------------------------------------------------
    // Encodes the image as PNG (recording the resolution of dpr) on a worker and puts it on the clipboard
    // as image/png; completion runs on the main queue after the write. A copy requested later always
    // wins: an older copy finishing late is dropped. Returns the copy's tag. Main thread.
    static quint64 copyToClipboard(const QImage& image, double dpr, std::function<void()> completion = {});
    // Compiles the document (only the part under the selection, without backdrop, when selection) and
    // copies it; a selection copied is cleared. False when there is no image to copy. Main thread.
    static bool copyCompiled(Document& doc, bool selection, std::function<void()> completion = {});
    // The part of an image compiled with the canvas and backdrop paddings that lies under the document's
    // selection; the working image when no selection is on; none when the selection is empty.
    static std::optional<QImage> preCrop(const Document& doc, const std::optional<QImage>& compiled);

    // --- Save As ---------------------------------------------------------------------------------------
    // Sets up the Save panel: png and jpeg offered, the type picked from the name's extension, the name
    // following the type chosen; opens in folder (when given) with name filled in.
    static void prepareSavePanel(QFileDialog& panel, const std::optional<QString>& folder,
                                 const QString& name);
    // Shows a ready panel (taken) and returns at once; done gets the panel and the chosen path (none when
    // cancelled), never once context is gone. One Save panel at a time: while one is open it comes
    // forward, and the new one is dropped unanswered (false).
    static bool openSavePanel(QFileDialog* panel, QObject* context,
                              std::function<void(QFileDialog& panel, std::optional<QString> chosen)> done);
    // The type pop-up's action: the name's extension follows the chosen type.
    static void saveAsChangeFileType(QFileDialog& panel, const QString& filter);
    // PNG for a ".png" name in any case; everything else is written as JPEG.
    static bool isPngPath(const QString& path);
    // The path the panel's choice writes to: a name without a png/jpg/jpeg extension gets the one of the
    // type chosen (filter), so that the bytes always match the name ("shot.webp" -> "shot.webp.png").
    static QString pathOfChosenType(const QString& path, const QString& filter);
    // Compiles the document and writes it to the path (replacing a file there only when replace; else
    // the next free "-N" name); the result on the main queue.
    static void saveToFileAs(Document& doc, const QString& path, bool replace,
                             std::function<void(SaveResult)> done);
    static inline const QString pngFilter = QStringLiteral("png (*.png)");
    static inline const QString jpegFilter = QStringLiteral("jpeg (*.jpeg *.jpg)");

    // --- Uploads ---------------------------------------------------------------------------------------
    // An image encoded to fit a size limit: PNG, then JPEG, then (at a pixel ratio of 2 or more) both
    // again at half the width. The last bytes made are kept even above the limit; the caller compares.
    struct ImgDataBelow {
        std::optional<QByteArray> data; // none: an encoding failed
        QString ext;                    // ".png", ".jpeg", "p.png" or "p.jpeg"; empty on failure
        double sizeMB = 0;
    };
    // dpr: the view's pixel ratio, recorded as 72 × dpr dots per inch. Any thread.
    static ImgDataBelow getImgDataBelow(const QImage& image, double limitMB, double dpr);
    // What an upload target receives: the bytes and their file name.
    struct UploadData {
        QByteArray bytes;
        QString fileName;
        double sizeMB = 0;
    };
    // Snapshots the document now (main thread), flattens and encodes it on a worker; done gets the data
    // on the main queue, or the error text the upload reports ("No image to save": nothing to compile;
    // "Can't save the image": no encoding).
    static void uploadDataAsync(Document& doc, double limitMB,
                                std::function<void(std::optional<UploadData>, QString error)> done);
    static inline const QString uploadNameTemplate = QStringLiteral("SCR-%Y%m%d-%T");

    // --- Printing --------------------------------------------------------------------------------------
    // Landscape unless the image is taller than wide; the setting printOrientation ("p…", "l…", after
    // lower-casing) overrides that. No margins.
    static void preparePrinter(QPrinter& printer, const QImage& image);
    // Where the image lands on the page, in the printer's device pixels: centred in the imageable area and
    // scaled, up or down, to fill it keeping its proportions.
    static QRectF printRect(const QPrinter& printer, QSize image);
    // Prints the image through the print dialog, which opens without a loop of its own: the call returns
    // once it shows (false: no image, or a print dialog is already open, which comes forward). done gets
    // whether it printed (false when cancelled or when the printer cannot be painted on), on the GUI
    // thread, never once context (when given) is gone.
    static bool printImage(const QImage& image, QObject* context = nullptr,
                           std::function<void(bool printed)> done = {});

private:
    // Snapshots the document now and runs work on the flattened image on a worker; done gets work's
    // result on the main queue. Without an image: function's "No image to save", and done gets that.
    static void saveInBackground(Document& doc, const char* function,
                                 std::function<SaveResult(const QImage&)> work,
                                 std::function<void(SaveResult)> done);
    static std::atomic<quint64>& copyTag();
};


#pragma once
// The two-frame Before/After GIF: both frames brought to one size, each reduced to its own 256-colour
// palette, shown in turn for the same delay, looping for ever.
#include "export/Exporter.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Document;
class ExportCommands;
class ExportHost;

class GifWriter {
public:
    // Frames are drawn at the larger width and the larger height of the two (a smaller one is stretched
    // without interpolation), first frame first. delayCs in hundredths of a second.
    // The GIF's bytes; none when it cannot be made.
    static std::optional<QByteArray> encodeTwoFrames(const QImage& first, const QImage& second, int delayCs);
    // Written as saves are: aside, then renamed over path once complete.
    static SaveResult writeTwoFrames(const QImage& first, const QImage& second, int delayCs,
                                     const QString& path);
    // Into the folder (made when missing), named by the file-name template with ".gif", "-2", "-3", ...
    // added while the name is taken.
    static SaveResult saveToFolder(const Document& doc, const QImage& first, const QImage& second,
                                   int delayCs, const QString& folder);
    // The same under a base name taken beforehand. Any thread.
    static SaveResult saveToFolder(const QString& base, const QImage& first, const QImage& second, int delayCs,
                                   const QString& folder);

    // The Before/After command. No folder: the folder chooser asks for one and the GIF goes there
    // (cancelled: nothing is written). The frames are encoded on a worker; done (when given) gets the
    // result on the main thread. A success tells the first time what the GIF is (the application stays)
    // and hides the application later times, then offers the file; a failure (see failed()) says why.
    static void saveGIF(ExportHost& host, ExportCommands& commands, Document& doc, const QImage& first,
                        const QImage& second, int delayCs, const std::optional<QString>& folder,
                        std::function<void(const SaveResult&)> done = {});
    // The failure of the command: the system's reason in a notice, then (the first failed save in a row)
    // the chooser titled with it; a cancel there says the GIF was not saved. Only a folder that is gone
    // is forgotten.
    static void failed(ExportHost& host, ExportCommands& commands, QPointer<Document> live,
                       const QImage& first, const QImage& second, int delayCs, const QString& folder,
                       const SaveResult& saved, std::function<void(const SaveResult&)> done);
    static inline const QString notSavedTitle = QStringLiteral("GIF not saved");
    // The default folder the command starts from: the setting's, none when it keeps none.
    static std::optional<QString> defaultFolder();
    // The success notice's action: shows the GIF in the file manager; the application stays as it is.
    static void revealGIF(const QString& file);

    static inline const QString everCreatedKey = QStringLiteral("everCreatedGIF");
    static inline const QString firstTitle = QStringLiteral("\"Before/After\" Gif generation");
    static inline const QString firstMessage = QStringLiteral(
        "This feature creates an animation of two alternating frames: the image overlay, and the screenshot "
        "under the overlay. \n\nFor better result, align overlay and the background using the transparency "
        "mode.");
    static inline const QString savedTitle = QStringLiteral("Click to open in the file manager");
    static inline const QString savedButton = QStringLiteral("Open File Manager");
    // A palette of at most 256 colours for the image and each pixel's index into it (median cut).
    struct Indexed {
        std::vector<QRgb> palette;
        std::vector<unsigned char> indices;
    };
    static Indexed quantize(const QImage& image);
};

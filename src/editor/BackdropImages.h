#pragma once
// The user's own backdrop pictures. Each imported image is kept as a pair of JPEG files directly in the
// application's data folder: "backdrop-fs-T.jpeg" (the picture at full size) and "backdrop-th-T.jpeg"
// (a thumbnail), T the import's Unix time. The six newest pairs stay. The image grid shows the desktop
// picture, one swatch per kept picture, oldest first, and a button that imports another.
//
// imageLib holds one entry per swatch, the swatch's tag being its index: "wallpaper", then the full-size
// paths. A pair counts only when both files exist.
//
// Threads: imageLib and the grid belong to the GUI thread. Reading the chosen file, encoding, writing
// and pruning run on a queue of their own, one import after another, so two imports never take the same
// name; the folder scan and the thumbnails are read on a background thread and only the newest list is
// applied on the GUI thread.
#include <QAbstractButton>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CtrlRadioImage;
class CtrlWrappedStack;
class Document;
class SerialQueue;

class BackdropImages : public QObject {
    Q_OBJECT
public:
    // The swatches go into grid, the list into imageLib (both the panel's); the pictures become doc's
    // backdrop.
    BackdropImages(Document& doc, CtrlWrappedStack* grid, QStringList& imageLib, QObject* parent = nullptr);
    ~BackdropImages() override;

    static constexpr int customImagesLimit = 6;
    static constexpr int moreTag = 888;
    // The swatch's picture is the thumbnail at half its pixel size.
    static constexpr int thumbWidth = 114, thumbHeight = 76;

    QStringList& imageLib;

    // The folder the pairs live in; empty when there is none.
    static QString folder();

    // Takes the file as the backdrop: true when it will be shown (its header names a readable image).
    // The file is read, saved as a pair and pruned off the GUI thread; then it becomes a swatch and the
    // backdrop shows it as one undo step. A file that turns out unreadable changes nothing.
    bool loadNewFile(const QString& file, const QString& method);

    // Writes the image as JPEG (quality 0...1) into the existing folder, atomically: its path, or none.
    static std::optional<QString> saveImageAsJPEG(const QImage& image, const QString& name,
                                                  const QString& folder, double quality);
    // Deletes all but the last `limit` files, by name, whose names start with prefix.
    static void deleteOlderBdrFiles(const QString& folder, const QString& prefix, int limit);
    // The size that covers thumbWidth x thumbHeight at the image's aspect, fractions dropped.
    static QSize thumbnailSize(QSize image);
    // "wallpaper" and the full-size path of each of the newest thumbnails whose picture still exists.
    // Any thread.
    static QStringList scanCustomImages(const QString& folder);

    // Lists the folder in the background and then shows its pictures.
    void scanAndLoadCustomImages();
    // Replaces the grid's swatches by one per imageLib entry and the "more" button.
    void rebuildImageSwatches();

    // A click on the swatch or button with this tag.
    void onImageClick(int tag);
    // "Forget" on the swatch with this tag: deletes its pair.
    void deleteCustomImage(int tag);

    // The swatch with this tag, or null; the "more" button.
    CtrlRadioImage* swatch(int tag) const;
    QAbstractButton* moreButton() const { return more_; }

    // Whether an import or a rebuild is still to arrive.
    bool busy() const { return pendingImports_ > 0 || pendingRebuilds_ > 0; }

signals:
    // The "more" button asks for a file to import.
    void chooseImageRequested();
    // The grid shows imageLib as it is now.
    void swatchesShown();
    // An import changed the backdrop's record.
    void backdropChanged();

private:
    struct Saved;
    static Saved importFile(const QString& file, const QString& folder);
    void finishImport(const Saved& saved, const QString& method);
    void showSwatches(const QStringList& lib, const QList<QImage>& images);
    void selectSwatch(int tag);

    Document& doc_;
    QPointer<CtrlWrappedStack> grid_;
    QList<QPointer<QAbstractButton>> buttons_;
    QPointer<QAbstractButton> more_;
    std::unique_ptr<SerialQueue> imports_;
    int pendingImports_ = 0;
    int pendingRebuilds_ = 0;
    quint64 rebuildGeneration_ = 0;
    quint64 scanGeneration_ = 0;
};

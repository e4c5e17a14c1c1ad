#pragma once
// Reads image files off the GUI thread: a path becomes a Format_ARGB32_Premultiplied image (turned as the
// file's orientation says), or the reason it could not. Decoding runs on a worker; the result arrives on
// the loader's thread from its event loop. A loader delivers only its newest load: a result that a newer
// load() replaced, or whose loader is gone (it goes with its parent, the owner), is dropped.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class ImageFileLoader : public QObject {
    Q_OBJECT
public:
    enum class Failure { None, NoFile, NotAnImage, NoMemory };
    struct Result {
        QImage image;
        Failure failure = Failure::None;
        QString error; // empty when the image was read
        explicit operator bool() const { return failure == Failure::None; }
    };

    explicit ImageFileLoader(QObject* parent = nullptr);

    // Starts reading the file; done(result) runs later on this object's thread, unless a newer load
    // started on this loader first or the loader is gone. Returns at once.
    void load(const QString& path, std::function<void(const Result&)> done);
    // Whether a load is under way whose result will still be delivered.
    bool busy() const { return pending_ != 0; }

    // A cheap look at the file, for deciding at once whether to take it: a readable regular file whose
    // header names a format the image reader knows. Reads the header only.
    static bool canRead(const QString& path);
    // The most decoded pixels a file may make, in megabytes (a 16384 x 16384 image).
    static constexpr int maxDecodedMB = 1024;
    // The decoding itself, on the calling thread (any thread).
    static Result read(const QString& path);

private:
    quint64 latest_ = 0;
    quint64 pending_ = 0; // the ticket of the load still to be delivered, 0 when none
};

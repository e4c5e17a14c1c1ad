#pragma once
// Fetches an update package, checks it and leaves it in the data folder under our own file name. Nothing
// downloaded is ever run or opened by us.
//
// A package is accepted only with a detached Ed25519 signature: the file at the package's address
// followed by ".sig" (64 raw bytes or their Base64), checked against the public key given at the start.
// Redirects are followed only within the origin (scheme, host and port) of the address asked for. A
// server that gives no length is fine: progress then counts bytes only.
//
// The transfer runs on a thread of its own; the callback runs on the main thread, and only for the latest
// download (starting one makes the older one's steps and outcome vanish). It gets one of three shapes:
// progress (percentage, or -1 while the length is unknown; no path; no error), done (100, the path, no
// error) and failed (0, no path, the error).
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QThread;
class Telemetry;

class FileDownloader : public QObject {
public:
    using Callback =
        std::function<void(int percentage, std::optional<QString> path, std::optional<QString> error)>;

    static inline const QString fileName = QStringLiteral("glimra-update.deb");
    static inline const QString signatureSuffix = QStringLiteral(".sig");
    static inline const QString cancelledError = QStringLiteral("Download Stopped: cancelled");
    static constexpr int timeoutMs = 60000;
    static constexpr int signatureLimit = 4096; // bytes; a longer answer is no signature of ours

    // Reports go to the shared telemetry, or to the one given.
    explicit FileDownloader(QObject* parent = nullptr);
    explicit FileDownloader(Telemetry& telemetry, QObject* parent = nullptr);
    ~FileDownloader() override;

    // Starts one download into folder (made when missing), checked against publicKey (see
    // core/SignatureCheck.h). An address that is not an http(s) URL fails at once.
    void downloadFile(const QString& url, const QString& publicKey, const QString& folder, Callback callback);
    // Stops the running download, which then fails with cancelledError. Nothing when none runs.
    void cancel();
    bool isRunning() const { return running_; }

    // Progress of the latest download: percent (-1 while the length is unknown) and bytes expected (or
    // received so far, while the length is unknown).
    int percentage() const { return percentage_; }
    qint64 size() const { return size_; }

    // The folder the application keeps an update package in.
    static QString defaultFolder();

private:
    class Worker;
    void deliver(int task, int percentage, qint64 size, std::optional<QString> path,
                 std::optional<QString> error);

    Telemetry& telemetry_;
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr; // lives on thread_
    std::atomic<int> task_{0};
    Callback callback_;
    bool running_ = false;
    int percentage_ = 0;
    qint64 size_ = 0;
};

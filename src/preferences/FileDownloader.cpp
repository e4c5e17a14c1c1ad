/*
 * Runs one package transfer at a time on a worker thread and reports back to the thread of the
 * FileDownloader object. downloadFile numbers the request and queues start on the worker, which
 * fetches the signature, then the package into a temporary file, checks the two against each other
 * and renames the file into place. Steps and outcomes travel back as queued calls to deliver,
 * which drops those whose number is no longer the latest. The worker keeps the state of the
 * transfer in job_, and the callback and progress fields belong to the owner's side, so the two
 * threads share no mutable data without a queue between them.
 */
#include "preferences/FileDownloader.h"

#include "core/SignatureCheck.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <memory>

namespace {

const QString probe = QStringLiteral("FileDownloader.downloadFile()");
const QString finishFunction = QStringLiteral("urlSession(_:downloadTask:didFinishDownloadingTo:)");
constexpr int redirectLimit = 5;

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

std::optional<QUrl> usableUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return std::nullopt;
    return url;
}

} // namespace

// Owns the network manager and the running transfer; every member runs on the downloader's thread.
class FileDownloader::Worker : public QObject {
public:
    explicit Worker(FileDownloader* owner) : owner_(owner) {}

    // Replaces whatever runs: drop() ends an older transfer without an outcome and removes its
    // temporary file before the new job takes its place.
    void start(int task, const QUrl& url, const QString& key, const QString& folder) {
        drop();
        job_ = std::make_unique<Job>();
        job_->task = task;
        job_->package = url;
        job_->key = key;
        job_->folder = folder;
        // The signature first: an unsigned package is refused before its bytes are fetched.
        QUrl signatureUrl = url;
        // Only the path grows, so a query stays behind it: "/a.deb?x=1" becomes "/a.deb.sig?x=1".
        signatureUrl.setPath(url.path() + signatureSuffix);
        QNetworkReply* reply = get(signatureUrl);
        connect(reply, &QNetworkReply::finished, this, [this, reply] { signatureFinished(reply); });
    }

    // The number keeps a late cancel from hitting a newer transfer. Aborting makes the reply
    // finish, and its finished handler then fails the job with the reason set here.
    void cancel(int task) {
        if (!job_ || job_->task != task || !job_->reply) return;
        // Set before abort(), because the finished handler may run inside that call and reads it.
        // That handler also resets job_, so nothing may use job_ after the abort.
        job_->stopReason = QStringLiteral("cancelled");
        job_->reply->abort();
    }

private:
    // The state of one transfer, from start() until success, failure or replacement; a null job_
    // means idle. Destroying it deletes the temporary file unless auto-removal was turned off.
    struct Job {
        int task = 0;
        QUrl package;
        QString key;
        QString folder;
        QByteArray signature;
        std::unique_ptr<QTemporaryFile> file;
        // The reply now awaited, first the signature's and then the package's; handlers compare
        // theirs with it and ignore a reply that is no longer current.
        QPointer<QNetworkReply> reply;
        std::optional<QString> stopReason;
        // No real step has the value -2 (a percentage is -1 or more), so the first progress step
        // is sent on in every case.
        int lastPercentage = -2;
        qint64 lastTenth = -1;
    };

    // Shared by both requests of a job, and needs job_ to be set. The manager is made on first
    // use, on the worker's thread, and then kept for later transfers.
    QNetworkReply* get(const QUrl& url) {
        if (!manager_) manager_ = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(redirectLimit);
        request.setTransferTimeout(timeoutMs);
        // The bytes as the server keeps them: the signature covers those, and a transfer compressed on the
        // way is unpacked by Qt only up to a size it trusts.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = manager_->get(request);
        job_->reply = reply;
        const QUrl origin = job_->package;
        // Under this redirect policy Qt waits for redirectAllowed() before it follows. The target
        // may be relative, so it is resolved against the current address before its origin is
        // compared.
        connect(reply, &QNetworkReply::redirected, this, [this, reply, origin](const QUrl& target) {
            if (sameOrigin(origin, reply->url().resolved(target))) {
                emit reply->redirectAllowed();
                return;
            }
            job_->stopReason = QStringLiteral("redirected to another host");
            reply->abort();
        });
        return reply;
    }

    // The error of an ended transfer, or none when the server sent the file.
    std::optional<QString> failure(QNetworkReply* reply) {
        // Comes first because an abort also leaves an error in the reply, which would hide the
        // real reason. Next comes the status, so a 404 is reported with its number and fails as
        // "Unknown Error"; network errors come last.
        if (job_->stopReason) return QStringLiteral("Download Stopped: ") + *job_->stopReason;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            report(finishFunction, QStringLiteral("Download File response code ") + status.toString());
            return QStringLiteral("Unknown Error");
        }
        if (reply->error() != QNetworkReply::NoError)
            return QStringLiteral("Download Stopped: ") + reply->errorString();
        return std::nullopt;
    }

    void signatureFinished(QNetworkReply* reply) {
        reply->deleteLater();
        if (!job_ || job_->reply != reply) return;
        if (auto error = failure(reply)) return fail(*error);
        // One byte more than the limit is asked for, so an answer that is too long shows: 4096
        // bytes pass this test, 4097 do not.
        job_->signature = reply->read(signatureLimit + 1);
        if (job_->signature.isEmpty() || job_->signature.size() > signatureLimit)
            return fail(QStringLiteral("The package has no valid signature"));

        if (!QDir().mkpath(job_->folder))
            return fail(QStringLiteral("Problem creating folder ") + job_->folder);
        // Made in the target folder so that the final rename stays within one file system.
        job_->file = std::make_unique<QTemporaryFile>(job_->folder + QStringLiteral("/.download-XXXXXX"));
        if (!job_->file->open())
            return fail(QStringLiteral("Problem moving file ") + job_->file->errorString());

        QNetworkReply* package = get(job_->package);
        connect(package, &QNetworkReply::readyRead, this, [this, package] { write(package); });
        connect(package, &QNetworkReply::downloadProgress, this,
                [this, package](qint64 received, qint64 total) {
                    // A length the server did not give is no length, even once the transfer has ended.
                    const bool known = package->header(QNetworkRequest::ContentLengthHeader).isValid();
                    if (job_ && job_->reply == package) progress(received, known ? total : -1);
                });
        connect(package, &QNetworkReply::finished, this, [this, package] { packageFinished(package); });
    }

    // Moves the bytes that have arrived into the file, so the package does not pile up in memory.
    // Runs on each readyRead and once more at the end for the rest.
    void write(QNetworkReply* reply) {
        if (!job_ || job_->reply != reply) return;
        if (!reply->isOpen()) return;
        const QByteArray chunk = reply->readAll();
        // A short write, on a full disk for example, ends the transfer. Called from
        // packageFinished, where the reply has already ended, it leaves the reason for failure()
        // to pick up right after.
        if (job_->file->write(chunk) != chunk.size()) {
            job_->stopReason = QStringLiteral("Problem writing file ") + job_->file->errorString();
            reply->abort();
        }
    }

    void progress(qint64 received, qint64 total) {
        // Only steps the notice would show differently are sent on, so a fast transfer does not flood
        // the main thread.
        const bool known = total > 0;
        // Rounded down and capped at 100: 5242880 of 20971520 bytes give 25. Without a length it
        // is -1.
        const int percentage = known ? int(float(qMin(received, total)) * 100.0f / float(total)) : -1;
        // Tenths of a mebibyte: 1572864 bytes give 15, that is 1.5. They decide about a new step
        // only while the length is unknown.
        const qint64 tenth = received * 10 / 1048576;
        if (percentage == job_->lastPercentage && (known || tenth == job_->lastTenth)) return;
        job_->lastPercentage = percentage;
        job_->lastTenth = tenth;
        post(percentage, known ? total : received, std::nullopt, std::nullopt);
    }

    void packageFinished(QNetworkReply* reply) {
        reply->deleteLater();
        if (!job_ || job_->reply != reply) return;
        // Takes the last bytes before the result is judged, so that an error in writing them still
        // counts.
        write(reply);
        if (auto error = failure(reply)) return fail(*error);
        QTemporaryFile& file = *job_->file;
        // Buffered bytes have to reach the file before it is mapped, or the check would miss the
        // end of the package.
        if (!file.flush()) return fail(QStringLiteral("Problem moving file ") + file.errorString());

        const qint64 length = file.size();
        bool valid = false;
        // An empty file cannot be mapped; it stays invalid and fails as a signature that does not
        // match.
        if (length > 0) {
            uchar* bytes = file.map(0, length);
            if (!bytes) return fail(QStringLiteral("Problem moving file ") + file.errorString());
            // fromRawData wraps the mapping without a copy, so the array must not be used after
            // unmap().
            valid = SignatureCheck::verifyEd25519(
                QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(length)),
                job_->signature, job_->key);
            file.unmap(bytes);
        }
        if (!valid) {
            report(finishFunction, QStringLiteral("Signature check failed for ") + job_->package.toString());
            return fail(QStringLiteral("The package's signature does not match"));
        }

        // A rename within the folder replaces an older package in one step.
        const QString destination = QDir(job_->folder).filePath(fileName);
        file.close();
        std::error_code code;
        // Comes after the signature check, so a package that fails it never takes the final name
        // and an older package stays as it was.
        std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                                QFile::encodeName(destination).toStdString(), code);
        if (code) {
            report(finishFunction,
                   QStringLiteral("Problem moving file ") + QString::fromStdString(code.message()));
            return fail(QStringLiteral("Unknown Error"));
        }
        // Turned off only once the rename has worked; on the failing paths above the temporary
        // file is still removed with the job.
        file.setAutoRemove(false);
        // Read before the reset, which destroys the job and with it the object that file refers
        // to.
        const int task = job_->task;
        job_.reset();
        postTo(task, 100, 0, destination, std::nullopt);
    }

    // Ends the job with an error. It needs a job, and the text must not live inside it, because
    // drop() destroys the job before the text is sent.
    void fail(const QString& error) {
        const int task = job_->task;
        drop();
        postTo(task, 0, 0, std::nullopt, error);
    }

    // Forgets the running transfer (its temporary file goes with it).
    void drop() {
        if (!job_) return;
        if (job_->reply) {
            // Disconnected before abort(), whose finished signal would otherwise re-enter the
            // handlers while the job is being dropped.
            job_->reply->disconnect(this);
            job_->reply->abort();
            job_->reply->deleteLater();
        }
        job_.reset();
    }

    // The telemetry is called on the owner's thread, so the texts are copied into a queued call.
    void report(const QString& function, const QString& message) {
        FileDownloader* owner = owner_;
        QMetaObject::invokeMethod(owner_,
                                  [owner, function, message] { owner->telemetry_.oops(function, message); });
    }

    void post(int percentage, qint64 size, std::optional<QString> path, std::optional<QString> error) {
        postTo(job_->task, percentage, size, std::move(path), std::move(error));
    }

    // Takes the number as an argument because the final outcomes are sent after job_ is gone.
    void postTo(int task, int percentage, qint64 size, std::optional<QString> path,
                std::optional<QString> error) {
        FileDownloader* owner = owner_;
        QMetaObject::invokeMethod(owner_, [owner, task, percentage, size, path, error] {
            owner->deliver(task, percentage, size, path, error);
        });
    }

    FileDownloader* const owner_; // outlives this: its destructor ends the thread first
    QNetworkAccessManager* manager_ = nullptr;
    std::unique_ptr<Job> job_;
};

FileDownloader::FileDownloader(QObject* parent) : FileDownloader(Telemetry::shared(), parent) {}

FileDownloader::FileDownloader(Telemetry& telemetry, QObject* parent)
    : QObject(parent), telemetry_(telemetry), thread_(new QThread(this)) {
    thread_->setObjectName(QStringLiteral("FileDownloader"));
    // Has no parent, since Qt does not move an object with a parent to another thread. The
    // thread's finished signal deletes it instead.
    worker_ = new Worker(this);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

// Waits until the thread has ended, so the worker cannot use its owner afterwards. Calls still
// queued for the owner are discarded by Qt with it.
FileDownloader::~FileDownloader() {
    thread_->quit();
    thread_->wait();
}

QString FileDownloader::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void FileDownloader::downloadFile(const QString& url, const QString& publicKey, const QString& folder,
                                  Callback callback) {
    // Counted up before the address is checked, so even a refused address makes the older
    // download's results stale.
    const int task = ++task_;
    callback_ = std::move(callback);
    percentage_ = 0;
    size_ = 0;
    const auto parsed = usableUrl(url);
    if (!parsed) {
        running_ = false;
        telemetry_.oops(QStringLiteral("downloadFile(url:callback:)"),
                        QStringLiteral("Problem creating url"));
        if (callback_) callback_(0, std::nullopt, QStringLiteral("Unknown error"));
        return;
    }
    running_ = true;
    timerStart(probe);
    Worker* worker = worker_;
    // Queued to the worker's thread; all arguments are captured by value because the caller's
    // strings may be gone when it runs.
    QMetaObject::invokeMethod(worker_, [worker, task, u = *parsed, publicKey, folder] {
        worker->start(task, u, publicKey, folder);
    });
}

void FileDownloader::cancel() {
    if (!running_) return;
    Worker* worker = worker_;
    const int task = task_;
    QMetaObject::invokeMethod(worker_, [worker, task] { worker->cancel(task); });
}

// The end of each queued report. Progress updates the getters' values; an outcome, known by its
// path or error, leaves them as they were.
void FileDownloader::deliver(int task, int percentage, qint64 size, std::optional<QString> path,
                             std::optional<QString> error) {
    if (task != task_) return;
    const bool outcome = path || error;
    if (!outcome) {
        percentage_ = percentage;
        size_ = size;
    } else {
        // Cleared before the callback, which then sees no running download and may start another
        // without this line undoing it.
        running_ = false;
    }
    // A copy: the callback may start the next download, which replaces callback_.
    const Callback callback = callback_;
    if (callback) callback(outcome ? percentage : percentage_, path, error);
    if (outcome) timerEnd(probe);
}

/*
 * Runs HTTP requests on one long-lived thread and reduces each network reply to a plain value. The
 * first use builds the thread, an anchor object living on it and a network manager owned by that
 * anchor. A request is posted to the anchor and started there; its finished signal fills the reply
 * and calls the completion. After shutdown, requests are dropped and their completion is not
 * called.
 */
#include "upload/S3Session.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>

#include <memory>

namespace {

// An expired or not yet valid certificate wins wherever it stands in the list: an untrusted issuer
// followed by an expired certificate gives -1201. Other errors give -1202, and -1200 is left for a
// failed handshake with no certificate error recorded.
int sslCode(const QList<QSslError>& errors) {
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            return -1201;
        default:
            break;
        }
    }
    return errors.isEmpty() ? -1200 : -1202;
}

// The codes of the URL-loading table that the error texts are keyed by.
int urlLoadingCode(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors) {
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out; nothing else cancels
        return -1001;
    case QNetworkReply::HostNotFoundError:
        return -1003;
    case QNetworkReply::ConnectionRefusedError:
        return -1004;
    case QNetworkReply::RemoteHostClosedError:
        return -1005;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return -1009;
    case QNetworkReply::SslHandshakeFailedError:
        return sslCode(sslErrors);
    default:
        return -1;
    }
}

} // namespace

// Malformed UTF-8 yields a null string instead of text with replacement characters.
QString S3Session::Reply::utf8Body() const {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

struct S3Session::Thread : QThread {
    QObject* anchor = nullptr; // lives on the thread; requests are started in its context
    QNetworkAccessManager* manager = nullptr;
};

S3Session& S3Session::shared() {
    static S3Session session;
    return session;
}

S3Session::S3Session() : thread_(new Thread) {
    thread_->setObjectName(QStringLiteral("S3Session"));
    thread_->start();
    thread_->anchor = new QObject;
    thread_->anchor->moveToThread(thread_);
    // The manager must be created on the thread that uses it. Blocking until that is done keeps a
    // request from finding a null manager.
    QMetaObject::invokeMethod(
        thread_->anchor, [t = thread_] { t->manager = new QNetworkAccessManager(t->anchor); },
        Qt::BlockingQueuedConnection);
    // The manager ends on its own thread, before the application object goes.
    qAddPostRoutine([] { S3Session::shared().shutdown(); });
}

S3Session::~S3Session() {
    shutdown();
}

void S3Session::shutdown() {
    if (!thread_) return;
    // Clearing the pointer first makes a second call do nothing, such as the destructor's after
    // the exit routine.
    Thread* t = std::exchange(thread_, nullptr);
    if (t->isRunning()) {
        // Deleting the anchor on its own thread takes its child manager along, and has to finish
        // before the event loop is told to quit.
        QMetaObject::invokeMethod(
            t->anchor, [t] { delete t->anchor; }, Qt::BlockingQueuedConnection);
        t->quit();
        t->wait();
    }
    delete t;
}

void S3Session::send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
                     std::function<void(const Reply&)> done) {
    Thread* t = thread_;
    if (!t) return; // the program is ending
    QNetworkRequest ownRequest = request;
    // A 301 or 307 is the caller's to explain (wrong region or endpoint), not one to follow.
    ownRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QMetaObject::invokeMethod(t->anchor, [t, method, request = ownRequest, body, done = std::move(done)] {
        QNetworkReply* reply = method == "HEAD" ? t->manager->head(request)
                                                : t->manager->sendCustomRequest(request, method, body);
        auto sslErrors = std::make_shared<QList<QSslError>>();
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [sslErrors](const QList<QSslError>& errors) { *sslErrors += errors; });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, sslErrors, done] {
            Reply out;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The status is tested before the error because Qt also reports an HTTP 403 as an
            // error. Its body and date are still wanted, so it leaves here with status 403 and an
            // empty error text.
            if (status.isValid()) {
                out.status = status.toInt();
                out.body = reply->readAll();
                out.dateHeader = reply->rawHeader("Date");
            } else if (reply->error() != QNetworkReply::NoError) {
                out.errorText = reply->errorString();
                out.errorCode = urlLoadingCode(reply->error(), *sslErrors);
            }
            reply->deleteLater();
            done(out);
        });
    });
}

/*
 * Runs the S3 server as a node child process and learns about it through the child's standard
 * output alone: readLines takes the port from the "listening" line and keeps the other lines as
 * requests. That output is handled only while the Qt event loop turns, so the calls that look at
 * the record turn it first. start() has to succeed before endpoint() is of use, because the port
 * stays 0 until the server reports it.
 */
#include "support/S3TestServer.h"

#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// The child must have ended before dir_ goes, since its data folder and key lie there.
S3TestServer::~S3TestServer() {
    if (node_.state() == QProcess::NotRunning) return;
    node_.closeWriteChannel();
    if (!node_.waitForFinished(10000)) {
        node_.kill();
        node_.waitForFinished(5000);
    }
}

bool S3TestServer::start(QString* error) {
    const QString support = QStringLiteral(GLIMRA_SOURCE_DIR "/tests/support/s3");
    if (!QFile::exists(support + "/node_modules/@20minutes/s3rver/package.json")) {
        *error = "the S3 server is not installed: run npm ci in " + support;
        return false;
    }
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", dir_.filePath("key.pem"), "-out", caFile(), "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error = "openssl req failed: " + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    QDir(dir_.path()).mkpath("data");
    node_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start, so that the first line cannot slip by.
    QObject::connect(&node_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    node_.start("node", {support + "/server.js", dir_.filePath("data"), dir_.filePath("key.pem"), caFile()});
    if (!node_.waitForStarted(10000)) {
        *error = "node did not start: " + node_.errorString();
        return false;
    }
    // A child that exits early ends the wait at once instead of after 30 seconds; the port then
    // tells the two outcomes apart.
    const auto listening =
        WaitFor::condition([this] { return port_ > 0 || node_.state() == QProcess::NotRunning; },
                           "the S3 server listening", 30000);
    if (!listening || port_ == 0) {
        *error = "the S3 server did not start listening";
        return false;
    }
    return true;
}

QString S3TestServer::endpoint() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString S3TestServer::caFile() const {
    return dir_.filePath("cert.pem");
}

void S3TestServer::readLines() {
    pending_ += node_.readAllStandardOutput();
    qsizetype end;
    // A read may stop in the middle of a line. The rest waits in pending_: "listening 90" followed
    // by "00\n" gives port 9000, not 90.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        if (line.startsWith("listening "))
            port_ = line.section(' ', 1).toInt();
        else
            requests_ << line;
    }
}

QStringList S3TestServer::requests() {
    QCoreApplication::processEvents();
    return requests_;
}

void S3TestServer::clearRequests() {
    // Takes in output that has already arrived, which would otherwise be recorded after the
    // clearing.
    QCoreApplication::processEvents();
    requests_.clear();
}

bool S3TestServer::waitForRequests(int count, int timeoutMs) {
    return bool(WaitFor::condition([this, count] { return requests_.size() >= count; },
                                   QStringLiteral("%1 requests at the S3 server").arg(count), timeoutMs));
}

#pragma once
// The local S3-compatible server of tests/support/s3 on 127.0.0.1 over TLS, with a certificate made for
// this run (openssl req -x509) and one bucket, "shots". It checks every signature; credentials are
// S3RVER/S3RVER. The record of requests is what the server itself received.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class S3TestServer {
public:
    static constexpr const char* accessKey = "S3RVER";
    static constexpr const char* secretKey = "S3RVER";
    static constexpr const char* bucket = "shots";

    S3TestServer() = default;
    ~S3TestServer();
    S3TestServer(const S3TestServer&) = delete;
    S3TestServer& operator=(const S3TestServer&) = delete;

    // Makes the certificate, starts the server and waits until it listens; the error says what failed.
    bool start(QString* error);
    int port() const { return port_; }
    // "127.0.0.1:<port>", the endpoint without a scheme.
    QString endpoint() const;
    // The PEM file of the certificate, which is its own authority.
    QString caFile() const;
    // "PUT /shots/a.png", ... in the order the server received them.
    QStringList requests();
    void clearRequests();
    // Turns the event loop until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 15000);

private:
    void readLines();
    QTemporaryDir dir_;
    QProcess node_;
    QByteArray pending_;
    QStringList requests_;
    int port_ = 0;
};

#pragma once
// The one network thread of the S3 clients, with its own network access manager: requests are handed to
// it from any thread and their replies are read there, so neither signing nor waiting ever lands on the
// GUI thread. Replies of one request arrive once, in order, on that thread.
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <functional>
#include <optional>

class S3Session {
public:
    struct Reply {
        std::optional<int> status; // set when an HTTP reply came
        QByteArray body;
        QByteArray dateHeader;
        QString errorText;  // without a status: the transport error's description
        int errorCode = -1; // without a status: the URL-loading code (-1001 time-out, -1202 untrusted, ...)
        QString utf8Body() const;
    };

    static S3Session& shared();

    // Sends the request with the body on the network thread; done runs there once.
    void send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
              std::function<void(const Reply&)> done);

private:
    S3Session();
    ~S3Session();
    void shutdown();
    struct Thread;
    Thread* thread_;
};

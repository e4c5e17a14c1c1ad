/*
 * Wraps an httplib server that listens on its own thread and sends every method it registers
 * through one function, Impl::serve. That function records the request, looks up the test's
 * handler by method and path, and turns the handler's answer into httplib's response. The test
 * thread and the server's threads meet in the handlers and the record, both guarded by one mutex.
 * Waiting is done by turning the Qt event loop, so a client living in the test thread can make
 * progress meanwhile.
 */
#include "support/TestHttpServer.h"

#include "support/SpinUntil.h"

#include <QMap>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

// The mutex guards handlers and requests. The port and host are set in start() before the
// listening thread exists.
struct TestHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    QString host = QStringLiteral("127.0.0.1");
    mutable std::mutex mutex;
    QMap<QPair<QString, QString>, Handler> handlers;
    QList<Request> requests;

    // Runs on httplib's worker threads, possibly for several requests at once.
    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = QString::fromStdString(in.method);
        request.path = QString::fromStdString(in.path);
        for (const auto& [name, value] : in.params)
            request.query.append({QString::fromStdString(name), QString::fromStdString(value)});
        for (const auto& [name, value] : in.headers)
            request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        request.body = QByteArray::fromStdString(in.body);
        for (const auto& [name, file] : in.files)
            request.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                                  QString::fromStdString(file.content_type),
                                  QByteArray::fromStdString(file.content)});
        Handler handler;
        {
            // The handler is copied under the lock and called after it is released, so it may
            // itself call on() or requests(), and a slow one does not block the test thread.
            // Recording comes first: a request can be counted before its handler has run.
            std::lock_guard lock(mutex);
            requests.append(request);
            handler = handlers.value({request.method, request.path});
        }
        // Stays as it is when the lookup gave an empty function.
        Response response(404, "Not Found");
        if (handler) response = handler(request);
        // The delay follows the handler and holds up only this worker.
        if (response.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(response.delayMs));
        out.status = response.status;
        for (const auto& [name, value] : response.headers)
            out.set_header(name.toStdString(), value.toStdString());
        if (!response.chunked) {
            out.set_content(response.body.toStdString(), response.contentType.toStdString());
            return;
        }
        // httplib calls the provider repeatedly after serve has returned, so the body and midway
        // are captured by value. The offset is the number of body bytes written so far.
        out.set_chunked_content_provider(
            response.contentType.toStdString(),
            [body = response.body, midway = response.midway](size_t offset, httplib::DataSink& sink) {
                // A body of 150000 bytes goes out as 65536, 65536 and 18928 bytes, and the next
                // call ends it. An empty body runs midway and ends in the same call.
                constexpr size_t chunk = 65536;
                if (offset == 0 && midway) midway();
                if (offset < size_t(body.size()))
                    sink.write(body.constData() + offset, std::min(chunk, size_t(body.size()) - offset));
                else
                    sink.done();
                return true;
            });
    }
};

QByteArray TestHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

TestHttpServer::TestHttpServer() : d(std::make_unique<Impl>()) {
    auto serve = [this](const httplib::Request& in, httplib::Response& out) { d->serve(in, out); };
    // The pattern matches every path, so requests without a handler reach serve as well and are
    // recorded before the 404.
    d->server.Get(".*", serve);
    d->server.Post(".*", serve);
    d->server.Put(".*", serve);
    d->server.Patch(".*", serve);
    d->server.Delete(".*", serve);
    d->server.Options(".*", serve);
    // One request per connection: a client's idle keep-alive connection would hold stop() for seconds.
    d->server.set_keep_alive_max_count(1);
}

TestHttpServer::~TestHttpServer() {
    stop();
}

// A joinable thread stands for a started server: a second start returns true and keeps the first
// host and port, whatever host it is given.
bool TestHttpServer::start(const QString& host) {
    if (d->thread.joinable()) return true;
    d->host = host;
    // Binding happens on the calling thread, so the port is known, or the failure reported, before
    // any thread starts.
    d->port = d->server.bind_to_any_port(host.toStdString());
    if (d->port <= 0) return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Listening begins on the other thread, so the wait keeps a client from being sent off too
    // early.
    return spinUntil([this] { return d->server.is_running(); }, 5000);
}

// Can be called repeatedly, since the thread is no longer joinable after the first time. The join
// matters: destroying a joinable std::thread ends the program. It also waits for answers in
// progress, including their delays.
void TestHttpServer::stop() {
    if (!d->thread.joinable()) return;
    d->server.stop();
    d->thread.join();
}

bool TestHttpServer::isRunning() const {
    return d->server.is_running();
}

int TestHttpServer::port() const {
    return d->port;
}

QString TestHttpServer::url(const QString& path) const {
    // The path is appended after the arg() calls, so a percent sequence in it, such as "%20", is
    // not taken for a place marker.
    return QStringLiteral("http://%1:%2").arg(d->host).arg(d->port) + path;
}

void TestHttpServer::on(const QString& method, const QString& path, Handler handler) {
    std::lock_guard lock(d->mutex);
    // The method is put in upper case to match what the request carries, so "get" works as "GET";
    // the path is compared as given.
    d->handlers.insert({method.toUpper(), path}, std::move(handler));
}

void TestHttpServer::respond(const QString& method, const QString& path, int status, const QByteArray& body) {
    on(method, path, [status, body](const Request&) { return Response(status, body); });
}

QList<TestHttpServer::Request> TestHttpServer::requests() const {
    // The caller gets a copy, which later requests do not change.
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int TestHttpServer::requestCount() const {
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

void TestHttpServer::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) const {
    // Counts from the last clearRequests(), so a test that clears between steps waits for the new
    // requests alone.
    return spinUntil([this, count] { return requestCount() >= count; }, timeoutMs);
}

// From the upload command to the request on the wire: the steps the web-service upload runs for a 4K
// screenshot shown at pixel ratio 2 (snapshot of the document, flattening and the size-bounded encoding
// on a worker, the multipart body, the post), until a server on 127.0.0.1 has read the whole request.
// Argument: 0 the busy photo-heavy desktop (its PNG is far above 2 MB: encoded again as JPEG), 1 a flat
// light desktop (its PNG fits at once). Counter: the request's size in MB.
#include "BenchBusyDesktop.h"
#include "BenchSession.h"
#include "BenchSmoke.h"

#include "core/Settings.h"
#include "export/Exporter.h"
#include "upload/ServiceUploader.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QImage flatDesktop(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    for (int i = 0; i < 8; ++i) {
        const QRect r(80 + i * 420, 120 + (i % 3) * 500, 900, 600);
        p.fillRect(r, Qt::white);
        p.fillRect(r.x(), r.y(), r.width(), 36, QColor(60, 63, 70));
        p.setPen(QColor(30, 30, 30));
        for (int y = r.y() + 60; y < r.bottom() - 10; y += 24)
            p.drawText(r.x() + 14, y, QStringLiteral("Release notes, line %1").arg(y));
    }
    return image;
}

// Reads each request whole and answers one success line.
class WireServer {
public:
    WireServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            auto* got = new QByteArray;
            QObject::connect(socket, &QTcpSocket::destroyed, [got] { delete got; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, got] {
                *got += socket->readAll();
                const qsizetype end = got->indexOf("\r\n\r\n");
                if (end < 0) return;
                const qsizetype at = got->toLower().indexOf("content-length:");
                const qsizetype length =
                    got->mid(at + 15, got->indexOf('\r', at) - at - 15).trimmed().toLongLong();
                if (got->size() - end - 4 < length) return;
                bytes = got->size();
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 28\r\n\r\n"
                              "SUCCESS: https://up.local/1\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        if (!server_.listen(QHostAddress::LocalHost)) std::abort();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/up").arg(server_.serverPort()); }
    int requests = 0;
    qint64 bytes = 0;

private:
    QTcpServer server_;
};

void BM_UploadCommandToWire(benchmark::State& state) {
    const int w = benchSmoke(3840, 640), h = benchSmoke(2160, 360);
    bench::Editor editor(state.range(0) == 0 ? bench::busyDesktop(w, h) : flatDesktop(w, h), 2);
    WireServer server;
    Settings::shared().setString(server.url(), "uploadEndpoint");
    ServiceUploader uploader;
    for (auto _ : state) {
        const int before = server.requests;
        bool answered = false;
        Exporter::uploadDataAsync(editor.doc, ServiceUploader::limitMB,
                                  [&](std::optional<Exporter::UploadData> data, const QString&) {
                                      if (!data) std::abort();
                                      uploader.upload("bench-token", data->bytes, data->fileName,
                                                      [&](const UploadResult&) { answered = true; });
                                  });
        while (server.requests == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["requestMB"] = double(server.bytes) / 1024 / 1024;
    Settings::shared().setString(QString(), "uploadEndpoint");
}
BENCHMARK(BM_UploadCommandToWire)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

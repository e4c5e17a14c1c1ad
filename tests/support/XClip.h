#pragma once
// The clipboard as another program reads it (xclip), of one MIME type or as text. This process may own
// the clipboard, so its event loop keeps turning while xclip asks.
#include "support/SpinUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace xclip {

inline QByteArray read(const QString& mime = {}) {
    QStringList args{"-quiet", "-selection", "clipboard"};
    if (!mime.isEmpty()) args << "-t" << mime;
    args << "-o";
    QProcess xclip;
    xclip.start("xclip", args);
    if (!xclip.waitForStarted(5000)) return {};
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return xclip.readAllStandardOutput();
}

inline QString text(const QString& mime = {}) {
    return QString::fromUtf8(read(mime));
}

} // namespace xclip

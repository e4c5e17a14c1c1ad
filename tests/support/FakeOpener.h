#pragma once
// Stands for the desktop's opener of links (xdg-open) while it lives: the program's own call of xdg-open
// runs a script that notes each link in a file instead of starting a browser or another program.
#include "support/SpinUntil.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class FakeOpener {
public:
    FakeOpener() {
        path_ = qgetenv("PATH");
        QFile script(dir_.filePath("xdg-open"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n[ \"$1\" = --probe ] && exit 0\nprintf '%s\\n' \"$1\" >> \"" +
                         log().toUtf8() + "\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A process another thread forked while the script was open for writing keeps the file busy until
        // that child has started its own program; the program's launch would fail meanwhile. Wait until the
        // script runs.
        spinUntil([&] { return QProcess::execute(script.fileName(), {"--probe"}) == 0; }, 5000);
        qputenv("PATH", dir_.path().toUtf8() + ":" + path_);
    }
    ~FakeOpener() { qputenv("PATH", path_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The links opened so far, oldest first.
    QStringList links() const {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Turns the event loop until count links were opened; false on time-out.
    bool waitForLinks(int count, int timeoutMs = 5000) const {
        return spinUntil([&] { return links().size() >= count; }, timeoutMs);
    }

private:
    QString log() const { return dir_.filePath("opened.txt"); }
    QTemporaryDir dir_;
    QByteArray path_;
};

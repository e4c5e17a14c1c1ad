#pragma once
// A 64 KiB tmpfs mounted in a temporary folder for the fixture's lifetime; fill() takes its last free
// byte. Mounting needs root (or CAP_SYS_ADMIN): check mounted() and skip with why() when it failed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class FullDisk {
public:
    FullDisk() {
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {"-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", dir_.path()});
        mounted_ = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
                   mount.exitCode() == 0;
        if (!mounted_) why_ = QStringLiteral("cannot mount a tmpfs here: ") + mount.readAllStandardError();
    }
    ~FullDisk() {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {"-l", dir_.path()});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string why() const { return why_.toStdString(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Writes a filler file until the disk refuses a single byte more; true when it is full.
    bool fill() {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
        return true;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

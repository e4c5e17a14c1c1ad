#pragma once
// Ed25519 keys and signatures made by the OpenSSL command-line tool, so the program's check is held
// against an implementation other than its own.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class Ed25519Signer {
public:
    Ed25519Signer() {
        run({"genpkey", "-algorithm", "ed25519", "-out", path("key.pem")});
        run({"pkey", "-in", path("key.pem"), "-pubout", "-out", path("pub.pem")});
    }

    // The public key as `openssl pkey -pubout` writes it (a PEM block).
    QString publicKeyPem() const { return QString::fromLatin1(read("pub.pem")); }
    // The 64 raw signature bytes of data.
    QByteArray sign(const QByteArray& data) const {
        write("message", data);
        run({"pkeyutl", "-sign", "-rawin", "-inkey", path("key.pem"), "-in", path("message"), "-out",
             path("message.sig")});
        return read("message.sig");
    }
    // Any other openssl command, with its files in this signer's folder; its standard output.
    QByteArray run(const QStringList& arguments) const {
        QProcess openssl;
        openssl.setWorkingDirectory(dir_.path());
        openssl.start(QStringLiteral("openssl"), arguments);
        const bool ended = openssl.waitForFinished(30000);
        EXPECT_TRUE(ended && openssl.exitCode() == 0) << "openssl " << arguments.join(' ').toStdString()
                                                      << ": " << openssl.readAllStandardError().toStdString();
        return openssl.readAllStandardOutput();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& data) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
    }

private:
    QTemporaryDir dir_;
};

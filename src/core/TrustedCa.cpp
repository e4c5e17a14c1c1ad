/*
 * Reads the PEM file named in the settings and installs Qt's default TLS configuration again with
 * those certificates added; defaultConfiguration() returns a copy, so the change must be set back.
 */
#include "core/TrustedCa.h"

#include "core/Settings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

bool TrustedCa::addFromSettings(Settings& settings) {
    const QString path = settings.extraCaFile();
    if (path.isEmpty()) return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty()) return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

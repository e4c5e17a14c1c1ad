#pragma once
// Certificate authorities trusted besides the system's: the PEM file the setting extraCaFile names is added
// to Qt's default TLS configuration once at start-up, so every request of the program (uploads, the web
// service) trusts it. Qt reads neither SSL_CERT_FILE nor SSL_CERT_DIR, hence the setting.
class Settings;

namespace TrustedCa {

// Adds the certificates of the file to the default configuration; false when the setting names a file
// that holds none (nothing changes then). An empty setting adds nothing and answers true.
bool addFromSettings(Settings& settings);

} // namespace TrustedCa

#pragma once
// AES-256-GCM sealing of texts and bytes under a key derived from a key string, and SHA-256.
// Stateless; safe on any thread.
#include <QByteArray>
#include <QString>

#include <optional>

class Crypti {
public:
    // Salt joined to every key string unless the setting "cryptoSalt" says otherwise.
    static constexpr const char* builtInSalt = "qRz83_mTwe5KbyXu";
    static constexpr const char* separator = "|w|s|u|t|f|t|o|i|k|";
    static constexpr int nonceSize = 12;
    static constexpr int tagSize = 16;

    struct SealedBox {
        QByteArray nonce;
        QByteArray ciphertext;
        QByteArray tag;
        QByteArray combined() const { return nonce + ciphertext + tag; }
    };

    Crypti() = delete;

    // The salt in use: the setting "cryptoSalt", by default the built-in one.
    static QString salt();
    // SHA-256 of the UTF-8 bytes of the key string followed by the salt (32 bytes).
    static std::optional<QByteArray> makeKey(const QString& passphrase);
    static std::optional<QByteArray> makeKey(const QString& passphrase, const QString& salt);

    // Frames the text between random fillers and separators, seals it and returns the Base64 text of
    // nonce, ciphertext and tag.
    static std::optional<QString> encrypt(const QString& text, const QString& passphrase);
    // Opens a sealed text; a wrong key, a changed byte or malformed input gives none.
    static std::optional<QString> decrypt(const QString& sealed, const QString& passphrase);

    // The same box for raw bytes, without framing.
    static std::optional<QString> encryptData(const QByteArray& data, const QString& passphrase);
    static std::optional<QByteArray> decryptData(const QString& sealed, const QString& passphrase);

    // Splits a combined box; none when it is shorter than nonce and tag.
    static std::optional<SealedBox> sealedBox(const QByteArray& combined);

    static QByteArray sha256(const QByteArray& data);

    // The AES-256-GCM primitives (no additional authenticated data).
    static std::optional<SealedBox> seal(const QByteArray& plaintext, const QByteArray& key);
    static std::optional<QByteArray> open(const SealedBox& box, const QByteArray& key);

private:
    static QByteArray filler();
    static std::optional<QByteArray> decodeBase64(const QString& text);
};

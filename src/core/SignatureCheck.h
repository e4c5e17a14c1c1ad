#pragma once
// Ed25519 (RFC 8032) checks of detached signatures, through OpenSSL. Stateless; safe on any thread.
//
// A public key is given as text: a PEM block ("-----BEGIN PUBLIC KEY-----"), the Base64 body of one (the
// DER SubjectPublicKeyInfo that `openssl pkey -pubout` writes), or the Base64 of the 32 raw key bytes.
// A signature is the 64 raw bytes that `openssl pkeyutl -sign -rawin` writes, or their Base64 text.
#include <QByteArray>
#include <QString>

#include <optional>

class SignatureCheck {
public:
    SignatureCheck() = delete;

    // The 32 raw bytes of an Ed25519 public key given in one of the forms above; none for anything else
    // (another key type, a private key, malformed text).
    static std::optional<QByteArray> ed25519PublicKey(const QString& text);
    // Whether signature is a valid Ed25519 signature of message under the key; false for a key or
    // signature that cannot be read.
    static bool verifyEd25519(const QByteArray& message, const QByteArray& signature,
                              const QString& publicKey);
};

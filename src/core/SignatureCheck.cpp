/*
 * Reads an Ed25519 public key from text and checks detached signatures with OpenSSL functions
 * reached through LibCrypto::get(). verifyEd25519 first lets ed25519PublicKey reduce the key text
 * to 32 raw bytes, then brings the signature to 64 bytes, and only then sets up the OpenSSL check.
 * A failed step ends the call with no key or with false.
 */
#include "core/SignatureCheck.h"

#include <QRegularExpression>

#include "core/LibCrypto.h"

#include <memory>

namespace {

constexpr int rawKeySize = 32;
constexpr int signatureSize = 64;

// Neither deleter tests LibCrypto::get() for null: unique_ptr skips them for a null pointer, and
// the functions below test the library before they create an object.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { LibCrypto::get()->EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { LibCrypto::get()->EVP_MD_CTX_free(ctx); }
};

// Base64 that must decode in full: QByteArray::fromBase64 alone skips characters it does not know.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> SignatureCheck::ed25519PublicKey(const QString& text) {
    QString body = text.trimmed();
    if (body.startsWith(QLatin1String("-----BEGIN PUBLIC KEY-----"))) {
        static const QRegularExpression pem(
            QStringLiteral("^-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\\s]*)-----END PUBLIC KEY-----$"));
        const auto match = pem.match(body);
        if (!match.hasMatch()) return std::nullopt;
        body = match.captured(1);
    }
    // A PEM body is wrapped over lines, and the strict decoder would stop at the first line break.
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto bytes = strictBase64(body.toLatin1());
    if (!bytes) return std::nullopt;
    // Exactly 32 bytes count as the raw key and return without OpenSSL; any other length must
    // parse as DER, which takes 44 bytes for Ed25519.
    if (bytes->size() == rawKeySize) return *bytes;
    const LibCrypto* c = LibCrypto::get();
    if (!c) return std::nullopt;

    // d2i_PUBKEY moves p past what it has parsed, which the trailing-bytes test relies on.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->constData());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(c->d2i_PUBKEY(nullptr, &p, long(bytes->size())));
    if (!key || c->EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
    // Trailing bytes after the structure mean this is not the key it claims to be.
    if (p != reinterpret_cast<const unsigned char*>(bytes->constData()) + bytes->size()) return std::nullopt;
    QByteArray raw(rawKeySize, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    size_t length = size_t(raw.size());
    if (c->EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) !=
            1 ||
        length != size_t(rawKeySize))
        return std::nullopt;
    return raw;
}

bool SignatureCheck::verifyEd25519(const QByteArray& message, const QByteArray& signature,
                                   const QString& publicKey) {
    const auto raw = ed25519PublicKey(publicKey);
    if (!raw) return false;
    QByteArray sig = signature;
    // 64 bytes are taken as raw. No Base64 signature is lost by this, since 64 characters decode
    // to at most 48 bytes.
    if (sig.size() != signatureSize) {
        const auto decoded = strictBase64(signature.trimmed());
        if (!decoded || decoded->size() != signatureSize) return false;
        sig = *decoded;
    }
    const LibCrypto* c = LibCrypto::get();
    if (!c) return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(c->EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->constData()),
        size_t(raw->size())));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(c->EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // Ed25519 hashes inside the signature scheme: no digest is named and the message goes in one piece.
    if (c->EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match; OpenSSL can also return negative values for errors, so a plain truth
    // test would accept them.
    return c->EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
}

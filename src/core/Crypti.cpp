/*
 * Turns texts and bytes into Base64 boxes and back. encrypt and encryptData derive a key from the
 * passphrase and the current salt, seal under a random nonce and join nonce, ciphertext and tag;
 * decryptData undoes these steps in reverse, and decrypt then strips the frame that encrypt added.
 * Since the salt is read anew for each key, a box opens only while the salt setting is the one it
 * was sealed with. A failure at any step of these four ends as nullopt.
 */
#include "core/Crypti.h"

#include "core/Settings.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include "core/LibCrypto.h"

#include <memory>

namespace {

// Runs only for a non-null context, which can only have come from a loaded library, so get() is
// not null here.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { LibCrypto::get()->EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// A uniform draw from 0..<bound (bound <= 256) by rejection, so no value is favoured.
std::optional<int> uniform(int bound) {
    const LibCrypto* c = LibCrypto::get();
    if (!c) return std::nullopt;
    // The largest multiple of bound within a byte's range: for 36 it is 252, so bytes 252 to 255
    // are drawn again; without this the remainders 0 to 3 would come up more often.
    const int limit = 256 - 256 % bound;
    for (;;) {
        unsigned char b = 0;
        if (c->RAND_bytes(&b, 1) != 1) return std::nullopt;
        if (b < limit) return b % bound;
    }
}

} // namespace

QString Crypti::salt() {
    return Settings::shared().cryptoSalt();
}

std::optional<QByteArray> Crypti::makeKey(const QString& passphrase) {
    return makeKey(passphrase, salt());
}

std::optional<QByteArray> Crypti::makeKey(const QString& passphrase, const QString& salt) {
    // A QString is UTF-16; a lone surrogate has no UTF-8 form.
    const QString joined = passphrase + salt;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(joined);
    // Refusing the string keeps different malformed passphrases from being encoded with the same
    // substitute character and so sharing a key.
    if (encoder.hasError()) return std::nullopt;
    return sha256(bytes);
}

QByteArray Crypti::sha256(const QByteArray& data) {
    // Short inputs (keys made from passphrases at start, request tokens) through Qt's own digest: loading
    // libcrypto for them would map it in the idle program. Bodies to sign go through libcrypto's faster one.
    constexpr qsizetype largeInput = 64 * 1024;
    if (data.size() < largeInput) return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    const LibCrypto* c = LibCrypto::get();
    // Without libcrypto the digest is the same, only computed by Qt.
    if (!c) return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    // A failed call gives an empty array; seal and open refuse such a key by its size.
    if (c->EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
                      &length, c->EVP_sha256(), nullptr) != 1 ||
        length != 32)
        return {};
    return digest;
}

// Gives 5 to 19 characters, since uniform(15) adds 0 to 14. The alphabet lacks the "|" of the
// separator, so a filler can never be taken for one. An empty result can only mean that the random
// source failed.
QByteArray Crypti::filler() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto extra = uniform(15);
    if (!extra) return {};
    QByteArray out;
    for (int i = 0; i < 5 + *extra; ++i) {
        const auto d = uniform(36);
        if (!d) return {};
        out.append(digits[*d]);
    }
    return out;
}

// Each call draws a new nonce, because GCM must not use one twice under the same key; sealing the
// same bytes again therefore gives another box.
std::optional<Crypti::SealedBox> Crypti::seal(const QByteArray& plaintext, const QByteArray& key) {
    const LibCrypto* c = LibCrypto::get();
    if (key.size() != 32 || !c) return std::nullopt;
    SealedBox box;
    box.nonce.resize(nonceSize);
    if (c->RAND_bytes(reinterpret_cast<unsigned char*>(box.nonce.data()), nonceSize) != 1)
        return std::nullopt;
    CipherPtr ctx(c->EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(box.nonce.constData());
    // The cipher is chosen first, then the nonce length is set, and only then are key and nonce
    // handed over, as the length decides how many nonce bytes are read.
    if (c->EVP_EncryptInit_ex(ctx.get(), c->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        c->EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) != 1)
        return std::nullopt;
    box.ciphertext.resize(plaintext.size());
    int len = 0;
    // Empty input skips the update and leaves len at 0; the box is then just nonce and tag, 28
    // bytes.
    if (!plaintext.isEmpty() &&
        c->EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(box.ciphertext.data()), &len,
                             reinterpret_cast<const unsigned char*>(plaintext.constData()),
                             int(plaintext.size())) != 1)
        return std::nullopt;
    int tail = 0;
    // GCM adds no padding, so the final step writes nothing and tail stays 0; the buffer only
    // gives the call a valid place to write.
    unsigned char rest[16];
    if (c->EVP_EncryptFinal_ex(ctx.get(), rest, &tail) != 1 || len + tail != plaintext.size())
        return std::nullopt;
    // The tag exists only after the final step.
    box.tag.resize(tagSize);
    if (c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, box.tag.data()) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> Crypti::open(const SealedBox& box, const QByteArray& key) {
    const LibCrypto* c = LibCrypto::get();
    // The sizes are checked up front because the library gets bare pointers and reads fixed
    // lengths from them.
    if (key.size() != 32 || box.nonce.size() != nonceSize || box.tag.size() != tagSize || !c)
        return std::nullopt;
    CipherPtr ctx(c->EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(box.nonce.constData());
    if (c->EVP_DecryptInit_ex(ctx.get(), c->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        c->EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) != 1)
        return std::nullopt;
    QByteArray plain(box.ciphertext.size(), '\0');
    int len = 0;
    if (!box.ciphertext.isEmpty() &&
        c->EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                             reinterpret_cast<const unsigned char*>(box.ciphertext.constData()),
                             int(box.ciphertext.size())) != 1)
        return std::nullopt;
    // The control call wants a writable pointer, hence a copy of the const box's tag. It has to be
    // set before the final step, which compares it.
    QByteArray tag = box.tag;
    if (c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1)
        return std::nullopt;
    int tail = 0;
    unsigned char rest[16];
    // The tag is checked here; nothing of an unauthenticated plaintext leaves this function.
    if (c->EVP_DecryptFinal_ex(ctx.get(), rest, &tail) != 1 || len + tail != plain.size())
        return std::nullopt;
    return plain;
}

// 40 bytes split into 12, 12 and 16; exactly 28 bytes give an empty ciphertext, which is valid.
std::optional<Crypti::SealedBox> Crypti::sealedBox(const QByteArray& combined) {
    if (combined.size() < nonceSize + tagSize) return std::nullopt;
    SealedBox box;
    box.nonce = combined.left(nonceSize);
    box.ciphertext = combined.mid(nonceSize, combined.size() - nonceSize - tagSize);
    box.tag = combined.right(tagSize);
    return box;
}

std::optional<QByteArray> Crypti::decodeBase64(const QString& text) {
    // Strict RFC 4648: whole quanta, standard alphabet, no whitespace.
    if (text.size() % 4 != 0) return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    // Tests the original text, not what toLatin1 made of it. An empty text passes as zero bytes
    // and is refused later by sealedBox.
    for (QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    return result.decoded;
}

std::optional<QString> Crypti::encrypt(const QString& text, const QString& passphrase) {
    const auto key = makeKey(passphrase);
    if (!key) return std::nullopt;
    const QByteArray first = filler();
    const QByteArray second = filler();
    if (first.isEmpty() || second.isEmpty()) return std::nullopt;
    // The random fillers also vary the length, so the same text gives boxes of different sizes.
    const QByteArray framed = first + separator + text.toUtf8() + separator + second;
    const auto box = seal(framed, *key);
    if (!box) return std::nullopt;
    return QString::fromLatin1(box->combined().toBase64());
}

std::optional<QString> Crypti::decrypt(const QString& sealed, const QString& passphrase) {
    const auto plain = decryptData(sealed, passphrase);
    if (!plain) return std::nullopt;
    QString text = QString::fromUtf8(*plain);
    const QString sep = QString::fromLatin1(separator);
    const qsizetype start = text.indexOf(sep);
    // With a first filler of 5 characters and the separator's 19, the text starts at 24. Plaintext
    // without a separator is returned whole.
    if (start >= 0) text = text.mid(start + sep.size());
    // The search runs on the shortened text, so it finds the separator that came second.
    const qsizetype end = text.indexOf(sep);
    if (end >= 0) text.truncate(end);
    return text;
}

// Unframed, so the size follows from the data: 2 bytes make a box of 30 and 40 Base64 characters.
std::optional<QString> Crypti::encryptData(const QByteArray& data, const QString& passphrase) {
    const auto key = makeKey(passphrase);
    if (!key) return std::nullopt;
    const auto box = seal(data, *key);
    if (!box) return std::nullopt;
    return QString::fromLatin1(box->combined().toBase64());
}

// Malformed Base64, an unusable passphrase, a short box and a failed tag all give the same
// nullopt, so a caller can't tell them apart.
std::optional<QByteArray> Crypti::decryptData(const QString& sealed, const QString& passphrase) {
    const auto bytes = decodeBase64(sealed);
    if (!bytes) return std::nullopt;
    const auto key = makeKey(passphrase);
    if (!key) return std::nullopt;
    const auto box = sealedBox(*bytes);
    if (!box) return std::nullopt;
    return open(*box, *key);
}

// Crypti against worked values and against an AES-256-GCM written here from scratch on raw OpenSSL,
// so the stored texts are known to open with any implementation.
#include "core/Crypti.h"
#include "core/Settings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

// Checks Crypti in both directions against helpers that call OpenSSL directly: rawKey derives the
// key, rawOpen reads what Crypti sealed, and rawSeal makes texts for Crypti to open. Both sides
// must agree on the layout nonce, ciphertext, tag in Base64, and on the separator that frames a
// text between two fillers. Fixed digests and sealed texts pin the format, and further tests cover
// damaged input and the salt. The salt is a shared setting, so the test that changes it puts the
// default back.
const QByteArray kSep = "|w|s|u|t|f|t|o|i|k|";
// Written out here instead of read from Crypti, so a changed default fails the tests: texts sealed
// under the old one would no longer open.
const char* kBuiltInSalt = "qRz83_mTwe5KbyXu";

// Hashes the UTF-8 bytes of passphrase and salt joined in that order; the 32-byte digest is
// exactly an AES-256 key.
QByteArray rawKey(const QString& passphrase, const QString& salt = QString::fromLatin1(kBuiltInSalt)) {
    const QByteArray bytes = (passphrase + salt).toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH);
}

// Opens nonce(12) | ciphertext | tag(16); nothing when the tag does not verify.
std::optional<QByteArray> rawOpen(const QByteArray& combined, const QByteArray& key) {
    // 12 nonce bytes plus 16 tag bytes make 28, so a box of exactly 28 goes on with an empty
    // ciphertext.
    if (combined.size() < 28) return std::nullopt;
    const QByteArray nonce = combined.left(12), tag = combined.right(16);
    const QByteArray ct = combined.mid(12, combined.size() - 28);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(ct.size() + 16, '\0');
    int n = 0, m = 0;
    // The chain stops at the first failing call. The tag has to be set before the final call,
    // since that is where it is compared; the output of the update is unverified until then.
    bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(ct.constData()), int(ct.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(tag.constData())) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    // GCM adds no padding, so n + m equals the ciphertext size and the 16 spare bytes are cut off.
    out.truncate(n + m);
    return out;
}

// The counterpart of rawOpen, with a random nonce for each call. It adds no framing, so callers
// put fillers and separators into the plaintext themselves.
QByteArray rawSeal(const QByteArray& plain, const QByteArray& key) {
    QByteArray nonce(12, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray ct(plain.size() + 16, '\0');
    QByteArray tag(16, '\0');
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(ct.data()) + n, &m);
    // The tag can be read only after the final call, because it covers the whole ciphertext.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    ct.truncate(n + m);
    return (nonce + ct + tag).toBase64();
}

const QString kPwd = QStringLiteral("gB7mQ2_wYp5tKc9vZs3hRn8_Lf4xJd6e");
// The umlauts take two bytes in UTF-8 and the symbol is a surrogate pair in a QString, so a key
// derived from any other encoding would differ.
const QString kUnicodePwd = QString::fromUtf8("pässwörd 🔑");

} // namespace

// The empty passphrase is a valid case: its key is the hash of the salt alone. The digests hold
// only while the salt setting has its default.
TEST(Crypti, DerivesKeyAsSha256OfKeyStringThenSalt) {
    const struct {
        QString passphrase;
        const char* hex;
    } cases[] = {
        {QString(), "8eb1588bab90d28c482597fb9cf36c59c9c3b1eecb69c94d9f56bd8307bfab38"},
        {kPwd, "b4b82af1c05d8c2af83531a5add8c28a094ab912215800f53b6bf9c9dd22034a"},
        {kUnicodePwd, "7e2c29d4094a7f57fddec01df23d3ea4f33b52f999b27654dd599089f2f09140"},
    };
    for (const auto& c : cases) {
        const auto key = Crypti::makeKey(c.passphrase);
        ASSERT_TRUE(key) << c.passphrase.toStdString();
        EXPECT_EQ(key->toHex(), QByteArray(c.hex)) << c.passphrase.toStdString();
    }
    // A lone surrogate has no UTF-8 form.
    EXPECT_FALSE(Crypti::makeKey(QString(QChar(0xD800))));
    EXPECT_EQ(Crypti::sha256("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Crypti::sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The first text decodes to 33 bytes, 12 + 5 + 16, so its plaintext is just "hello" with no frame
// and must come back whole. The empty plaintext is the smallest box, 28 bytes.
TEST(Crypti, OpensTextsSealedByAnotherImplementation) {
    // Sealed with fixed nonces by a separate AES-GCM library.
    const struct {
        QString passphrase;
        const char* sealed;
        QString text;
    } cases[] = {
        {kPwd, "AAECAwQFBgcICQoLXqXOrKhzVoJVumb8iU4OPFFGAaEE", "hello"}, // unframed
        {kPwd,
         "AQIDBAUGBwgJCgsMiEAlUtnZneGCL9P6n3vkB+H5SXgig/"
         "xuO2P4wjF7w0dv67hvuAohmfQIWrFMqmHYP1N84e+LLLjxwwgzQtX6b5to"
         "YKYBHekNaSKSSZqVkRAizpY4C/B78+kxXg==",
         R"({"allowDeeplinks":"true"})"},
        {kUnicodePwd,
         "////////////////NNgF58GQfTSmv41/v1tO5We/"
         "WRiv5C1u7FQjGFHrvAilSC8qmFcMZ9NjtUiUNTW7QiAxzeZFmFSsxj0LhccHTL5A"
         "wnag8yzIZjobvnFCv6Fu+5Jp",
         QString::fromUtf8("Grüße, 世界")},
        {"secret", "AAAAAAAAAAAAAAAA25cnsR/ka8m0p2KXoC4kkg==", ""}, // empty plaintext
        // A text holding the separator opens to the part before it.
        {"secret",
         "BwcHBwcHBwcHBwcHgjbM1kX3x7SyTFjhfmYARtyL1PPnj/8OdSTIZ8Q6azF2pActtiRzsKRx1d02f07PSn+0/"
         "D1PL64jCVzBocec3Und"
         "kiDdwsbqJM6dzGQFQi3mor9j90ieJtg=",
         "one"},
    };
    for (const auto& c : cases) {
        const auto text = Crypti::decrypt(QString::fromLatin1(c.sealed), c.passphrase);
        // Tells a failed opening from an empty text, which is a valid result here.
        ASSERT_TRUE(text) << c.sealed;
        EXPECT_EQ(*text, c.text);
    }
}

TEST(Crypti, SealedTextOpensWithIndependentAesGcmAndKeepsItsFraming) {
    // The dot has to match line breaks too, as one of the texts holds one. Both ends are anchored,
    // so nothing but the two fillers may surround the separators.
    const QRegularExpression framed(QStringLiteral("^[0-9a-z]{5,19}") + QRegularExpression::escape(kSep) +
                                        "(.*)" + QRegularExpression::escape(kSep) + "[0-9a-z]{5,19}$",
                                    QRegularExpression::DotMatchesEverythingOption);
    const QString texts[] = {QString(), "hello", QString::fromUtf8("Grüße, 世界 🎉"), QString(500, 'x'),
                             "line\nbreak\ttab"};
    for (const QString& text : texts) {
        const auto sealed = Crypti::encrypt(text, kPwd);
        ASSERT_TRUE(sealed);
        EXPECT_FALSE(sealed->contains('\n'));
        const QByteArray combined = QByteArray::fromBase64(sealed->toLatin1());
        // fromBase64 skips characters it does not know by default; encoding again and comparing
        // shows that there were none.
        EXPECT_EQ(combined.toBase64(), sealed->toLatin1()) << "standard Base64 with padding";
        // The size is counted in UTF-8 bytes, not characters. Two separators of 19 bytes make 38,
        // and two fillers of 5 to 19 characters add 10 to 38, so an empty text gives a box of 76
        // to 104 bytes.
        const int n = int(text.toUtf8().size());
        EXPECT_GE(combined.size(), 12 + n + 38 + 10 + 16);
        EXPECT_LE(combined.size(), 12 + n + 38 + 38 + 16);

        const auto plain = rawOpen(combined, rawKey(kPwd));
        ASSERT_TRUE(plain);
        const auto match = framed.match(QString::fromUtf8(*plain));
        ASSERT_TRUE(match.hasMatch()) << plain->toStdString();
        EXPECT_EQ(match.captured(1), text);
        EXPECT_EQ(Crypti::decrypt(*sealed, kPwd), text);
    }
}

TEST(Crypti, OpensWhatIndependentAesGcmSealed) {
    const QByteArray key = rawKey(kUnicodePwd);
    const QString text = QString::fromUtf8("s3 secret / ключ");
    // The closing filler has two characters, fewer than encrypt writes, and the text still opens:
    // decrypt goes by the separators, not by the filler lengths.
    EXPECT_EQ(Crypti::decrypt(QString::fromLatin1(rawSeal("ab12c" + kSep + text.toUtf8() + kSep + "zz", key)),
                              kUnicodePwd),
              text);
    EXPECT_EQ(Crypti::decrypt(QString::fromLatin1(rawSeal("plain, no frame", key)), kUnicodePwd),
              "plain, no frame");
    // Raw bytes: the box without framing.
    const QByteArray data("\x00\x01\xff record \x80", 13);
    // The data starts with a zero byte and holds bytes that are not valid UTF-8, so it survives
    // only if decryptData never turns it into text.
    EXPECT_EQ(Crypti::decryptData(QString::fromLatin1(rawSeal(data, key)), kUnicodePwd), data);
    const auto sealed = Crypti::encryptData(data, kUnicodePwd);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(rawOpen(QByteArray::fromBase64(sealed->toLatin1()), key), data);
}

TEST(Crypti, SealsWithFreshNonceAndFillers) {
    const auto a = Crypti::encrypt("same", kPwd);
    const auto b = Crypti::encrypt("same", kPwd);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Random fillers alone would make the sealed texts differ, so the nonces are compared on their
    // own. Repeating a nonce under one key breaks GCM's secrecy and its authentication.
    EXPECT_NE(QByteArray::fromBase64(a->toLatin1()).left(12), QByteArray::fromBase64(b->toLatin1()).left(12));
    // Separator inside the text: what opens is the part before it.
    EXPECT_EQ(Crypti::decrypt(*Crypti::encrypt("left" + kSep + "right", kPwd), kPwd), "left");
}

TEST(Crypti, TamperedShortAndMalformedInputsOpenToNothing) {
    const QString sealed = *Crypti::encrypt("top secret", kPwd);
    const QByteArray box = QByteArray::fromBase64(sealed.toLatin1());
    EXPECT_FALSE(Crypti::decrypt(sealed, "another key string"));
    // Flips the lowest bit of each byte in turn, which covers nonce, ciphertext and tag; a change
    // in any of the three must fail the tag check.
    for (int i = 0; i < box.size(); ++i) {
        QByteArray changed = box;
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_FALSE(Crypti::decrypt(QString::fromLatin1(changed.toBase64()), kPwd)) << "byte " << i;
    }
    // The 27-byte box fails on its size, the 28-byte one only at the tag. The line break and the
    // blank go in after 20 characters, a whole number of Base64 groups, so a decoder that skips
    // them would recover the intact box: decrypt has to decode strictly.
    const QString bad[] = {
        QString(),
        QString::fromLatin1(box.left(27).toBase64()), // shorter than nonce + tag
        QString::fromLatin1(box.left(28).toBase64()), // an empty ciphertext with a wrong tag
        QString::fromLatin1(box.chopped(1).toBase64()),
        QString::fromLatin1((box + "x").toBase64()),
        sealed.left(20) + "\n" + sealed.mid(20), // line break
        sealed.left(20) + " " + sealed.mid(20),  // blank
        sealed.chopped(1),                       // not whole Base64 quanta
        "!!!!not base64!!!!",
        QString::fromUtf8("ÄÖÜ=") + sealed,
    };
    for (const QString& input : bad)
        EXPECT_FALSE(Crypti::decrypt(input, kPwd)) << input.toStdString();
    // The URL-safe alphabet is not the standard one.
    QString withSymbols = sealed;
    // Seals again until the Base64 holds a plus or a slash. Without one the replacement below
    // would change nothing and the text would still open.
    while (!withSymbols.contains('+') && !withSymbols.contains('/'))
        withSymbols = *Crypti::encrypt("x", kPwd);
    ASSERT_TRUE(Crypti::decrypt(withSymbols, kPwd));
    EXPECT_FALSE(Crypti::decrypt(QString(withSymbols).replace('+', '-').replace('/', '_'), kPwd));

    // sealedBox only splits by position and checks no tag, so 28 arbitrary bytes are enough: 12
    // for the nonce, none for the ciphertext, 16 for the tag.
    EXPECT_FALSE(Crypti::sealedBox(QByteArray(27, 'a')));
    const auto split = Crypti::sealedBox(QByteArray(28, 'a'));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->nonce.size(), 12);
    EXPECT_TRUE(split->ciphertext.isEmpty());
    EXPECT_EQ(split->tag.size(), 16);
}

TEST(Crypti, SaltComesFromTheSettingWithTheBuiltInDefault) {
    EXPECT_EQ(Crypti::salt(), kBuiltInSalt);
    const QString sealed = *Crypti::encrypt("under the default salt", kPwd);
    // setString takes the value first and the key second. The new salt must count from the next
    // call on, so makeKey may not keep an earlier key or salt.
    Settings::shared().setString("another-salt-1234", "cryptoSalt");
    EXPECT_EQ(Crypti::makeKey(kPwd), rawKey(kPwd, "another-salt-1234"));
    EXPECT_FALSE(Crypti::decrypt(sealed, kPwd));
    // Restores the default for later tests in the same process, whose fixed digests and sealed
    // texts depend on it. It also shows that the old text opens again once the salt matches.
    Settings::shared().setString(kBuiltInSalt, "cryptoSalt");
    EXPECT_EQ(Crypti::decrypt(sealed, kPwd), "under the default salt");
}

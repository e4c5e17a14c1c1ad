// Ed25519 checks of detached signatures against keys and signatures made by the OpenSSL tool.
#include "core/SignatureCheck.h"
#include "support/Ed25519Signer.h"

#include <gtest/gtest.h>

namespace {

// Expects a text of at least two lines and drops the first and the last, which in a PEM file are
// the BEGIN and END markers. Without trimmed(), the newline at the end would add an empty last
// entry, and the END marker would stay in the result.
QString pemBody(const QString& pem) {
    QStringList lines = pem.trimmed().split('\n');
    lines.removeFirst();
    lines.removeLast();
    return lines.join(QString());
}

} // namespace

TEST(SignatureCheck, AcceptsOnlyTheSignatureOfTheseBytesUnderThisKey) {
    // Two signers give a key that is well formed but does not belong to the signature.
    const Ed25519Signer signer, other;
    const QByteArray package = QByteArray("package bytes ").repeated(1000);
    const QByteArray signature = signer.sign(package);
    ASSERT_EQ(signature.size(), 64);
    const QString pem = signer.publicKeyPem();
    const auto raw = SignatureCheck::ed25519PublicKey(pem);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 32);

    QByteArray flipped = package;
    // XOR with 1 changes exactly one bit whatever the byte holds, while writing a fixed value
    // could leave it as it was. The package has 14 × 1000 = 14000 bytes, so index 500 lies inside
    // it.
    flipped[500] = char(flipped[500] ^ 1);
    QByteArray badSignature = signature;
    badSignature[10] = char(badSignature[10] ^ 0x40);

    struct Case {
        const char* what;
        QByteArray message;
        QByteArray signature;
        QString key;
        bool accepted;
    };
    const Case cases[] = {
        {"PEM key", package, signature, pem, true},
        {"Base64 body of the PEM key", package, signature, pemBody(pem), true},
        {"raw key in Base64", package, signature, QString::fromLatin1(raw->toBase64()), true},
        {"signature in Base64", package, signature.toBase64() + "\n", pem, true},
        {"one bit of the package changed", flipped, signature, pem, false},
        {"one bit of the signature changed", package, badSignature, pem, false},
        {"signature cut short", package, signature.left(63), pem, false},
        {"another key", package, signature, other.publicKeyPem(), false},
        {"no key", package, signature, QString(), false},
        {"key text with foreign characters", package, signature, pemBody(pem) + "!", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignatureCheck::verifyEd25519(c.message, c.signature, c.key), c.accepted) << c.what;
}

TEST(SignatureCheck, ReadsNoKeyOfAnotherKind) {
    Ed25519Signer signer;
    // A P-256 public key has the same PEM framing as an Ed25519 one, so it can be turned down only
    // by looking at the algorithm or the key's length.
    signer.run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.pem"});
    signer.run({"pkey", "-in", "ec.pem", "-pubout", "-out", "ec-pub.pem"});
    EXPECT_FALSE(SignatureCheck::ed25519PublicKey(QString::fromLatin1(signer.read("ec-pub.pem"))));
    // The private key of the right kind is not a public key either.
    EXPECT_FALSE(SignatureCheck::ed25519PublicKey(QString::fromLatin1(signer.read("key.pem"))));
    // Twelve Base64 characters decode to 9 bytes, not the 32 of a raw key: readable Base64 alone
    // is not enough.
    EXPECT_FALSE(SignatureCheck::ed25519PublicKey(QStringLiteral("bm90IGEga2V5")));
}

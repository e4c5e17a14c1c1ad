#pragma once
// The C library's cipher, digest and signature calls, reached through libcrypto loaded on the first call
// that needs one: the idle program never maps it (linked, it kept 3 MiB resident in the tray from start).
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#define GLIMRA_LIBCRYPTO_FUNCTIONS(X)                                                                        \
    X(RAND_bytes)                                                                                            \
    X(EVP_Digest)                                                                                            \
    X(EVP_sha256)                                                                                            \
    X(EVP_aes_256_gcm)                                                                                       \
    X(EVP_CIPHER_CTX_new)                                                                                    \
    X(EVP_CIPHER_CTX_free)                                                                                   \
    X(EVP_CIPHER_CTX_ctrl)                                                                                   \
    X(EVP_EncryptInit_ex)                                                                                    \
    X(EVP_EncryptUpdate)                                                                                     \
    X(EVP_EncryptFinal_ex)                                                                                   \
    X(EVP_DecryptInit_ex)                                                                                    \
    X(EVP_DecryptUpdate)                                                                                     \
    X(EVP_DecryptFinal_ex)                                                                                   \
    X(d2i_PUBKEY)                                                                                            \
    X(EVP_PKEY_free)                                                                                         \
    X(EVP_PKEY_get_base_id)                                                                                  \
    X(EVP_PKEY_get_raw_public_key)                                                                           \
    X(EVP_PKEY_new_raw_public_key)                                                                           \
    X(EVP_MD_CTX_new)                                                                                        \
    X(EVP_MD_CTX_free)                                                                                       \
    X(EVP_DigestVerifyInit)                                                                                  \
    X(EVP_DigestVerify)

struct LibCrypto {
#define GLIMRA_LIBCRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    GLIMRA_LIBCRYPTO_FUNCTIONS(GLIMRA_LIBCRYPTO_MEMBER)
#undef GLIMRA_LIBCRYPTO_MEMBER

    // Any thread. Null when the library or one of its functions cannot be loaded (reported once); then
    // every call that needs it fails as a refused operation does.
    static const LibCrypto* get();
};

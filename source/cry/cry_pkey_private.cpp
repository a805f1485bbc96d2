#include "cry/cry_pkey_private.h"
#include "cry/cry_openssl.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "cry/cry_der_support.hpp"
#include "pb/pb_mem.h"

struct CRY_PKEY_PRIVATE {
    PB___OBJ_HEADER header;
    EVP_PKEY *pkey;
};

static void cry___PkeyPrivateFree(PB_OBJ *obj)
{
    EVP_PKEY_free(((CRY_PKEY_PRIVATE *)obj)->pkey);
}

// Unencrypted PKCS #8 DER; the caller clears and frees it with OPENSSL_clear_free.
static int cry___PkeyPrivateDer(EVP_PKEY *pkey, unsigned char **der)
{
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(pkey);
    if (!info) {
        cry::clearErrors();
        return -1;
    }
    *der = NULL;
    int length = i2d_PKCS8_PRIV_KEY_INFO(info, der);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0)
        cry::clearErrors();
    return length;
}

static PB_INT cry___PkeyPrivateCompareFunc(PB_OBJ *a, PB_OBJ *b)
{
    EVP_PKEY *x = ((CRY_PKEY_PRIVATE *)a)->pkey;
    EVP_PKEY *y = ((CRY_PKEY_PRIVATE *)b)->pkey;
    if (x == y)
        return 0;
    unsigned char *dx = NULL, *dy = NULL;
    int lx = cry___PkeyPrivateDer(x, &dx);
    int ly = cry___PkeyPrivateDer(y, &dy);
    PB_INT c = cry::compareBytes(dx, lx > 0 ? lx : 0, dy, ly > 0 ? ly : 0);
    if (lx > 0)
        OPENSSL_clear_free(dx, (size_t)lx);
    if (ly > 0)
        OPENSSL_clear_free(dy, (size_t)ly);
    return c;
}

static PB_STRING *cry___PkeyPrivateToStringFunc(PB_OBJ *obj)
{
    CRY_PKEY_PRIVATE *key = (CRY_PKEY_PRIVATE *)obj;
    return pbStringCreateFormatCstr("<private key %~s, %i bits>", -1, cryPkeyPrivateType(key),
                                    cryPkeyPrivateBits(key));
}

PB_SORT_DEFINE(cry___sort_CRY_PKEY_PRIVATE, NULL, "CRY_PKEY_PRIVATE", cry___PkeyPrivateFree,
               cry___PkeyPrivateCompareFunc, cry___PkeyPrivateToStringFunc);
PB_TYPE_DEFINE(cryPkeyPrivate, CRY_PKEY_PRIVATE, cry___sort_CRY_PKEY_PRIVATE)

CRY_PKEY_PRIVATE *cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse(EVP_PKEY *pkey)
{
    if (!pkey)
        return NULL;
    CRY_PKEY_PRIVATE *key = (CRY_PKEY_PRIVATE *)pb___ObjCreate(sizeof(CRY_PKEY_PRIVATE), &cry___sort_CRY_PKEY_PRIVATE);
    key->pkey = pkey;
    return key;
}

EVP_PKEY *cry___PkeyPrivatePeekOpensslEvpPkey(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    return key->pkey;
}

static CRY_PKEY_PRIVATE *cry___PkeyPrivateTryFromDerBytes(const uint8_t *bytes, PB_INT length)
{
    EVP_PKEY *pkey = cry::tryDecodeWhole(
        bytes, length, [](const unsigned char **p, long n) { return d2i_AutoPrivateKey(NULL, p, n); }, EVP_PKEY_free);
    return cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse(pkey);
}

CRY_PKEY_PRIVATE *cryPkeyPrivateTryCreateFromPem(CRY_PEM *pem)
{
    PB_ASSERT(pem);
    if (!cryPemLabelEqualsCstr(pem, "PRIVATE KEY") && !cryPemLabelEqualsCstr(pem, "RSA PRIVATE KEY") &&
        !cryPemLabelEqualsCstr(pem, "EC PRIVATE KEY"))
        return NULL;
    pb::Ref<PB_BUFFER> data(cryPemData(pem));
    return cry___PkeyPrivateTryFromDerBytes(pbBufferBacking(data.get()), pbBufferLength(data.get()));
}

CRY_PEM *cryPkeyPrivateEncodeToPem(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    unsigned char *der = NULL;
    int length = cry___PkeyPrivateDer(key->pkey, &der);
    PB_ASSERT_MSG(length > 0, "private key has no PKCS #8 form");
    pb::Ref<PB_BUFFER> data(pbBufferCreateFromBytesCopy(der, length));
    OPENSSL_clear_free(der, (size_t)length);
    return cryPemCreateCstr("PRIVATE KEY", -1, data.get());
}

CRY_PKEY_PUBLIC *cryPkeyPrivatePublicKey(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    // Round trip through SubjectPublicKeyInfo so the public object holds no private parts.
    pb::Ref<PB_BUFFER> buffer(cry::tryEncodeDer(key->pkey, i2d_PUBKEY));
    PB_ASSERT_MSG(buffer, "private key has no public key");
    CRY_PKEY_PUBLIC *pub = cryPkeyPublicTryCreateFromDer(buffer.get());
    PB_ASSERT(pub);
    return pub;
}

PB_STRING *cryPkeyPrivateType(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    const char *name = EVP_PKEY_get0_type_name(key->pkey);
    return pbStringCreateFromCstr(name ? name : "UNKNOWN", -1);
}

PB_INT cryPkeyPrivateBits(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    return EVP_PKEY_get_bits(key->pkey);
}

// ---- the store passphrase ----

static std::mutex cry___passphraseLock;
static bool cry___passphraseSet = false;
static std::string cry___passphrase;

void cryPkeyPrivateSetStorePassphrase(PB_STRING *passphrase)
{
    std::lock_guard<std::mutex> guard(cry___passphraseLock);
    OPENSSL_cleanse(cry___passphrase.data(), cry___passphrase.size());
    cry___passphrase.clear();
    cry___passphraseSet = passphrase != NULL;
    if (passphrase) {
        PB_INT length = 0;
        char *text = pbStringConvertToCstr(passphrase, &length);
        cry___passphrase.assign(text, (size_t)length);
        OPENSSL_cleanse(text, (size_t)length);
        pbMemFree(text);
    }
}

// The passphrase in force; empty when none is configured.
static std::string cry___CurrentPassphrase()
{
    std::lock_guard<std::mutex> guard(cry___passphraseLock);
    if (cry___passphraseSet)
        return cry___passphrase;
    const char *env = getenv(CRY_PKEY_PRIVATE_PASSPHRASE_ENV);
    return env ? std::string(env) : std::string();
}

static void cry___Wipe(std::string &s)
{
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

PB_STORE *cryPkeyPrivateStore(CRY_PKEY_PRIVATE *key)
{
    PB_ASSERT(key);
    PB_STORE *store = pbStoreCreate();
    pb::Ref<PB_STRING> type(cryPkeyPrivateType(key));
    pbStoreSetValueCstr(&store, "type", -1, type.get());

    std::string passphrase = cry___CurrentPassphrase();
    if (!passphrase.empty()) {
        // PBES2: AES-256-CBC under a key from PBKDF2 (HMAC-SHA-256) over the passphrase and a random salt.
        PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(key->pkey);
        PB_ASSERT_MSG(info, "private key has no PKCS #8 form");
        X509_SIG *sig = PKCS8_encrypt(-1, EVP_aes_256_cbc(), passphrase.data(), (int)passphrase.size(), NULL, 0,
                                      CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS, info);
        PKCS8_PRIV_KEY_INFO_free(info);
        cry___Wipe(passphrase);
        PB_ASSERT_MSG(sig, "PKCS #8 encryption failed");
        unsigned char *der = NULL;
        int length = i2d_X509_SIG(sig, &der);
        X509_SIG_free(sig);
        PB_ASSERT_MSG(length > 0, "PKCS #8 encoding failed");
        pb::Ref<PB_STRING> text(cry::base64Encode(der, length));
        OPENSSL_free(der);
        pbStoreSetValueCstr(&store, "encryptedPkcs8", -1, text.get());
        return store;
    }

    unsigned char *der = NULL;
    int length = cry___PkeyPrivateDer(key->pkey, &der);
    PB_ASSERT_MSG(length > 0, "private key has no PKCS #8 form");
    pb::Ref<PB_STRING> text(cry::base64Encode(der, length));
    OPENSSL_clear_free(der, (size_t)length);
    pbStoreSetValueCstr(&store, "pkcs8", -1, text.get());
    return store;
}

// Whether sig is encrypted the way cryPkeyPrivateStore writes it, with an iteration count that
// stays within the bound. Read from the parameters alone, before any key derivation.
static bool cry___PkeyPrivateSchemeOk(const X509_SIG *sig)
{
    const X509_ALGOR *alg = NULL;
    X509_SIG_get0(sig, &alg, NULL);
    if (!alg || OBJ_obj2nid(alg->algorithm) != NID_pbes2)
        return false;
    PBE2PARAM *pbe2 = (PBE2PARAM *)ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter);
    if (!pbe2)
        return false;
    bool ok = false;
    if (pbe2->keyfunc && pbe2->encryption && OBJ_obj2nid(pbe2->keyfunc->algorithm) == NID_id_pbkdf2 &&
        OBJ_obj2nid(pbe2->encryption->algorithm) == NID_aes_256_cbc) {
        PBKDF2PARAM *kdf =
            (PBKDF2PARAM *)ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter);
        if (kdf) {
            int64_t iterations = 0, keyLength = 0;
            // An absent PRF means HMAC-SHA-1, which is not what is written.
            ok = kdf->salt && kdf->salt->type == V_ASN1_OCTET_STRING && kdf->iter &&
                 ASN1_INTEGER_get_int64(&iterations, kdf->iter) == 1 && iterations >= 1 &&
                 iterations <= CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS_MAX &&
                 (!kdf->keylength || (ASN1_INTEGER_get_int64(&keyLength, kdf->keylength) == 1 && keyLength == 32)) &&
                 kdf->prf && OBJ_obj2nid(kdf->prf->algorithm) == NID_hmacWithSHA256;
            PBKDF2PARAM_free(kdf);
        }
    }
    PBE2PARAM_free(pbe2);
    return ok;
}

// The key of an encrypted PKCS #8 structure under passphrase; null when it is not one, is encrypted
// in a way this library does not write, or the passphrase does not fit.
static CRY_PKEY_PRIVATE *cry___PkeyPrivateTryDecrypt(PB_BUFFER *der, const std::string &passphrase)
{
    X509_SIG *sig = cry::tryDecodeWhole(
        pbBufferBacking(der), pbBufferLength(der),
        [](const unsigned char **p, long n) { return d2i_X509_SIG(NULL, p, n); }, X509_SIG_free);
    if (!sig)
        return NULL;
    EVP_PKEY *pkey = NULL;
    if (cry___PkeyPrivateSchemeOk(sig) && passphrase.size() <= INT32_MAX) {
        PKCS8_PRIV_KEY_INFO *info = PKCS8_decrypt(sig, passphrase.data(), (int)passphrase.size());
        if (info) {
            pkey = EVP_PKCS82PKEY(info);
            PKCS8_PRIV_KEY_INFO_free(info);
        }
    }
    X509_SIG_free(sig);
    cry::clearErrors();
    return cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse(pkey);
}

CRY_PKEY_PRIVATE *cryPkeyPrivateTryRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    pb::Ref<PB_STRING> encrypted(pbStoreValueCstr(store, "encryptedPkcs8", -1));
    if (encrypted) {
        pb::Ref<PB_BUFFER> der(cry::base64TryDecode(encrypted.get()));
        if (!der || pbBufferLength(der.get()) == 0)
            return NULL;
        std::string passphrase = cry___CurrentPassphrase();
        if (passphrase.empty())
            return NULL;
        CRY_PKEY_PRIVATE *key = cry___PkeyPrivateTryDecrypt(der.get(), passphrase);
        cry___Wipe(passphrase);
        return key;
    }
    pb::Ref<PB_STRING> plain(pbStoreValueCstr(store, "pkcs8", -1));
    if (!plain)
        return NULL;
    pb::Ref<PB_BUFFER> der(cry::base64TryDecode(plain.get()));
    if (!der)
        return NULL;
    return cry___PkeyPrivateTryFromDerBytes(pbBufferBacking(der.get()), pbBufferLength(der.get()));
}

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cry/cry_openssl.h"
#include "cry/cry_rsa.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace {

using pb::Ref;

std::string fixture(const char *name)
{
    std::ifstream in(std::string(BRIVANTEQ_SOURCE_DIR) + "/tests/cert/fixtures/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

PB_BUFFER *bufferOf(const std::string &s)
{
    return pbBufferCreateFromBytesCopy(s.data(), (PB_INT)s.size());
}

std::string text(PB_STRING *s)
{
    PB_INT length = 0;
    char *c = pbStringConvertToCstr(s, &length);
    std::string out(c, (size_t)length);
    pbMemFree(c);
    return out;
}

CRY_PKEY_PRIVATE *fixtureKey()
{
    Ref<PB_BUFFER> buffer(bufferOf(fixture("leaf.key")));
    Ref<CRY_PEM> pem(cryPemTryDecode(buffer.get()));
    return pem ? cryPkeyPrivateTryCreateFromPem(pem.get()) : NULL;
}

// Runs with a store passphrase set and puts the previous setting back afterwards.
struct Passphrase {
    explicit Passphrase(const char *value)
    {
        Ref<PB_STRING> s(pbStringCreateFromCstr(value, -1));
        cryPkeyPrivateSetStorePassphrase(s.get());
    }
    ~Passphrase() { cryPkeyPrivateSetStorePassphrase(NULL); }
};

TEST(CryPem, DecodesTheFirstBlockAfterOtherText)
{
    std::string pemText = "some words first\n" + fixture("leaf.pem") + fixture("ca.pem");
    Ref<PB_BUFFER> buffer(bufferOf(pemText));
    Ref<CRY_PEM> pem(cryPemTryDecode(buffer.get()));
    ASSERT_TRUE(pem);
    EXPECT_TRUE(cryPemLabelEqualsCstr(pem.get(), "CERTIFICATE"));
    // Encoding gives the block back; decoding that gives the same label and data.
    Ref<PB_BUFFER> encoded(cryPemEncode(pem.get()));
    Ref<CRY_PEM> again(cryPemTryDecode(encoded.get()));
    ASSERT_TRUE(again);
    EXPECT_TRUE(cryPemEquals(pem.get(), again.get()));
    std::string encodedText((const char *)pbBufferBacking(encoded.get()), (size_t)pbBufferLength(encoded.get()));
    EXPECT_EQ(encodedText, fixture("leaf.pem"));
}

TEST(CryPem, RejectsTextWithoutABlock)
{
    for (const char *bad : { "", "hello", "-----BEGIN CERTIFICATE-----\nAAAA\n", "-----BEGIN X-----\n!!!!\n-----END X-----\n" }) {
        Ref<PB_BUFFER> buffer(bufferOf(bad));
        EXPECT_FALSE(Ref<CRY_PEM>(cryPemTryDecode(buffer.get()))) << bad;
    }
}

TEST(CryX509Certificate, ReadsOnlyWholeCertificatesUnderACertificateLabel)
{
    Ref<PB_BUFFER> der(bufferOf(fixture("leaf.der")));
    Ref<CRY_PEM> good(cryPemCreateCstr("CERTIFICATE", -1, der.get()));
    Ref<CRY_X509_CERTIFICATE> cert(cryX509CertificateTryCreateFromPem(good.get()));
    ASSERT_TRUE(cert);
    Ref<PB_BUFFER> back(cryX509CertificateEncodeToDer(cert.get()));
    EXPECT_TRUE(pbBufferEquals(back.get(), der.get()));

    Ref<CRY_PEM> wrongLabel(cryPemCreateCstr("PUBLIC KEY", -1, der.get()));
    EXPECT_FALSE(Ref<CRY_X509_CERTIFICATE>(cryX509CertificateTryCreateFromPem(wrongLabel.get())));

    Ref<PB_BUFFER> trailing(pbBufferCreateFrom(der.get()));
    pbBufferAppendByte(&trailing, 0);
    Ref<CRY_PEM> withTrailing(cryPemCreateCstr("CERTIFICATE", -1, trailing.get()));
    EXPECT_FALSE(Ref<CRY_X509_CERTIFICATE>(cryX509CertificateTryCreateFromPem(withTrailing.get())));

    Ref<PB_BUFFER> truncated(pbBufferCreateFromInner(der.get(), 0, pbBufferLength(der.get()) - 1));
    Ref<CRY_PEM> cut(cryPemCreateCstr("CERTIFICATE", -1, truncated.get()));
    EXPECT_FALSE(Ref<CRY_X509_CERTIFICATE>(cryX509CertificateTryCreateFromPem(cut.get())));
}

TEST(CryX509Csr, ReadsARequest)
{
    Ref<PB_BUFFER> buffer(bufferOf(fixture("request.csr")));
    Ref<CRY_PEM> pem(cryPemTryDecode(buffer.get()));
    ASSERT_TRUE(pem);
    Ref<CRY_X509_CSR> csr(cryX509CsrTryCreateFromPem(pem.get()));
    ASSERT_TRUE(csr);
    EXPECT_TRUE(cry___X509CsrPeekOpensslX509Req(csr.get()));
    Ref<CRY_PEM> back(cryX509CsrEncodeToPem(csr.get()));
    EXPECT_TRUE(cryPemEquals(back.get(), pem.get()));
}

TEST(CryPkey, PublicKeyStoreRestoresToAnEqualKey)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Ref<CRY_PKEY_PUBLIC> pub(cryPkeyPrivatePublicKey(key.get()));
    EXPECT_EQ(text(Ref<PB_STRING>(cryPkeyPublicType(pub.get())).get()), "RSA");
    EXPECT_EQ(cryPkeyPublicBits(pub.get()), 2048);
    Ref<PB_STORE> store(cryPkeyPublicStore(pub.get()));
    Ref<CRY_PKEY_PUBLIC> restored(cryPkeyPublicTryRestore(store.get()));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(cryPkeyPublicEquals(pub.get(), restored.get()));
    EXPECT_EQ(EVP_PKEY_eq(cry___PkeyPublicPeekOpensslEvpPkey(pub.get()), cry___PkeyPublicPeekOpensslEvpPkey(restored.get())), 1);

    // Through PEM as well.
    Ref<CRY_PEM> pem(cryPkeyPublicEncodeToPem(pub.get()));
    Ref<CRY_PKEY_PUBLIC> fromPem(cryPkeyPublicTryCreateFromPem(pem.get()));
    ASSERT_TRUE(fromPem);
    EXPECT_TRUE(cryPkeyPublicEquals(pub.get(), fromPem.get()));
}

TEST(CryPkey, BrokenKeyStoresDoNotRestore)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Ref<CRY_PKEY_PUBLIC> pub(cryPkeyPrivatePublicKey(key.get()));
    Ref<PB_STORE> good(cryPkeyPublicStore(pub.get()));
    std::string der = text(Ref<PB_STRING>(pbStoreValueCstr(good.get(), "der", -1)).get());
    const std::string values[] = {
        "", "not base64!", der.substr(0, der.size() - 4), der + "AAAA", der.substr(1), "AAAA",
    };
    for (const auto &v : values) {
        Ref<PB_STORE> store(pbStoreCreate());
        pbStoreSetValueCstrCstr(&store, "der", -1, v.c_str(), -1);
        EXPECT_FALSE(Ref<CRY_PKEY_PUBLIC>(cryPkeyPublicTryRestore(store.get()))) << v;
        Ref<PB_STORE> privateStore(pbStoreCreate());
        pbStoreSetValueCstrCstr(&privateStore, "pkcs8", -1, v.c_str(), -1);
        EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(privateStore.get()))) << v;
    }
    Ref<PB_STORE> empty(pbStoreCreate());
    EXPECT_FALSE(Ref<CRY_PKEY_PUBLIC>(cryPkeyPublicTryRestore(empty.get())));
    EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(empty.get())));
}

TEST(CryPkey, PrivateKeyStoreIsPlainWithoutAPassphrase)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Passphrase none("");
    Ref<PB_STORE> store(cryPkeyPrivateStore(key.get()));
    EXPECT_TRUE(pbStoreHasCstr(store.get(), "pkcs8", -1));
    EXPECT_FALSE(pbStoreHasCstr(store.get(), "encryptedPkcs8", -1));
    Ref<CRY_PKEY_PRIVATE> restored(cryPkeyPrivateTryRestore(store.get()));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(cryPkeyPrivateEquals(key.get(), restored.get()));
}

TEST(CryPkey, PrivateKeyStoreIsEncryptedWithAPassphrase)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Ref<PB_STORE> plain;
    {
        Passphrase none("");
        plain.reset(cryPkeyPrivateStore(key.get()));
    }
    Ref<PB_STORE> store;
    {
        Passphrase secret("correct horse");
        store.reset(cryPkeyPrivateStore(key.get()));
        EXPECT_FALSE(pbStoreHasCstr(store.get(), "pkcs8", -1));
        std::string encrypted = text(Ref<PB_STRING>(pbStoreValueCstr(store.get(), "encryptedPkcs8", -1)).get());
        std::string clear = text(Ref<PB_STRING>(pbStoreValueCstr(plain.get(), "pkcs8", -1)).get());
        ASSERT_FALSE(encrypted.empty());
        // No stretch of the clear key shows through.
        EXPECT_EQ(encrypted.find(clear.substr(clear.size() / 2, 64)), std::string::npos);
        Ref<CRY_PKEY_PRIVATE> restored(cryPkeyPrivateTryRestore(store.get()));
        ASSERT_TRUE(restored);
        EXPECT_TRUE(cryPkeyPrivateEquals(key.get(), restored.get()));
        // An older unencrypted store still restores.
        EXPECT_TRUE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(plain.get())));
    }
    {
        Passphrase wrong("wrong horse");
        EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get())));
    }
    {
        Passphrase none("");
        EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get())));
    }
}

TEST(CryPkey, PassphraseComesFromTheEnvironmentWhenNoneIsSet)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    cryPkeyPrivateSetStorePassphrase(NULL);
    setenv(CRY_PKEY_PRIVATE_PASSPHRASE_ENV, "from the environment", 1);
    Ref<PB_STORE> store(cryPkeyPrivateStore(key.get()));
    EXPECT_TRUE(pbStoreHasCstr(store.get(), "encryptedPkcs8", -1));
    EXPECT_TRUE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get())));
    unsetenv(CRY_PKEY_PRIVATE_PASSPHRASE_ENV);
    EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get())));
}

// ---- encrypted stores made by other writers ----

std::string bytesOf(PB_BUFFER *b) { return std::string((const char *)pbBufferBacking(b), (size_t)pbBufferLength(b)); }

// An "encryptedPkcs8" store around the DER of sig (which is freed).
PB_STORE *encryptedStoreOf(X509_SIG *sig)
{
    unsigned char *der = NULL;
    int length = i2d_X509_SIG(sig, &der);
    X509_SIG_free(sig);
    if (length <= 0)
        return NULL;
    Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(der, length));
    OPENSSL_free(der);
    // Base64 without line breaks, as the store holds it.
    std::string raw = bytesOf(buffer.get());
    std::string b64(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock((unsigned char *)b64.data(), (const unsigned char *)raw.data(), (int)raw.size());
    b64.resize((size_t)n);
    PB_STORE *store = pbStoreCreate();
    pbStoreSetValueCstrCstr(&store, "encryptedPkcs8", -1, b64.c_str(), -1);
    return store;
}

// The key encrypted under passphrase with the given PBES2 cipher, PRF and iteration count, or
// under a PBES1/PKCS #12 scheme when pbeNid is not -1.
X509_SIG *encryptKey(CRY_PKEY_PRIVATE *key, const char *passphrase, int pbeNid, const EVP_CIPHER *cipher,
                     int prfNid, int iterations)
{
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(cry___PkeyPrivatePeekOpensslEvpPkey(key));
    if (!info)
        return NULL;
    X509_SIG *sig = NULL;
    if (pbeNid != -1) {
        sig = PKCS8_encrypt(pbeNid, NULL, passphrase, (int)strlen(passphrase), NULL, 0, iterations, info);
    } else {
        X509_ALGOR *pbe = PKCS5_pbe2_set_iv(cipher, iterations, NULL, 0, NULL, prfNid);
        if (pbe) {
            sig = PKCS8_set0_pbe(passphrase, (int)strlen(passphrase), info, pbe);
            if (!sig)
                X509_ALGOR_free(pbe);
        }
    }
    PKCS8_PRIV_KEY_INFO_free(info);
    return sig;
}

// sig with the PBKDF2 iteration count replaced (the encrypted data stays as it was): the way to get
// a store whose key derivation would take minutes without spending them here.
X509_SIG *withIterations(X509_SIG *sig, int64_t iterations)
{
    X509_ALGOR *alg = NULL;
    ASN1_OCTET_STRING *data = NULL;
    X509_SIG_getm(sig, &alg, &data);
    PBE2PARAM *pbe2 = (PBE2PARAM *)ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter);
    if (!pbe2)
        return sig;
    PBKDF2PARAM *kdf = (PBKDF2PARAM *)ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter);
    if (kdf) {
        ASN1_INTEGER_set_int64(kdf->iter, iterations);
        ASN1_TYPE_free(pbe2->keyfunc->parameter);
        pbe2->keyfunc->parameter = NULL;
        ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), kdf, &pbe2->keyfunc->parameter);
        PBKDF2PARAM_free(kdf);
        ASN1_TYPE_free(alg->parameter);
        alg->parameter = NULL;
        ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbe2, &alg->parameter);
    }
    PBE2PARAM_free(pbe2);
    return sig;
}

// Key derivation costs come from the store: counts far above what this library writes are refused
// before any derivation, so a crafted store cannot hold a restore for minutes (at 2^31 - 1 the
// derivation alone ran for about eight minutes; ctest's timeout would catch a regression).
TEST(CryPkey, EncryptedStoreWithAHugeIterationCountIsRefused)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Passphrase secret("correct horse");
    // A small count restores: the check is a bound, not a demand for the written count.
    Ref<PB_STORE> small(encryptedStoreOf(encryptKey(key.get(), "correct horse", -1, EVP_aes_256_cbc(),
                                                     NID_hmacWithSHA256, 2048)));
    ASSERT_TRUE(small);
    Ref<CRY_PKEY_PRIVATE> restored(cryPkeyPrivateTryRestore(small.get()));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(cryPkeyPrivateEquals(restored.get(), key.get()));

    for (int64_t iterations : { (int64_t)CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS_MAX + 1, (int64_t)1 << 24,
                                (int64_t)INT32_MAX, (int64_t)INT64_MAX, (int64_t)0, (int64_t)-1 }) {
        X509_SIG *sig = encryptKey(key.get(), "correct horse", -1, EVP_aes_256_cbc(), NID_hmacWithSHA256, 2048);
        ASSERT_TRUE(sig);
        Ref<PB_STORE> store(encryptedStoreOf(withIterations(sig, iterations)));
        ASSERT_TRUE(store);
        // Patching really changed the count (else this would only repeat the case above).
        ASSERT_NE(text(Ref<PB_STRING>(pbStoreValueCstr(store.get(), "encryptedPkcs8", -1)).get()),
                  text(Ref<PB_STRING>(pbStoreValueCstr(small.get(), "encryptedPkcs8", -1)).get()));
        EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get()))) << iterations;
    }
}

// Only the scheme this library writes restores (PBES2, PBKDF2 with HMAC-SHA-256, AES-256-CBC), even
// under the right passphrase: other ciphers and derivations are not ours and widen what outside
// input can make OpenSSL do.
TEST(CryPkey, EncryptedStoreUnderAnotherSchemeIsRefused)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Passphrase secret("correct horse");
    struct Case {
        const char *name;
        int pbeNid;
        const EVP_CIPHER *cipher;
        int prfNid;
    };
    const Case cases[] = {
        { "AES-128-CBC", -1, EVP_aes_128_cbc(), NID_hmacWithSHA256 },
        { "HMAC-SHA-1", -1, EVP_aes_256_cbc(), NID_hmacWithSHA1 },
        { "HMAC-SHA-512", -1, EVP_aes_256_cbc(), NID_hmacWithSHA512 },
        { "PKCS12 3DES", NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NULL, -1 },
    };
    for (const Case &c : cases) {
        X509_SIG *sig = encryptKey(key.get(), "correct horse", c.pbeNid, c.cipher, c.prfNid, 2048);
        ASSERT_TRUE(sig) << c.name;
        // The scheme itself works: OpenSSL decrypts it with the passphrase.
        PKCS8_PRIV_KEY_INFO *info = PKCS8_decrypt(sig, "correct horse", 13);
        EXPECT_TRUE(info) << c.name;
        PKCS8_PRIV_KEY_INFO_free(info);
        Ref<PB_STORE> store(encryptedStoreOf(sig));
        ASSERT_TRUE(store) << c.name;
        EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get()))) << c.name;
    }
    X509_ALGOR *scrypt = PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), NULL, 0, NULL, 1024, 8, 1);
    ASSERT_TRUE(scrypt);
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(cry___PkeyPrivatePeekOpensslEvpPkey(key.get()));
    X509_SIG *sig = PKCS8_set0_pbe("correct horse", 13, info, scrypt);
    PKCS8_PRIV_KEY_INFO_free(info);
    ASSERT_TRUE(sig);
    Ref<PB_STORE> store(encryptedStoreOf(sig));
    EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryRestore(store.get()))) << "scrypt";
}

TEST(CryPkey, TextFormsNameNoKeyMaterial)
{
    Ref<CRY_PKEY_PRIVATE> key(fixtureKey());
    ASSERT_TRUE(key);
    Passphrase none("");
    Ref<PB_STORE> store(cryPkeyPrivateStore(key.get()));
    std::string clear = text(Ref<PB_STRING>(pbStoreValueCstr(store.get(), "pkcs8", -1)).get());
    std::string shown = text(Ref<PB_STRING>(cryPkeyPrivateToString(key.get())).get());
    EXPECT_NE(shown.find("RSA"), std::string::npos);
    EXPECT_LT(shown.size(), 64u);
    EXPECT_EQ(clear.find(shown), std::string::npos);
}

TEST(CryRsa, GeneratesKeysOfTheRequestedSize)
{
    Ref<CRY_PKEY_PRIVATE> key(cryTryGenerateRsaKeyPair(1024, NULL));
    ASSERT_TRUE(key);
    EXPECT_EQ(cryPkeyPrivateBits(key.get()), 1024);
    Ref<CRY_PKEY_PUBLIC> pub(cryPkeyPrivatePublicKey(key.get()));
    EXPECT_EQ(EVP_PKEY_eq(cry___PkeyPrivatePeekOpensslEvpPkey(key.get()), cry___PkeyPublicPeekOpensslEvpPkey(pub.get())), 1);
    EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryTryGenerateRsaKeyPair(0, NULL)));
}

} // namespace

namespace {

std::string shell(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

CRY_PEM *pemOf(const std::string &text)
{
    Ref<PB_BUFFER> buffer(bufferOf(text));
    return cryPemTryDecode(buffer.get());
}

// Keys in the other PEM forms the openssl command line writes.
TEST(CryPkey, ReadsTheOtherKeyForms)
{
    std::string keyFile = std::string(BRIVANTEQ_SOURCE_DIR) + "/tests/cert/fixtures/leaf.key";
    Ref<CRY_PKEY_PRIVATE> leaf(fixtureKey());
    ASSERT_TRUE(leaf);
    Ref<CRY_PKEY_PUBLIC> leafPublic(cryPkeyPrivatePublicKey(leaf.get()));

    Ref<CRY_PEM> pkcs1Public(pemOf(shell("openssl rsa -in '" + keyFile + "' -RSAPublicKey_out 2>/dev/null")));
    ASSERT_TRUE(pkcs1Public);
    EXPECT_TRUE(cryPemLabelEqualsCstr(pkcs1Public.get(), "RSA PUBLIC KEY"));
    Ref<CRY_PKEY_PUBLIC> fromPkcs1(cryPkeyPublicTryCreateFromPem(pkcs1Public.get()));
    ASSERT_TRUE(fromPkcs1);
    EXPECT_TRUE(cryPkeyPublicEquals(fromPkcs1.get(), leafPublic.get()));

    Ref<CRY_PEM> traditional(pemOf(shell("openssl rsa -in '" + keyFile + "' -traditional 2>/dev/null")));
    ASSERT_TRUE(traditional);
    EXPECT_TRUE(cryPemLabelEqualsCstr(traditional.get(), "RSA PRIVATE KEY"));
    Ref<CRY_PKEY_PRIVATE> fromTraditional(cryPkeyPrivateTryCreateFromPem(traditional.get()));
    ASSERT_TRUE(fromTraditional);
    EXPECT_TRUE(cryPkeyPrivateEquals(fromTraditional.get(), leaf.get()));

    for (const char *command : { "openssl ecparam -name prime256v1 -genkey -noout 2>/dev/null",
                                 "openssl genpkey -algorithm ED25519 2>/dev/null" }) {
        Ref<CRY_PEM> pem(pemOf(shell(command)));
        ASSERT_TRUE(pem) << command;
        Ref<CRY_PKEY_PRIVATE> key(cryPkeyPrivateTryCreateFromPem(pem.get()));
        ASSERT_TRUE(key) << command;
        Passphrase none("");
        Ref<CRY_PKEY_PRIVATE> restored(cryPkeyPrivateTryRestore(Ref<PB_STORE>(cryPkeyPrivateStore(key.get())).get()));
        ASSERT_TRUE(restored) << command;
        EXPECT_TRUE(cryPkeyPrivateEquals(key.get(), restored.get()));
        Ref<CRY_PKEY_PUBLIC> pub(cryPkeyPrivatePublicKey(key.get()));
        Ref<CRY_PKEY_PUBLIC> pubRestored(cryPkeyPublicTryRestore(Ref<PB_STORE>(cryPkeyPublicStore(pub.get())).get()));
        ASSERT_TRUE(pubRestored) << command;
        EXPECT_TRUE(cryPkeyPublicEquals(pub.get(), pubRestored.get()));
        EXPECT_FALSE(cryPkeyPublicEquals(pub.get(), leafPublic.get()));
    }
    // A key under a label that is not a key's.
    Ref<PB_BUFFER> data(cryPemData(traditional.get()));
    Ref<CRY_PEM> wrong(cryPemCreateCstr("CERTIFICATE", -1, data.get()));
    EXPECT_FALSE(Ref<CRY_PKEY_PRIVATE>(cryPkeyPrivateTryCreateFromPem(wrong.get())));
    EXPECT_FALSE(Ref<CRY_PKEY_PUBLIC>(cryPkeyPublicTryCreateFromPem(wrong.get())));
}

} // namespace

// Certificates read from arbitrary bytes (PEM, else DER): never a crash; the fields read agree with
// what OpenSSL's own accessors give for the same X509 (serial number, validity, public key,
// signature, number of readable subject and issuer entries); and what was read stores and restores to the
// same certificate.
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "bn/bn_openssl.h"
#include "cert/cert_certificate.h"
#include "cert/cert_module.h"
#include "cry/cry_openssl.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    cert___ModuleStartup();
    return 0;
}

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The X509 that the reader decodes from the same bytes, the same way.
CRY_X509_CERTIFICATE *cryCertificateOf(PB_BUFFER *buffer)
{
    CRY_X509_CERTIFICATE *cert = NULL;
    if (pb::Ref<CRY_PEM> pem{cryPemTryDecode(buffer)})
        cert = cryX509CertificateTryCreateFromPem(pem.get());
    if (!cert) {
        pb::Ref<CRY_PEM> der(cryPemCreateCstr("CERTIFICATE", -1, buffer));
        cert = cryX509CertificateTryCreateFromPem(der.get());
    }
    return cert;
}

// A time as read here equals OpenSSL's ASN1_TIME, to the second.
void checkTime(PB_TIME *ours, const ASN1_TIME *theirs)
{
    check(ours && theirs);
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    check(ASN1_TIME_to_tm(theirs, &tm) == 1);
    time_t secs = 0;
    check(pbTimeTryConvertToTimeT(ours, &secs));
    check(secs == timegm(&tm));
}

// The entries of an OpenSSL name that can be read: those with a text form of their attribute and a
// value that converts to UTF-8 (others are skipped by the reader, as documented).
size_t readableEntries(const X509_NAME *name)
{
    size_t n = 0;
    char text[1024];
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        if (OBJ_obj2txt(text, sizeof text, X509_NAME_ENTRY_get_object(entry), 0) <= 0 || text[0] == '\0')
            continue;
        unsigned char *utf8 = NULL;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        OPENSSL_free(utf8);
        if (length < 0) {
            ERR_clear_error();
            continue;
        }
        ++n;
    }
    return n;
}

size_t vectorLength(PB_VECTOR *v)
{
    size_t n = v ? (size_t)pbVectorLength(v) : 0;
    pbObjRelease(v);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(data, (PB_INT)size));
    pb::Ref<CERT_CERTIFICATE> cert(certCertificateTryCreateFromBuffer(buffer.get(), NULL));
    pb::Ref<CRY_X509_CERTIFICATE> cry(cryCertificateOf(buffer.get()));
    if (!cert)
        return 0;
    // A certificate read from bytes OpenSSL does not read would be made up.
    check(static_cast<bool>(cry));
    X509 *x509 = cry___X509CertificatePeekOpensslX509(cry.get());

    pb::Ref<BN_INT> serial(certCertificateSerialNumber(cert.get()));
    check(static_cast<bool>(serial));
    BIGNUM *theirSerial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509), NULL);
    check(theirSerial && BN_cmp(bnIntPeekOpensslBignum(serial.get()), theirSerial) == 0);
    BN_free(theirSerial);

    checkTime(pb::Ref<PB_TIME>(certCertificateValidFrom(cert.get())).get(), X509_get0_notBefore(x509));
    checkTime(pb::Ref<PB_TIME>(certCertificateValidUntil(cert.get())).get(), X509_get0_notAfter(x509));

    pb::Ref<CRY_PKEY_PUBLIC> key(certCertificatePublicKey(cert.get()));
    EVP_PKEY *theirKey = X509_get0_pubkey(x509);
    check(key && theirKey && EVP_PKEY_eq(cry___PkeyPublicPeekOpensslEvpPkey(key.get()), theirKey) == 1);

    const ASN1_BIT_STRING *theirSignature = NULL;
    X509_get0_signature(&theirSignature, NULL, x509);
    pb::Ref<PB_BUFFER> signature(certCertificateSignature(cert.get()));
    if (signature)
        check(theirSignature && pbBufferLength(signature.get()) == ASN1_STRING_length(theirSignature) &&
              (pbBufferLength(signature.get()) == 0 ||
               memcmp(pbBufferBacking(signature.get()), ASN1_STRING_get0_data(theirSignature),
                      (size_t)pbBufferLength(signature.get())) == 0));

    check(vectorLength(certCertificateSubject(cert.get())) == readableEntries(X509_get_subject_name(x509)));
    check(vectorLength(certCertificateIssuer(cert.get())) == readableEntries(X509_get_issuer_name(x509)));

    // What was read stores and restores to the same certificate; a version OpenSSL gave no value
    // for is not stored, and restores as version 3.
    pb::Ref<PB_STORE> store(certCertificateStore(cert.get()));
    pb::Ref<CERT_CERTIFICATE> restored(certCertificateRestore(store.get(), NULL));
    check(static_cast<bool>(restored));
    if (!certCertificateHasVersion(cert.get()))
        certCertificateSetVersion(&cert, CERT_CERTIFICATE_VERSION_3);
    check(certCertificateEquals(cert.get(), restored.get()));
    return 0;
}

/* cert_info FILE: reads one certificate (PEM or DER) and prints its subject, issuer and validity.
 *
 * Ownership: ...Create..., ...TryRead..., the certificate's getters and ...ToString give the caller a
 * reference, released here with pbObjRelease; pbVectorPeekAt lends one. */
#include <stdio.h>

#include "cert/cert_certificate.h"
#include "pb/pb_file.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_string.h"
#include "pb/pb_time.h"
#include "pb/pb_vector.h"

static void printText(const char *label, PB_STRING *text)
{
    char *cstr = pbStringConvertToCstr(text, NULL);
    printf("%-9s %s\n", label, cstr);
    pbMemFree(cstr);
}

/* A name is a vector of "key=value" strings: printed joined by ", ". */
static void printName(const char *label, PB_VECTOR *parts)
{
    PB_STRING *joined = pbStringCreate();
    for (PB_INT i = 0; parts && i < pbVectorLength(parts); ++i) {
        if (i > 0)
            pbStringAppendCstr(&joined, ", ", -1);
        pbStringAppend(&joined, pbStringFrom(pbVectorPeekAt(parts, i)));
    }
    printText(label, joined);
    pbObjRelease(joined);
}

static void printTime(const char *label, PB_TIME *time)
{
    PB_STRING *text = time ? pbTimeToString(time) : pbStringCreateFromCstr("-", -1);
    printText(label, text);
    pbObjRelease(text);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: cert_info FILE\n");
        return 2;
    }

    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "cert", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "cert_info: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }

    int code = 0;
    PB_BUFFER *content = pbFileTryReadBufferCstr(argv[1], -1);
    const char *fault = content ? "not a certificate" : "cannot read";
    CERT_CERTIFICATE *cert = content ? certCertificateTryCreateFromBuffer(content, NULL) : NULL;
    pbObjRelease(content); /* the certificate keeps what it decoded, not the bytes */
    if (!cert) {
        fprintf(stderr, "cert_info: %s: %s\n", argv[1], fault);
        code = 1;
    } else {
        PB_VECTOR *subject = certCertificateSubject(cert);
        PB_VECTOR *issuer = certCertificateIssuer(cert);
        PB_TIME *from = certCertificateValidFrom(cert);
        PB_TIME *until = certCertificateValidUntil(cert);
        printName("subject", subject);
        printName("issuer", issuer);
        printTime("notBefore", from);
        printTime("notAfter", until);
        pbObjRelease(until);
        pbObjRelease(from);
        pbObjRelease(issuer);
        pbObjRelease(subject);
        pbObjRelease(cert);
    }

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return code;
}

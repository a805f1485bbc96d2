// The certificate tool ("brivanteq cert --file FILE") on arbitrary file contents. It never crashes;
// it succeeds exactly when the decoder reads the bytes as a certificate, and then prints one line
// for each field of its report, in order, each with the value the decoder has for that field
// (names and vectors in their runtime text form, enumerations by name, or by number when the
// certificate gave none). A failure is one error message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "cert/cert_certificate.h"
#include "cert/cert_certificate_extended_usage_flags.h"
#include "cert/cert_certificate_usage_flags.h"
#include "cert/cert_certificate_version.h"
#include "cert/cert_digest_algorithm.h"
#include "cert/cert_module.h"
#include "cert/cert_signing_algorithm.h"
#include "pb/pb_mem.h"
#include "pb/pb_message_sink.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string folder;

std::string text(PB_STRING *s)
{
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

std::string take(PB_STRING *s)
{
    check(s != nullptr);
    std::string r = text(s);
    pbObjRelease(s);
    return r;
}

std::string objText(PB_OBJ *o)
{
    std::string r = o ? take(pbObjToString(o)) : "(null)";
    pbObjRelease(o);
    return r;
}

template <class ToString>
std::string enumText(PB_INT value, bool present, ToString toString)
{
    return present ? take(toString(value)) : std::to_string(static_cast<long long>(value));
}

std::vector<std::string> expectedReport(CERT_CERTIFICATE *c)
{
    const std::string bc = std::string(certCertificateCa(c) ? "true" : "false") + " " +
                           std::to_string(static_cast<long long>(certCertificatePathLengthConstraint(c)));
    return {
        "INFO: cert bc: " + bc,
        "INFO: cert issuer: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateIssuer(c))),
        "INFO: cert subject: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateSubject(c))),
        "INFO: cert valid from: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateValidFrom(c))),
        "INFO: cert valid until: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateValidUntil(c))),
        "INFO: cert serial: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateSerialNumber(c))),
        "INFO: cert version: " +
            enumText(certCertificateVersion(c), certCertificateHasVersion(c), certCertificateVersionToString),
        "INFO: cert algo: " + enumText(certCertificateSignatureAlgorithm(c), certCertificateHasSignatureAlgorithm(c),
                                       certSigningAlgorithmToString),
        "INFO: cert signature: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateSignature(c))),
        "INFO: cert digestType: " + enumText(certCertificateDigestAlgorithm(c), certCertificateHasDigestAlgorithm(c),
                                             certDigestAlgorithmToString),
        "INFO: cert digest: " + objText(reinterpret_cast<PB_OBJ *>(certCertificateDigest(c))),
        "INFO: cert keyUsage: " + take(certCertificateUsageFlagsToString(certCertificateUsage(c))),
        "INFO: cert extKeyUsage: " + take(certCertificateExtendedUsageFlagsToString(certCertificateExtendedUsage(c))),
        "INFO: cert alt subject names: " +
            objText(reinterpret_cast<PB_OBJ *>(certCertificateSubjectAlternativeNames(c))),
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    check(cert___ModuleStartup());
    char dir[] = "/tmp/fuzz-cert-tool-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    folder = dir;
    // The run ends through exit(); the folder goes with it.
    std::atexit([] {
        unlink((folder + "/cert").c_str());
        rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = folder + "/cert";
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    check(std::fclose(f) == 0);

    const char *argv[] = {"cert", "--file", path.c_str()};
    pb::Ref<PB_MESSAGE_SINK> sink(pbMessageSinkCreateCollector());
    pbMessageSinkSetLevel(sink.get(), PB_MESSAGE_LEVEL_DEBUG);
    const bool ok = cert___ModulePersonality(3, argv, sink.get());
    pb::Ref<PB_VECTOR> lines(pbMessageSinkLines(sink.get()));
    std::vector<std::string> printed;
    for (PB_INT i = 0; i < pbVectorLength(lines.get()); ++i)
        printed.push_back(text(pbStringFrom(pbVectorPeekAt(lines.get(), i))));

    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(data, static_cast<PB_INT>(size)));
    pb::Ref<CERT_CERTIFICATE> cert(certCertificateTryCreateFromBuffer(buffer.get(), nullptr));
    check(ok == static_cast<bool>(cert));
    if (!ok) {
        check(printed.size() == 1 && printed[0].rfind("ERROR: ", 0) == 0);
        return 0;
    }
    check(printed == expectedReport(cert.get()));
    return 0;
}

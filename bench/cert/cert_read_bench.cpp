// Reading a certificate from PEM into CERT_CERTIFICATE, against the bare OpenSSL work it needs:
// PEM_read_bio_X509 and reading the same fields. The ratio of the two (CPU time, medians when run
// with --benchmark_repetitions) is printed at the end. On a busy machine run it as
//   bench_cert --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cert/cert_certificate.h"
#include "cert/cert_module.h"
#include "pb/pb_ref.hpp"

#include "../bench_ratio.hpp"

namespace {

std::string certificateText()
{
    const char *candidates[] = { "/etc/ssl/certs/ISRG_Root_X1.pem", BRIVANTEQ_SOURCE_DIR "/tests/cert/fixtures/leaf.pem" };
    for (const char *path : candidates) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }
    }
    return std::string();
}

const std::string &pemText()
{
    static const std::string text = certificateText();
    return text;
}

void readName(X509_NAME *name)
{
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        char oid[128];
        OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 0);
        benchmark::DoNotOptimize(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))));
        unsigned char *utf8 = NULL;
        int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        benchmark::DoNotOptimize(n);
        OPENSSL_free(utf8);
    }
}

void BM_OpensslRead(benchmark::State &state)
{
    const std::string &text = pemText();
    for (auto _ : state) {
        BIO *bio = BIO_new_mem_buf(text.data(), (int)text.size());
        X509 *x509 = PEM_read_bio_X509(bio, NULL, NULL, NULL);
        readName(X509_get_subject_name(x509));
        readName(X509_get_issuer_name(x509));
        BIGNUM *serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509), NULL);
        struct tm from, until;
        ASN1_TIME_to_tm(X509_get0_notBefore(x509), &from);
        ASN1_TIME_to_tm(X509_get0_notAfter(x509), &until);
        benchmark::DoNotOptimize(X509_get_version(x509));
        benchmark::DoNotOptimize(X509_get_signature_nid(x509));
        const ASN1_BIT_STRING *signature = NULL;
        X509_get0_signature(&signature, NULL, x509);
        benchmark::DoNotOptimize(ASN1_STRING_get0_data(signature));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        X509_digest(x509, EVP_sha1(), digest, &digestLength);
        ASN1_BIT_STRING_free((ASN1_BIT_STRING *)X509_get_ext_d2i(x509, NID_key_usage, NULL, NULL));
        BASIC_CONSTRAINTS_free((BASIC_CONSTRAINTS *)X509_get_ext_d2i(x509, NID_basic_constraints, NULL, NULL));
        EXTENDED_KEY_USAGE_free((EXTENDED_KEY_USAGE *)X509_get_ext_d2i(x509, NID_ext_key_usage, NULL, NULL));
        GENERAL_NAMES_free((GENERAL_NAMES *)X509_get_ext_d2i(x509, NID_subject_alt_name, NULL, NULL));
        EVP_PKEY *pkey = X509_get_pubkey(x509);
        benchmark::DoNotOptimize(pkey);
        EVP_PKEY_free(pkey);
        BN_free(serial);
        X509_free(x509);
        BIO_free(bio);
    }
}

void BM_CertCertificateRead(benchmark::State &state)
{
    const std::string &text = pemText();
    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(text.data(), (PB_INT)text.size()));
    for (auto _ : state) {
        pb::Ref<CERT_CERTIFICATE> cert(certCertificateTryCreateFromBuffer(buffer.get(), NULL));
        if (!cert)
            state.SkipWithError("certificate did not read");
        benchmark::DoNotOptimize(cert.get());
    }
}

BENCHMARK(BM_OpensslRead);
BENCHMARK(BM_CertCertificateRead);

} // namespace

int main(int argc, char **argv)
{
    cert___ModuleStartup();
    benchmark::Initialize(&argc, argv);
    // CPU time, as before: the read is pure computation on both sides.
    bench::RatioReporter reporter({{"BM_CertCertificateRead", "BM_OpensslRead"}}, true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    cert___ModuleShutdown();
    return 0;
}

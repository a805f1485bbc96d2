// Key and request readers on arbitrary bytes; the first byte picks one: 'P' private key PEM, 'U'
// public key PEM, 'D' public key DER, 'C' signing request PEM, 'E' an encrypted private key store
// (the DER under "encryptedPkcs8", with a passphrase set). Never a crash and never a slow restore
// (the run's timeout catches one); what reads encodes and reads back to an equal object, and a
// restored key stores and restores to an equal key.
#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "cry/cry_openssl.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string base64(const uint8_t *data, size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    pb::Ref<PB_STRING> passphrase(pbStringCreateFromCstr("fuzz", -1));
    cryPkeyPrivateSetStorePassphrase(passphrase.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    pb::Ref<PB_BUFFER> body(pbBufferCreateFromBytesCopy(data + 1, static_cast<PB_INT>(size - 1)));
    switch (data[0]) {
    case 'P': {
        pb::Ref<CRY_PEM> pem(cryPemTryDecode(body.get()));
        pb::Ref<CRY_PKEY_PRIVATE> key(pem ? cryPkeyPrivateTryCreateFromPem(pem.get()) : nullptr);
        if (!key)
            return 0;
        pb::Ref<CRY_PEM> again(cryPkeyPrivateEncodeToPem(key.get()));
        pb::Ref<CRY_PKEY_PRIVATE> back(cryPkeyPrivateTryCreateFromPem(again.get()));
        check(back && cryPkeyPrivateEquals(key.get(), back.get()));
        pb::Ref<CRY_PKEY_PUBLIC> pub(cryPkeyPrivatePublicKey(key.get()));
        check(EVP_PKEY_eq(cry___PkeyPrivatePeekOpensslEvpPkey(key.get()), cry___PkeyPublicPeekOpensslEvpPkey(pub.get())) == 1);
        break;
    }
    case 'U':
    case 'D': {
        pb::Ref<CRY_PKEY_PUBLIC> key;
        if (data[0] == 'D') {
            key.reset(cryPkeyPublicTryCreateFromDer(body.get()));
        } else if (pb::Ref<CRY_PEM> pem{cryPemTryDecode(body.get())}) {
            key.reset(cryPkeyPublicTryCreateFromPem(pem.get()));
        }
        if (!key)
            return 0;
        pb::Ref<PB_BUFFER> der(cryPkeyPublicEncodeToDer(key.get()));
        pb::Ref<CRY_PKEY_PUBLIC> back(cryPkeyPublicTryCreateFromDer(der.get()));
        check(back && cryPkeyPublicEquals(key.get(), back.get()));
        pb::Ref<CRY_PKEY_PUBLIC> restored(cryPkeyPublicTryRestore(pb::Ref<PB_STORE>(cryPkeyPublicStore(key.get())).get()));
        check(restored && cryPkeyPublicEquals(key.get(), restored.get()));
        break;
    }
    case 'C': {
        pb::Ref<CRY_PEM> pem(cryPemTryDecode(body.get()));
        pb::Ref<CRY_X509_CSR> csr(pem ? cryX509CsrTryCreateFromPem(pem.get()) : nullptr);
        if (!csr)
            return 0;
        pb::Ref<CRY_PEM> again(cryX509CsrEncodeToPem(csr.get()));
        pb::Ref<CRY_X509_CSR> back(cryX509CsrTryCreateFromPem(again.get()));
        check(back && cryX509CsrEquals(csr.get(), back.get()));
        break;
    }
    case 'E': {
        if (size > 1 << 16)
            return 0;
        pb::Ref<PB_STORE> store(pbStoreCreate());
        std::string text = base64(data + 1, size - 1);
        pbStoreSetValueCstrCstr(&store, "encryptedPkcs8", -1, text.c_str(), -1);
        pb::Ref<CRY_PKEY_PRIVATE> key(cryPkeyPrivateTryRestore(store.get()));
        if (!key)
            return 0;
        pb::Ref<PB_STORE> again(cryPkeyPrivateStore(key.get()));
        pb::Ref<CRY_PKEY_PRIVATE> back(cryPkeyPrivateTryRestore(again.get()));
        check(back && cryPkeyPrivateEquals(key.get(), back.get()));
        break;
    }
    default:
        break;
    }
    return 0;
}

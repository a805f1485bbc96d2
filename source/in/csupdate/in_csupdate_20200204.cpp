#include "in/csupdate/in_csupdate_20200204.h"

#include "in/csupdate/in_csupdate_frame.hpp"
#include "pb/pb_flagset.h"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);

struct Flag {
    const char *name;
    uint64_t value;
};

const Flag protocolFlags[] = {
    {"IN_TLS_FLAG_DISABLE_TLS_V1", 1},    {"IN_TLS_FLAG_DISABLE_TLS_V1_1", 2}, {"IN_TLS_FLAG_DISABLE_TLS_V1_2", 4},
    {"IN_TLS_FLAG_DISABLE_TLS_V1_3", 8},  {"IN_TLS_FLAG_DISABLE_DTLS_V1", 16}, {"IN_TLS_FLAG_DISABLE_DTLS_V1_2", 32},
};

const Flag oldOnlyFlags[] = {
    {"IN_TLS_FLAG_DONT_DEMAND_CLIENT_CERTIFICATE", 64},    {"IN_TLS_FLAG_DONT_VALIDATE_CLIENT_CERTIFICATE", 128},
    {"IN_TLS_FLAG_DONT_VALIDATE_SERVER_CERTIFICATE", 256}, {"IN_TLS_FLAG_DONT_VALIDATE_HOSTNAME", 512},
    {"IN_TLS_FLAG_INCLUDE_INSECURE_CIPHER_SUITES", 1024},  {"IN_TLS_FLAG_GENERATE_AD_HOC_CERTIFICATE", 2048},
};

const Flag certificateFlags[] = {
    {"IN_TLS_CERTIFICATE_FLAG_DONT_DEMAND_CLIENT", 1},         {"IN_TLS_CERTIFICATE_FLAG_DONT_VALIDATE_CLIENT", 2},
    {"IN_TLS_CERTIFICATE_FLAG_DONT_VALIDATE_SERVER", 4},       {"IN_TLS_CERTIFICATE_FLAG_DISABLE_SUBJECT_CHECKS", 8},
    {"IN_TLS_CERTIFICATE_FLAG_DISABLE_WILDCARD_PROCESSING", 16}, {"IN_TLS_CERTIFICATE_FLAG_GENERATE_AD_HOC", 32},
};

// Old certificate bits and the new certificate flag each one became. Hostname validation turned into
// the subject checks; wildcard processing has no old counterpart.
const struct {
    uint64_t from, to;
} certificateMoves[] = {{64, 1}, {128, 2}, {256, 4}, {512, 8}, {2048, 32}};

template <size_t N>
void define(PB_FLAGSET *set, const Flag (&flags)[N])
{
    for (const Flag &f : flags)
        pbFlagsetSetFlagCstr(set, f.name, -1, f.value);
}

void split(PB_STORE **config)
{
    pb::Ref<PB_STRING> text(pbStoreValueCstr(*config, "flags", -1));
    pb::Ref<PB_STRING> already(pbStoreValueCstr(*config, "certificateFlags", -1));
    if (!text || already)
        return;
    pb::Ref<PB_FLAGSET> oldSet(pbFlagsetCreate()), newSet(pbFlagsetCreate()), certificateSet(pbFlagsetCreate());
    define(oldSet.get(), protocolFlags);
    define(oldSet.get(), oldOnlyFlags);
    define(newSet.get(), protocolFlags);
    pbFlagsetSetFlagCstr(newSet.get(), "IN_TLS_FLAG_INCLUDE_INSECURE_CIPHER_SUITES", -1, 64);
    define(certificateSet.get(), certificateFlags);

    const uint64_t old = pbFlagsetParse(oldSet.get(), text.get());
    uint64_t protocol = old & 63, certificate = 0;
    if (old & 1024)
        protocol |= 64;
    for (const auto &m : certificateMoves)
        if (old & m.from)
            certificate |= m.to;
    pb::Ref<PB_STRING> protocolText(pbFlagsetGenerate(newSet.get(), protocol));
    pb::Ref<PB_STRING> certificateText(pbFlagsetGenerate(certificateSet.get(), certificate));
    pbStoreSetValueCstr(config, "flags", -1, protocolText.get());
    pbStoreSetValueCstr(config, "certificateFlags", -1, certificateText.get());
}

} // namespace

void in___Csupdate20200204Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 11))
        return;
    pb::Ref<CS_UPDATE_OBJECTS> stacks(csUpdateObjectsBySortNameCstr(*update, "IN_TLS_STACK", -1));
    in_csupdate::rewriteEach(update, stacks.get(), split);
    in_csupdate::setTargetVersion(update, 12);
}

void in___Csupdate20200204Startup(void)
{
    backend = csUpdateBackendCreateCstr("2020-02-04", -1, in___Csupdate20200204Func, nullptr);
}

void in___Csupdate20200204Shutdown(void) { in_csupdate::release(&backend); }

// brivanteq dns addresses NAME | names ADDRESS | srv SERVICE [--config FILE --stack NAME] [--timeout MS]:
// runs the blocking DNS call on a stack (a stack with default options, or the IN_STACK object NAME of
// the configuration FILE) and prints the result one item a line: the addresses followed by "best
// ADDRESS", the names, or the SRV records as "priority weight port target" in the order of use. On
// failure it prints the reason from the lookup's trace and exits with status 1.
//
// The functions of the in, cs and tr libraries are looked up in the libraries the loader loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "host.hpp"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

using Obj = PB_OBJ;
using Fn = void *;

struct Api {
    // in
    Obj *(*optionsCreate)(void);
    Obj *(*stackCreate)(Obj *, Obj *);
    Obj *(*stackOptions)(Obj *);
    void (*stackSetOptions)(Obj *, Obj *);
    const PB_SORT *(*stackSort)(void);
    Obj *(*optionsDnsOptions)(Obj *);
    void (*optionsSetDnsOptions)(Obj **, Obj *);
    void (*dnsOptionsSetMaxBlockDuration)(Obj **, PB_INT);
    Obj *(*addressTryCreateFromString)(PB_STRING *);
    PB_BOOL (*domainNameOk)(PB_STRING *);
    PB_VECTOR *(*addressesVector)(Obj *, PB_STRING *, Obj *, Obj *);
    PB_VECTOR *(*namesVector)(Obj *, Obj *, Obj *, Obj *);
    PB_VECTOR *(*srv)(Obj *, PB_STRING *, Obj *, Obj *);
    Obj *(*queryAddressesCreate)(Obj *, PB_STRING *, Obj *);
    Obj *(*bestAddress)(Obj *);
    // cs
    PB_BOOL (*csTryLoadFile)(const char *, PB_STRING **);
    Obj *(*csObject)(const char *);
    void (*csClear)(void);
    // tr
    Obj *(*streamCreate)(const char *, PB_INT);
    Obj *(*anchorCreate)(Obj *, PB_INT);
    PB_INT (*streamId)(Obj *);
    PB_INT (*childrenLength)(PB_INT);
    PB_INT (*childAt)(PB_INT, PB_INT);
    PB_VECTOR *(*streamTexts)(PB_INT);
    void (*keepFreedStreams)(PB_BOOL);
};

void *library(const char *name)
{
    const std::string base = std::string("libbrivanteq-") + name + ".so";
    void *lib = dlopen((base + ".4").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return lib ? lib : dlopen(base.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool findApi(Api &api, std::string &error)
{
    void *in = library("in"), *cs = library("cs"), *tr = library("tr");
    if (!in || !cs || !tr) {
        error = "the in module is not loaded";
        return false;
    }
    const struct {
        void *lib;
        const char *name;
        void *slot;
    } symbols[] = {
        {in, "inOptionsCreate", &api.optionsCreate},
        {in, "inStackCreate", &api.stackCreate},
        {in, "inStackOptions", &api.stackOptions},
        {in, "inStackSetOptions", &api.stackSetOptions},
        {in, "inStackSort", &api.stackSort},
        {in, "inOptionsDnsOptions", &api.optionsDnsOptions},
        {in, "inOptionsSetDnsOptions", &api.optionsSetDnsOptions},
        {in, "inDnsOptionsSetMaxBlockDuration", &api.dnsOptionsSetMaxBlockDuration},
        {in, "inAddressTryCreateFromString", &api.addressTryCreateFromString},
        {in, "inDnsIdnaDomainNameOk", &api.domainNameOk},
        {in, "inDnsQueryAddressesVectorForDomainName", &api.addressesVector},
        {in, "inDnsQueryDomainNamesVectorForAddress", &api.namesVector},
        {in, "inDnsQuerySrv", &api.srv},
        {in, "inDnsQueryAddressesCreate", &api.queryAddressesCreate},
        {in, "inDnsQueryAddressesBestAddress", &api.bestAddress},
        {cs, "csConfigurationTryLoadFile", &api.csTryLoadFile},
        {cs, "csConfigurationObjectCstr", &api.csObject},
        {cs, "csConfigurationClear", &api.csClear},
        {tr, "trStreamCreateCstr", &api.streamCreate},
        {tr, "trAnchorCreate", &api.anchorCreate},
        {tr, "trMemoryStreamId", &api.streamId},
        {tr, "trMemoryStreamChildrenLength", &api.childrenLength},
        {tr, "trMemoryStreamChildAt", &api.childAt},
        {tr, "trMemoryStreamTexts", &api.streamTexts},
        {tr, "trMemorySetKeepFreedStreams", &api.keepFreedStreams},
    };
    for (const auto &s : symbols) {
        void *f = dlsym(s.lib, s.name);
        if (!f) {
            error = std::string("the modules lack ") + s.name;
            return false;
        }
        *static_cast<void **>(s.slot) = f;
    }
    return true;
}

std::string textOf(const void *obj)
{
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    return brivanteq::text(s.get());
}

// The last line a lookup wrote below the command's trace stream (query -> implementation -> lookup)
// that tells why it failed, without the writer's name.
std::string failureReason(const Api &api, Obj *trace)
{
    std::string reason;
    const PB_INT root = api.streamId(trace);
    for (PB_INT i = 0; i < api.childrenLength(root); ++i) {
        const PB_INT imp = api.childAt(root, i);
        for (PB_INT k = 0; k < api.childrenLength(imp); ++k) {
            pb::Ref<PB_VECTOR> lines(api.streamTexts(api.childAt(imp, k)));
            for (PB_INT n = 0; lines && n < pbVectorLength(lines.get()); ++n) {
                std::string line = brivanteq::text(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(lines.get(), n)));
                const size_t close = line.find("] ");
                if (close != std::string::npos)
                    line = line.substr(close + 2);
                if (line.find("(): ") != std::string::npos || line == "result: null")
                    reason = line;
            }
        }
    }
    return reason;
}

int usage()
{
    brivanteq::printError("usage: brivanteq dns addresses NAME | names ADDRESS | srv SERVICE [--config FILE --stack NAME] [--timeout MS]");
    return 2;
}

int runDns(int argc, char **argv)
{
    std::vector<std::string> words;
    const char *config = nullptr, *stackName = nullptr;
    long long timeout = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--config") && i + 1 < argc)
            config = argv[++i];
        else if (!std::strcmp(argv[i], "--stack") && i + 1 < argc)
            stackName = argv[++i];
        else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) {
            char *end = nullptr;
            timeout = std::strtoll(argv[++i], &end, 10);
            if (!end || *end || timeout < 0)
                return usage();
        } else if (argv[i][0] == '-')
            return usage();
        else
            words.push_back(argv[i]);
    }
    if (words.size() != 2 || (words[0] != "addresses" && words[0] != "names" && words[0] != "srv") ||
        (config != nullptr) != (stackName != nullptr))
        return usage();

    std::string error;
    Api api{};
    if (!brivanteq::startModules({"in"}, error) || !findApi(api, error)) {
        brivanteq::printError(error);
        return 1;
    }
    // The lookup's trace ends with the lookup; its lines are read afterwards.
    api.keepFreedStreams(PB_TRUE);
    pb::Ref<Obj> stack;
    if (config) {
        PB_STRING *why = nullptr;
        if (!api.csTryLoadFile(config, &why)) {
            brivanteq::printError(brivanteq::text(why));
            pbObjRelease(why);
            return 1;
        }
        stack = pb::Ref<Obj>(api.csObject(stackName));
        if (!stack || pbObjSort(stack.get()) != api.stackSort()) {
            brivanteq::printError(std::string("dns: the configuration has no IN_STACK named ") + stackName);
            api.csClear();
            return 1;
        }
    } else {
        pb::Ref<Obj> options(api.optionsCreate());
        stack = pb::Ref<Obj>(api.stackCreate(options.get(), nullptr));
    }
    if (timeout >= 0) {
        pb::Ref<Obj> options(api.stackOptions(stack.get()));
        pb::Ref<Obj> dns(api.optionsDnsOptions(options.get()));
        api.dnsOptionsSetMaxBlockDuration(&dns, timeout);
        api.optionsSetDnsOptions(&options, dns.get());
        api.stackSetOptions(stack.get(), options.get());
    }

    int code = 0;
    {
        pb::Ref<Obj> trace(api.streamCreate("brivanteq dns", -1));
        pb::Ref<Obj> anchor(api.anchorCreate(trace.get(), 20));
        pb::Ref<PB_STRING> key(pbStringCreateFromCstr(words[1].c_str(), -1));
        pb::Ref<PB_VECTOR> result;
        pb::Ref<Obj> address;
        if (words[0] == "names") {
            address = pb::Ref<Obj>(api.addressTryCreateFromString(key.get()));
            if (!address) {
                brivanteq::printError("dns: not an address: " + words[1]);
                code = 2;
            } else {
                result = pb::Ref<PB_VECTOR>(api.namesVector(stack.get(), address.get(), nullptr, anchor.get()));
            }
        } else if (!api.domainNameOk(key.get())) {
            brivanteq::printError("dns: not a domain name: " + words[1]);
            code = 2;
        } else if (words[0] == "addresses") {
            result = pb::Ref<PB_VECTOR>(api.addressesVector(stack.get(), key.get(), nullptr, anchor.get()));
        } else {
            result = pb::Ref<PB_VECTOR>(api.srv(stack.get(), key.get(), nullptr, anchor.get()));
        }
        if (result && pbVectorLength(result.get()) > 0) {
            for (PB_INT i = 0; i < pbVectorLength(result.get()); ++i)
                std::printf("%s\n", textOf(pbVectorPeekAt(result.get(), i)).c_str());
            if (words[0] == "addresses") {
                // The query finds the ended lookup in the stack's cache.
                pb::Ref<Obj> query(api.queryAddressesCreate(stack.get(), key.get(), nullptr));
                pb::Ref<Obj> best(api.bestAddress(query.get()));
                if (best)
                    std::printf("best %s\n", textOf(best.get()).c_str());
            }
        } else if (code == 0) {
            std::string reason = failureReason(api, trace.get());
            if (reason.empty())
                reason = "no answer within the time allowed, or this kind of query is disabled";
            brivanteq::printError("dns: " + reason);
            code = 1;
        }
    }
    stack.reset();
    // The configured objects go while the modules still run.
    if (config)
        api.csClear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"dns", "dns addresses NAME | names ADDRESS | srv SERVICE [--config FILE --stack NAME] [--timeout MS]",
     "asks DNS through a stack and prints the answer", runDns});

} // namespace

// brivanteq dns addresses NAME | names ADDRESS | srv SERVICE [--config FILE --stack NAME] [--timeout MS]:
// runs the blocking DNS call on a stack (a stack with default options, or the IN_STACK object NAME of
// the configuration FILE) and prints the result one item a line: the addresses followed by "best
// ADDRESS", the names, or the SRV records as "priority weight port target" in the order of use. On
// failure it prints the reason from the lookup's trace and exits with status 1.
//
// The functions of the in, cs and tr libraries are looked up in the libraries the loader loaded.
#include <cstdio>
#include <string>
#include <vector>

#include "host_in.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

using brivanteq::Obj;
using brivanteq::textOf;

struct Api : brivanteq::StackApi {
    // in
    Obj *(*stackOptions)(Obj *);
    void (*stackSetOptions)(Obj *, Obj *);
    Obj *(*optionsDnsOptions)(Obj *);
    void (*optionsSetDnsOptions)(Obj **, Obj *);
    void (*dnsOptionsSetMaxBlockDuration)(Obj **, PB_INT);
    PB_BOOL (*domainNameOk)(PB_STRING *);
    PB_VECTOR *(*addressesVector)(Obj *, PB_STRING *, Obj *, Obj *);
    PB_VECTOR *(*namesVector)(Obj *, Obj *, Obj *, Obj *);
    PB_VECTOR *(*srv)(Obj *, PB_STRING *, Obj *, Obj *);
    Obj *(*queryAddressesCreate)(Obj *, PB_STRING *, Obj *);
    Obj *(*bestAddress)(Obj *);
    // tr
    void (*keepFreedStreams)(PB_BOOL);
};

bool findApi(Api &api, std::string &error)
{
    return brivanteq::bindStackApi(api, error) &&
           brivanteq::bindSymbols({{api.in, "inStackOptions", &api.stackOptions},
                                   {api.in, "inStackSetOptions", &api.stackSetOptions},
                                   {api.in, "inOptionsDnsOptions", &api.optionsDnsOptions},
                                   {api.in, "inOptionsSetDnsOptions", &api.optionsSetDnsOptions},
                                   {api.in, "inDnsOptionsSetMaxBlockDuration", &api.dnsOptionsSetMaxBlockDuration},
                                   {api.in, "inDnsIdnaDomainNameOk", &api.domainNameOk},
                                   {api.in, "inDnsQueryAddressesVectorForDomainName", &api.addressesVector},
                                   {api.in, "inDnsQueryDomainNamesVectorForAddress", &api.namesVector},
                                   {api.in, "inDnsQuerySrv", &api.srv},
                                   {api.in, "inDnsQueryAddressesCreate", &api.queryAddressesCreate},
                                   {api.in, "inDnsQueryAddressesBestAddress", &api.bestAddress},
                                   {api.tr, "trMemorySetKeepFreedStreams", &api.keepFreedStreams}},
                                  error);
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
    brivanteq::StackArgs args;
    long long timeout = -1;
    if (!brivanteq::parseStackArgs(argc, argv, 1, "-", {{"--timeout", nullptr, &timeout}}, args))
        return usage();
    const std::vector<std::string> &words = args.words;
    const char *config = args.config;
    if (words.size() != 2 || (words[0] != "addresses" && words[0] != "names" && words[0] != "srv"))
        return usage();

    Api api{};
    if (!brivanteq::startInModule(api, findApi))
        return 1;
    // The lookup's trace ends with the lookup; its lines are read afterwards.
    api.keepFreedStreams(PB_TRUE);
    pb::Ref<Obj> stack;
    if (config) {
        stack = brivanteq::configuredStack(api, config, args.stackName, "dns: ");
        if (!stack)
            return 1;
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

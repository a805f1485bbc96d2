// brivanteq filter --config FILE NAME [ADDRESS]...: loads the configuration FILE, takes its IN_FILTER
// object NAME, waits for a rebuild that ran with the filter's named stack (DNS entries included),
// prints the address set one "ADDRESS/BITS" a line (-1: exact), then "ADDRESS allow" or "ADDRESS
// refuse" for each address given. Without a stack name the first rebuild is enough; a named stack that
// the file does not hold is reported, and then only literal entries count. Exit status 1 on a bad
// file, an unknown object, a bad address or a rebuild that does not complete in time (the stack's
// max block duration, at least 5 s; 30 s without a stack).
//
// The functions of the in, cs and tr libraries are looked up in the libraries the loader loaded.
#include <cstdio>
#include <string>
#include <vector>

#include "host_in.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_vector.h"

namespace {

using brivanteq::Obj;

struct Api : brivanteq::StackApi {
    const PB_SORT *(*filterSort)(void);
    PB_INT (*rebuilds)(Obj *);
    void (*rebuildAdd)(Obj *, PB_SIGNALABLE *);
    void (*rebuildDel)(Obj *, PB_SIGNALABLE *);
    void (*addressSet)(Obj *, PB_VECTOR **, PB_VECTOR **);
    PB_BOOL (*check)(Obj *, Obj *);
    Obj *(*addressTryCreateFromCstr)(const char *, PB_INT);
    Obj *(*filterOptions)(Obj *);
    void (*filterSetOptions)(Obj *, Obj *);
    Obj *(*filterOptionsCreateFrom)(Obj *);
    PB_STRING *(*filterOptionsStackName)(Obj *);
    Obj *(*stackOptions)(Obj *);
    Obj *(*optionsDnsOptions)(Obj *);
    PB_INT (*dnsOptionsMaxBlockDuration)(Obj *);
};

bool findApi(Api &api, std::string &error)
{
    return brivanteq::bindStackApi(api, error) &&
           brivanteq::bindSymbols({{api.in, "inFilterSort", &api.filterSort},
                                   {api.in, "in___FilterRebuildsCompleted", &api.rebuilds},
                                   {api.in, "in___FilterRebuildAddSignalable", &api.rebuildAdd},
                                   {api.in, "in___FilterRebuildDelSignalable", &api.rebuildDel},
                                   {api.in, "in___FilterAddressSet", &api.addressSet},
                                   {api.in, "inFilterCheck", &api.check},
                                   {api.in, "inAddressTryCreateFromCstr", &api.addressTryCreateFromCstr},
                                   {api.in, "inFilterOptions", &api.filterOptions},
                                   {api.in, "inFilterSetOptions", &api.filterSetOptions},
                                   {api.in, "inFilterOptionsCreateFrom", &api.filterOptionsCreateFrom},
                                   {api.in, "inFilterOptionsStackName", &api.filterOptionsStackName},
                                   {api.in, "inStackOptions", &api.stackOptions},
                                   {api.in, "inOptionsDnsOptions", &api.optionsDnsOptions},
                                   {api.in, "inDnsOptionsMaxBlockDuration", &api.dnsOptionsMaxBlockDuration}},
                                  error);
}

int usage()
{
    brivanteq::printError("usage: brivanteq filter --config FILE NAME [ADDRESS]...");
    return 2;
}

// Waits up to ms for the first completed rebuild: register first, then look, so none is missed.
bool waitFirstRebuild(const Api &api, Obj *filter, PB_INT ms)
{
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    api.rebuildAdd(filter, signalable.get());
    const bool done = api.rebuilds(filter) > 0 || pbBarrierPassTimed(barrier.get(), ms);
    api.rebuildDel(filter, signalable.get());
    return done || api.rebuilds(filter) > 0;
}

// The configuration makes objects in name order, so the filter may have been made before its stack:
// its first rebuild then ran without the stack, and the one the stack's arrival started may still be
// pending or already done. Handing in a copy of the options (a change to the filter, since options
// compare by identity) starts a rebuild now, when the stack exists; every rebuild that completes
// after the registration below ran with it. Waits up to the stack's max block duration, at least 5 s.
bool waitRebuildWithStack(const Api &api, Obj *filter, Obj *options, Obj *stack, PB_INT &bound)
{
    bound = 5000;
    pb::Ref<Obj> stackOptions(api.stackOptions(stack));
    pb::Ref<Obj> dns(stackOptions ? api.optionsDnsOptions(stackOptions.get()) : nullptr);
    if (dns && api.dnsOptionsMaxBlockDuration(dns.get()) > bound)
        bound = api.dnsOptionsMaxBlockDuration(dns.get());
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    api.rebuildAdd(filter, signalable.get());
    pb::Ref<Obj> copy(api.filterOptionsCreateFrom(options));
    api.filterSetOptions(filter, copy.get());
    const bool done = pbBarrierPassTimed(barrier.get(), bound);
    api.rebuildDel(filter, signalable.get());
    return done;
}

int runWithFilter(const Api &api, Obj *filter, const std::vector<std::string> &addresses)
{
    pb::Ref<Obj> options(api.filterOptions(filter));
    pb::Ref<PB_STRING> stackName(api.filterOptionsStackName(options.get()));
    pb::Ref<Obj> stack(stackName ? api.csObject(brivanteq::text(stackName.get()).c_str()) : nullptr);
    if (stack && pbObjSort(stack.get()) != api.stackSort())
        stack.reset();
    if (stackName && !stack)
        brivanteq::printError("filter: no IN_STACK object named " + brivanteq::text(stackName.get()) +
                              ": DNS entries contribute nothing");
    if (stack) {
        PB_INT bound = 0;
        if (!waitRebuildWithStack(api, filter, options.get(), stack.get(), bound)) {
            brivanteq::printError("filter: no rebuild with the stack completed within " + std::to_string(bound) + " ms");
            return 1;
        }
    } else if (!waitFirstRebuild(api, filter, 30000)) {
        brivanteq::printError("filter: the first rebuild did not complete within 30 s");
        return 1;
    }
    PB_VECTOR *set = nullptr, *bits = nullptr;
    api.addressSet(filter, &set, &bits);
    for (PB_INT i = 0; i < pbVectorLength(set); ++i) {
        pb::Ref<PB_STRING> t(pbObjToString(pbVectorPeekAt(set, i)));
        std::printf("%s/%lld\n", brivanteq::text(t.get()).c_str(),
                    static_cast<long long>(pbBoxedIntValue(reinterpret_cast<PB_BOXED_INT *>(pbVectorPeekAt(bits, i)))));
    }
    pbObjRelease(set);
    pbObjRelease(bits);
    int code = 0;
    for (const std::string &a : addresses) {
        pb::Ref<Obj> address(api.addressTryCreateFromCstr(a.c_str(), -1));
        if (!address) {
            brivanteq::printError("filter: not an address: " + a);
            code = 1;
            continue;
        }
        std::printf("%s %s\n", a.c_str(), api.check(filter, address.get()) ? "allow" : "refuse");
    }
    return code;
}

int runFilter(int argc, char **argv)
{
    const char *file = nullptr;
    std::vector<std::string> words;
    if (!brivanteq::parseArgs(argc, argv, 1, "--", {{.name = "--config", .text = &file, .joined = true}}, words) || !file ||
        words.empty())
        return usage();
    Api api{};
    if (!brivanteq::startInModule(api, findApi, brivanteq::Modules::configured))
        return 1;
    const std::string &name = words[0];
    pb::Ref<Obj> filter = brivanteq::configuredObject(api, file, name.c_str(), api.filterSort(),
                                                      "filter: no IN_FILTER object named " + name);
    if (!filter)
        return 1;
    const int code = runWithFilter(api, filter.get(), {words.begin() + 1, words.end()});
    filter.reset();
    // The objects go while their modules still run.
    api.csClear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"filter", "filter --config FILE NAME [ADDRESS]...",
     "waits for a rebuild of the named filter with its stack, prints its address set and allow or refuse for each address",
     runFilter});

} // namespace

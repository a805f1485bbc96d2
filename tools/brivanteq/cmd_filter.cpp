// brivanteq filter --config FILE NAME [ADDRESS]...: loads the configuration FILE, takes its IN_FILTER
// object NAME, waits for a rebuild that ran with the filter's named stack (DNS entries included),
// prints the address set one "ADDRESS/BITS" a line (-1: exact), then "ADDRESS allow" or "ADDRESS
// refuse" for each address given. Without a stack name the first rebuild is enough; a named stack that
// the file does not hold is reported, and then only literal entries count. Exit status 1 on a bad
// file, an unknown object, a bad address or a rebuild that does not complete in time (the stack's
// max block duration, at least 5 s; 30 s without a stack).
//
// The functions of the in and cs libraries are looked up in the libraries the loader loaded.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "host.hpp"
#include "host_cs.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_vector.h"

namespace {

using Obj = PB_OBJ;

struct Api {
    Obj *(*csObject)(const char *);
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
    const PB_SORT *(*stackSort)(void);
    Obj *(*stackOptions)(Obj *);
    Obj *(*optionsDnsOptions)(Obj *);
    PB_INT (*dnsOptionsMaxBlockDuration)(Obj *);
};

void *library(const char *name)
{
    const std::string base = std::string("libbrivanteq-") + name + ".so";
    void *lib = dlopen((base + ".4").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return lib ? lib : dlopen(base.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool findApi(Api &api, std::string &error)
{
    void *in = library("in"), *cs = library("cs");
    if (!in || !cs) {
        error = "the in module is not loaded";
        return false;
    }
    const struct {
        void *lib;
        const char *name;
        void **slot;
    } symbols[] = {
        {cs, "csConfigurationObjectCstr", reinterpret_cast<void **>(&api.csObject)},
        {in, "inFilterSort", reinterpret_cast<void **>(&api.filterSort)},
        {in, "in___FilterRebuildsCompleted", reinterpret_cast<void **>(&api.rebuilds)},
        {in, "in___FilterRebuildAddSignalable", reinterpret_cast<void **>(&api.rebuildAdd)},
        {in, "in___FilterRebuildDelSignalable", reinterpret_cast<void **>(&api.rebuildDel)},
        {in, "in___FilterAddressSet", reinterpret_cast<void **>(&api.addressSet)},
        {in, "inFilterCheck", reinterpret_cast<void **>(&api.check)},
        {in, "inAddressTryCreateFromCstr", reinterpret_cast<void **>(&api.addressTryCreateFromCstr)},
        {in, "inFilterOptions", reinterpret_cast<void **>(&api.filterOptions)},
        {in, "inFilterSetOptions", reinterpret_cast<void **>(&api.filterSetOptions)},
        {in, "inFilterOptionsCreateFrom", reinterpret_cast<void **>(&api.filterOptionsCreateFrom)},
        {in, "inFilterOptionsStackName", reinterpret_cast<void **>(&api.filterOptionsStackName)},
        {in, "inStackSort", reinterpret_cast<void **>(&api.stackSort)},
        {in, "inStackOptions", reinterpret_cast<void **>(&api.stackOptions)},
        {in, "inOptionsDnsOptions", reinterpret_cast<void **>(&api.optionsDnsOptions)},
        {in, "inDnsOptionsMaxBlockDuration", reinterpret_cast<void **>(&api.dnsOptionsMaxBlockDuration)},
    };
    for (const auto &s : symbols) {
        *s.slot = dlsym(s.lib, s.name);
        if (!*s.slot) {
            error = std::string("the modules lack ") + s.name;
            return false;
        }
    }
    return true;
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

int runWithFilter(const Api &api, Obj *filter, const std::vector<const char *> &addresses)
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
    for (const char *a : addresses) {
        pb::Ref<Obj> address(api.addressTryCreateFromCstr(a, -1));
        if (!address) {
            brivanteq::printError(std::string("filter: not an address: ") + a);
            code = 1;
            continue;
        }
        std::printf("%s %s\n", a, api.check(filter, address.get()) ? "allow" : "refuse");
    }
    return code;
}

int runFilter(int argc, char **argv)
{
    const char *file = nullptr, *name = nullptr;
    std::vector<const char *> addresses;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--config") && i + 1 < argc)
            file = argv[++i];
        else if (!std::strncmp(argv[i], "--config=", 9))
            file = argv[i] + 9;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return usage();
        else if (!name)
            name = argv[i];
        else
            addresses.push_back(argv[i]);
    }
    if (!file || !name)
        return usage();
    std::string error;
    brivanteq::Cs cs;
    if (!brivanteq::startModules(brivanteq::configuredModules(), error) || !brivanteq::findCs(cs, error)) {
        brivanteq::printError(error);
        return 1;
    }
    Api api{};
    if (!findApi(api, error)) {
        brivanteq::printError(error);
        return 1;
    }
    PB_STRING *why = nullptr;
    if (!cs.tryLoadFile(file, &why)) {
        brivanteq::printError(brivanteq::text(why));
        pbObjRelease(why);
        return 1;
    }
    int code;
    {
        pb::Ref<Obj> filter(api.csObject(name));
        if (!filter || pbObjSort(filter.get()) != api.filterSort()) {
            brivanteq::printError(std::string("filter: no IN_FILTER object named ") + name);
            code = 1;
        } else {
            code = runWithFilter(api, filter.get(), addresses);
        }
    }
    // The objects go while their modules still run.
    cs.clear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"filter", "filter --config FILE NAME [ADDRESS]...",
     "waits for a rebuild of the named filter with its stack, prints its address set and allow or refuse for each address",
     runFilter});

} // namespace

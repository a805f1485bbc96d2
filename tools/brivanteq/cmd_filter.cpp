// brivanteq filter --config FILE NAME [ADDRESS]...: loads the configuration FILE, takes its IN_FILTER
// object NAME, waits for the filter's first rebuild to complete (DNS entries included), prints the
// address set one "ADDRESS/BITS" a line (-1: exact), then "ADDRESS allow" or "ADDRESS refuse" for each
// address given. Exit status 1 on a bad file, an unknown object, a bad address or a rebuild that does
// not complete within 30 s.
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

int runWithFilter(const Api &api, Obj *filter, const std::vector<const char *> &addresses)
{
    // Wait for the first completed rebuild: register first, then look, so none is missed.
    for (int waited = 0; waited < 300; ++waited) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        api.rebuildAdd(filter, signalable.get());
        const bool done = api.rebuilds(filter) > 0 || pbBarrierPassTimed(barrier.get(), 100);
        api.rebuildDel(filter, signalable.get());
        if (done)
            break;
    }
    if (api.rebuilds(filter) == 0) {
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
     "waits for the named filter's first rebuild, prints its address set and allow or refuse for each address",
     runFilter});

} // namespace

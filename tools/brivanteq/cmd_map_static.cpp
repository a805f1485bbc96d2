// brivanteq map-static --config FILE --stack NAME --tcp|--udp ADDRESS:PORT: loads the configuration
// FILE, takes its IN_MAP_STATIC_STACK object NAME and runs one static map for the local TCP or UDP
// address ADDRESS:PORT ("v4:port" or "[v6]:port") on a stack with default options (which resolves a
// host name). Prints the map result's name, then the mapped address on a line of its own when the
// result is IN_MAP_STATIC_MAP_RESULT_MAPPED. Exit status 0 when mapped, 1 for any other result, a bad
// file, an unknown object, a bad address or a map that does not end in time (the stack's max block
// duration, at least 5 s); 2 for a usage error.
//
// The functions of the in and cs libraries are looked up in the libraries the loader loaded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "host.hpp"
#include "host_cs.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"

namespace {

using Obj = PB_OBJ;

struct Api {
    Obj *(*csObject)(const char *);
    const PB_SORT *(*staticStackSort)(void);
    Obj *(*addressTryCreateFromString)(PB_STRING *);
    Obj *(*optionsCreate)(void);
    Obj *(*stackCreate)(Obj *, Obj *);
    Obj *(*optionsDnsOptions)(Obj *);
    PB_INT (*dnsOptionsMaxBlockDuration)(Obj *);
    // One set per transport: address create, map create, end, end add/del, result, mapped address.
    struct Transport {
        Obj *(*addressCreate)(Obj *, PB_INT);
        Obj *(*mapCreate)(Obj *, Obj *, Obj *, Obj *);
        PB_BOOL (*end)(Obj *);
        void (*endAdd)(Obj *, PB_SIGNALABLE *);
        void (*endDel)(Obj *, PB_SIGNALABLE *);
        PB_INT (*result)(Obj *);
        Obj *(*mapped)(Obj *);
    } tcp, udp;
    PB_STRING *(*resultToString)(PB_INT);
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
        {in, "inMapStaticStackSort", reinterpret_cast<void **>(&api.staticStackSort)},
        {in, "inAddressTryCreateFromString", reinterpret_cast<void **>(&api.addressTryCreateFromString)},
        {in, "inOptionsCreate", reinterpret_cast<void **>(&api.optionsCreate)},
        {in, "inStackCreate", reinterpret_cast<void **>(&api.stackCreate)},
        {in, "inOptionsDnsOptions", reinterpret_cast<void **>(&api.optionsDnsOptions)},
        {in, "inDnsOptionsMaxBlockDuration", reinterpret_cast<void **>(&api.dnsOptionsMaxBlockDuration)},
        {in, "inTcpAddressCreate", reinterpret_cast<void **>(&api.tcp.addressCreate)},
        {in, "inMapStaticMapTcpCreate", reinterpret_cast<void **>(&api.tcp.mapCreate)},
        {in, "inMapStaticMapTcpEnd", reinterpret_cast<void **>(&api.tcp.end)},
        {in, "inMapStaticMapTcpEndAddSignalable", reinterpret_cast<void **>(&api.tcp.endAdd)},
        {in, "inMapStaticMapTcpEndDelSignalable", reinterpret_cast<void **>(&api.tcp.endDel)},
        {in, "inMapStaticMapTcpResult", reinterpret_cast<void **>(&api.tcp.result)},
        {in, "inMapStaticMapTcpMappedLocalAddress", reinterpret_cast<void **>(&api.tcp.mapped)},
        {in, "inUdpAddressCreate", reinterpret_cast<void **>(&api.udp.addressCreate)},
        {in, "inMapStaticMapUdpCreate", reinterpret_cast<void **>(&api.udp.mapCreate)},
        {in, "inMapStaticMapUdpEnd", reinterpret_cast<void **>(&api.udp.end)},
        {in, "inMapStaticMapUdpEndAddSignalable", reinterpret_cast<void **>(&api.udp.endAdd)},
        {in, "inMapStaticMapUdpEndDelSignalable", reinterpret_cast<void **>(&api.udp.endDel)},
        {in, "inMapStaticMapUdpResult", reinterpret_cast<void **>(&api.udp.result)},
        {in, "inMapStaticMapUdpMappedLocalAddress", reinterpret_cast<void **>(&api.udp.mapped)},
        {in, "inMapStaticMapResultToString", reinterpret_cast<void **>(&api.resultToString)},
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
    brivanteq::printError("usage: brivanteq map-static --config FILE --stack NAME --tcp|--udp ADDRESS:PORT");
    return 2;
}

// "v4:port" or "[v6]:port" with a port 1..65535. False on anything else.
bool parseEndpoint(const Api &api, const std::string &s, pb::Ref<Obj> &address, PB_INT &port)
{
    std::string host, portText;
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find("]:");
        if (close == std::string::npos)
            return false;
        host = s.substr(1, close - 1);
        portText = s.substr(close + 2);
    } else {
        const size_t colon = s.find(':');
        // A bare v6 address has more than one colon: it needs the brackets.
        if (colon == std::string::npos || s.find(':', colon + 1) != std::string::npos)
            return false;
        host = s.substr(0, colon);
        portText = s.substr(colon + 1);
    }
    char *end = nullptr;
    errno = 0;
    const long long p = std::strtoll(portText.c_str(), &end, 10);
    if (host.empty() || portText.empty() || !end || *end || errno || p < 1 || p > 65535)
        return false;
    port = p;
    pb::Ref<PB_STRING> h(pbStringCreateFromCstr(host.c_str(), -1));
    address = pb::Ref<Obj>(api.addressTryCreateFromString(h.get()));
    return address.get() != nullptr;
}

// Register first, then look, so that an end in between is not missed.
bool waitEnd(const Api::Transport &t, Obj *map, PB_INT ms)
{
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    t.endAdd(map, signalable.get());
    const bool done = t.end(map) || pbBarrierPassTimed(barrier.get(), ms);
    t.endDel(map, signalable.get());
    return done || t.end(map);
}

int runMap(const Api &api, Obj *staticStack, bool tcp, Obj *address, PB_INT port)
{
    const Api::Transport &t = tcp ? api.tcp : api.udp;
    pb::Ref<Obj> options(api.optionsCreate());
    pb::Ref<Obj> stack(api.stackCreate(options.get(), nullptr));
    PB_INT bound = 5000;
    {
        pb::Ref<Obj> dns(api.optionsDnsOptions(options.get()));
        if (dns && api.dnsOptionsMaxBlockDuration(dns.get()) > bound)
            bound = api.dnsOptionsMaxBlockDuration(dns.get());
    }
    pb::Ref<Obj> local(t.addressCreate(address, port));
    pb::Ref<Obj> map(t.mapCreate(staticStack, stack.get(), local.get(), nullptr));
    if (!waitEnd(t, map.get(), bound)) {
        brivanteq::printError("map-static: the map did not end within " + std::to_string(bound) + " ms");
        return 1;
    }
    const PB_INT result = t.result(map.get());
    pb::Ref<PB_STRING> name(api.resultToString(result));
    std::printf("%s\n", brivanteq::text(name.get()).c_str());
    pb::Ref<Obj> mapped(t.mapped(map.get()));
    if (!mapped)
        return 1;
    pb::Ref<PB_STRING> mappedText(pbObjToString(mapped.get()));
    std::printf("%s\n", brivanteq::text(mappedText.get()).c_str());
    return 0;
}

int runMapStatic(int argc, char **argv)
{
    const char *file = nullptr, *name = nullptr, *endpoint = nullptr;
    int transports = 0;
    bool tcp = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--config") && more)
            file = argv[++i];
        else if (!std::strcmp(argv[i], "--stack") && more)
            name = argv[++i];
        else if ((!std::strcmp(argv[i], "--tcp") || !std::strcmp(argv[i], "--udp")) && more) {
            tcp = argv[i][2] == 't';
            endpoint = argv[++i];
            ++transports;
        } else
            return usage();
    }
    if (!file || !name || transports != 1)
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
    pb::Ref<Obj> address;
    PB_INT port = 0;
    if (!parseEndpoint(api, endpoint, address, port)) {
        brivanteq::printError(std::string("map-static: not an ADDRESS:PORT: ") + endpoint);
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
        pb::Ref<Obj> staticStack(api.csObject(name));
        if (!staticStack || pbObjSort(staticStack.get()) != api.staticStackSort()) {
            brivanteq::printError(std::string("map-static: no IN_MAP_STATIC_STACK object named ") + name);
            code = 1;
        } else {
            code = runMap(api, staticStack.get(), tcp, address.get(), port);
        }
    }
    address.reset();
    // The objects go while their modules still run.
    cs.clear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"map-static", "map-static --config FILE --stack NAME --tcp|--udp ADDRESS:PORT",
     "runs one static map of the named static map stack for a local address and prints the result and the mapped address",
     runMapStatic,
     "Loads FILE and takes its IN_MAP_STATIC_STACK object NAME; maps the local TCP or UDP address ADDRESS:PORT\n"
     "(v4:port or [v6]:port) once, resolving a host name through a stack with default options. Prints the map\n"
     "result, then the mapped address when the result is IN_MAP_STATIC_MAP_RESULT_MAPPED. Exit status 0 when\n"
     "mapped; 1 for any other result, a bad file, an unknown object, a bad address or a map that does not end\n"
     "in time; 2 for a usage error."});

} // namespace

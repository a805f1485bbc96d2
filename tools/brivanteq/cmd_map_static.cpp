// brivanteq map-static --config FILE --stack NAME --tcp|--udp ADDRESS:PORT: loads the configuration
// FILE, takes its IN_MAP_STATIC_STACK object NAME and runs one static map for the local TCP or UDP
// address ADDRESS:PORT ("v4:port" or "[v6]:port") on a stack with default options (which resolves a
// host name). Prints the map result's name, then the mapped address on a line of its own when the
// result is IN_MAP_STATIC_MAP_RESULT_MAPPED. Exit status 0 when mapped, 1 for any other result, a bad
// file, an unknown object, a bad address or a map that does not end in time (the stack's max block
// duration, at least 5 s); 2 for a usage error.
//
// The functions of the in, cs and tr libraries are looked up in the libraries the loader loaded.
#include <algorithm>
#include <cstdio>
#include <string>

#include "host_in.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"

namespace {

using brivanteq::Obj;

struct Api : brivanteq::StackApi {
    const PB_SORT *(*staticStackSort)(void);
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

bool findApi(Api &api, std::string &error)
{
    return brivanteq::bindStackApi(api, error) &&
           brivanteq::bindSymbols({{api.in, "inMapStaticStackSort", &api.staticStackSort},
                                   {api.in, "inOptionsDnsOptions", &api.optionsDnsOptions},
                                   {api.in, "inDnsOptionsMaxBlockDuration", &api.dnsOptionsMaxBlockDuration},
                                   {api.in, "inTcpAddressCreate", &api.tcp.addressCreate},
                                   {api.in, "inMapStaticMapTcpCreate", &api.tcp.mapCreate},
                                   {api.in, "inMapStaticMapTcpEnd", &api.tcp.end},
                                   {api.in, "inMapStaticMapTcpEndAddSignalable", &api.tcp.endAdd},
                                   {api.in, "inMapStaticMapTcpEndDelSignalable", &api.tcp.endDel},
                                   {api.in, "inMapStaticMapTcpResult", &api.tcp.result},
                                   {api.in, "inMapStaticMapTcpMappedLocalAddress", &api.tcp.mapped},
                                   {api.in, "inUdpAddressCreate", &api.udp.addressCreate},
                                   {api.in, "inMapStaticMapUdpCreate", &api.udp.mapCreate},
                                   {api.in, "inMapStaticMapUdpEnd", &api.udp.end},
                                   {api.in, "inMapStaticMapUdpEndAddSignalable", &api.udp.endAdd},
                                   {api.in, "inMapStaticMapUdpEndDelSignalable", &api.udp.endDel},
                                   {api.in, "inMapStaticMapUdpResult", &api.udp.result},
                                   {api.in, "inMapStaticMapUdpMappedLocalAddress", &api.udp.mapped},
                                   {api.in, "inMapStaticMapResultToString", &api.resultToString}},
                                  error);
}

int usage()
{
    brivanteq::printError("usage: brivanteq map-static --config FILE --stack NAME --tcp|--udp ADDRESS:PORT");
    return 2;
}

// "v4:port" or "[v6]:port" with a port 1..65535. False on anything else.
bool parseEndpoint(const Api &api, const std::string &s, pb::Ref<Obj> &address, PB_INT &port)
{
    // A bare v6 address has more than one colon: it needs the brackets.
    if ((s.empty() || s[0] != '[') && std::count(s.begin(), s.end(), ':') != 1)
        return false;
    brivanteq::Endpoint endpoint;
    if (!brivanteq::splitEndpoint(s, 1, endpoint) || endpoint.portOnly)
        return false;
    port = endpoint.port;
    address = brivanteq::addressOf(api, endpoint.host);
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
    brivanteq::StackArgs args;
    const char *tcpEndpoint = nullptr, *udpEndpoint = nullptr;
    int transports = 0;
    if (!brivanteq::parseStackArgs(argc, argv, 1, "-",
                                   {{.name = "--tcp", .text = &tcpEndpoint, .count = &transports},
                                    {.name = "--udp", .text = &udpEndpoint, .count = &transports}},
                                   args) ||
        !args.config || !args.words.empty() || transports != 1)
        return usage();
    const bool tcp = tcpEndpoint != nullptr;
    const char *endpoint = tcp ? tcpEndpoint : udpEndpoint;
    Api api{};
    if (!brivanteq::startInModule(api, findApi, brivanteq::Modules::configured))
        return 1;
    pb::Ref<Obj> address;
    PB_INT port = 0;
    if (!parseEndpoint(api, endpoint, address, port)) {
        brivanteq::printError(std::string("map-static: not an ADDRESS:PORT: ") + endpoint);
        return 1;
    }
    pb::Ref<Obj> staticStack =
        brivanteq::configuredObject(api, args.config, args.stackName, api.staticStackSort(),
                                    std::string("map-static: no IN_MAP_STATIC_STACK object named ") + args.stackName);
    if (!staticStack)
        return 1;
    const int code = runMap(api, staticStack.get(), tcp, address.get(), port);
    staticStack.reset();
    address.reset();
    // The objects go while their modules still run.
    api.csClear();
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

// brivanteq udp send [--config FILE --stack NAME] ADDRESS:PORT [TEXT]
// brivanteq udp recv [--config FILE --stack NAME] [--count N] [--for S] [ADDRESS:]PORT
// brivanteq mcast recv GROUP:PORT --interface NAME [--count N] [--for S]
//
// send: one datagram with TEXT, or one per line of standard input (without the line end), from a
// UDP channel on any port of a stack: the IN_STACK object NAME of the configuration FILE, or a stack
// with default options of the destination's address version.
// recv: a channel on PORT (of ADDRESS, when given, else of the stack's address) prints one line per
// datagram: the sender, a blank and the payload. It runs until SIGINT or SIGTERM, N datagrams, or
// S seconds. Its first line on standard error names the local address.
// mcast recv: a receiver of GROUP:PORT joined on interface NAME prints the same lines; it stops with
// status 1 when the receiver fails (the interface went down or away).
//
// The functions of the in, cs and tr libraries are looked up in the libraries the loader loaded.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host_in.hpp"
#include "in/base/in_address_version.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_buffer.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

using brivanteq::Obj;
using brivanteq::textOf;

struct Api : brivanteq::StackApi {
    void (*optionsSetAddress)(Obj **, Obj *);
    void (*optionsSetAddressVersion)(Obj **, PB_INT);
    void (*optionsSetInterface)(Obj **, PB_STRING *);
    PB_BOOL (*stackUp)(Obj *);
    PB_BOOL (*stackHasAddress)(Obj *);
    void (*stackUpdateAdd)(Obj *, PB_SIGNALABLE *);
    void (*stackUpdateDel)(Obj *, PB_SIGNALABLE *);
    PB_BOOL (*addressIsV6)(Obj *);
    PB_BOOL (*addressIsMulticast)(Obj *);
    Obj *(*udpAddressCreate)(Obj *, PB_INT);
    Obj *(*channelTryCreate)(Obj *, Obj *, Obj *, Obj *, PB_INT, PB_INT, Obj *);
    Obj *(*channelLocalAddress)(Obj *);
    void (*channelSendBytes)(Obj *, Obj *, const void *, PB_INT);
    Obj *(*channelReceive)(Obj *, PB_INT);
    void (*channelReceiveAdd)(Obj *, PB_ALERTABLE *);
    void (*channelReceiveDel)(Obj *, PB_ALERTABLE *);
    Obj *(*mcastTryCreate)(Obj *, Obj *, Obj *, PB_INT, Obj *);
    Obj *(*mcastReceive)(Obj *, PB_INT);
    PB_BOOL (*mcastError)(Obj *);
    void (*mcastErrorAdd)(Obj *, PB_SIGNALABLE *);
    void (*mcastErrorDel)(Obj *, PB_SIGNALABLE *);
    void (*mcastReceiveAdd)(Obj *, PB_ALERTABLE *);
    void (*mcastReceiveDel)(Obj *, PB_ALERTABLE *);
    Obj *(*packetRemoteAddress)(Obj *);
    PB_BUFFER *(*packetPayload)(Obj *);
};

bool findApi(Api &api, std::string &error)
{
    return brivanteq::bindStackApi(api, error) &&
           brivanteq::bindSymbols({{api.in, "inOptionsSetAddress", &api.optionsSetAddress},
                                   {api.in, "inOptionsSetAddressVersion", &api.optionsSetAddressVersion},
                                   {api.in, "inOptionsSetInterface", &api.optionsSetInterface},
                                   {api.in, "inStackUp", &api.stackUp},
                                   {api.in, "inStackHasAddress", &api.stackHasAddress},
                                   {api.in, "inStackUpdateAddSignalable", &api.stackUpdateAdd},
                                   {api.in, "inStackUpdateDelSignalable", &api.stackUpdateDel},
                                   {api.in, "inAddressIsV6", &api.addressIsV6},
                                   {api.in, "inAddressIsMulticast", &api.addressIsMulticast},
                                   {api.in, "inUdpAddressCreate", &api.udpAddressCreate},
                                   {api.in, "inUdpChannelTryCreate", &api.channelTryCreate},
                                   {api.in, "inUdpChannelLocalAddress", &api.channelLocalAddress},
                                   {api.in, "inUdpChannelSendBytes", &api.channelSendBytes},
                                   {api.in, "inUdpChannelReceive", &api.channelReceive},
                                   {api.in, "inUdpChannelReceiveAddAlertable", &api.channelReceiveAdd},
                                   {api.in, "inUdpChannelReceiveDelAlertable", &api.channelReceiveDel},
                                   {api.in, "inUdpMcastTryCreate", &api.mcastTryCreate},
                                   {api.in, "inUdpMcastReceive", &api.mcastReceive},
                                   {api.in, "inUdpMcastError", &api.mcastError},
                                   {api.in, "inUdpMcastErrorAddSignalable", &api.mcastErrorAdd},
                                   {api.in, "inUdpMcastErrorDelSignalable", &api.mcastErrorDel},
                                   {api.in, "inUdpMcastReceiveAddAlertable", &api.mcastReceiveAdd},
                                   {api.in, "inUdpMcastReceiveDelAlertable", &api.mcastReceiveDel},
                                   {api.in, "inUdpPacketRemoteAddress", &api.packetRemoteAddress},
                                   {api.in, "inUdpPacketPayload", &api.packetPayload}},
                                  error);
}

volatile std::sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

// SIGINT and SIGTERM end the command's loops.
void catchStop()
{
    struct sigaction action {};
    action.sa_handler = onStop;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The last line of the streams below trace (depth first) that names a failing call.
std::string failureReason(const Api &api, PB_INT id)
{
    std::string reason;
    pb::Ref<PB_VECTOR> lines(api.streamTexts(id));
    for (PB_INT n = 0; lines && n < pbVectorLength(lines.get()); ++n) {
        const std::string line = brivanteq::text(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(lines.get(), n)));
        if (line.find("(): ") != std::string::npos)
            reason = line;
    }
    for (PB_INT i = 0; i < api.childrenLength(id); ++i) {
        const std::string deeper = failureReason(api, api.childAt(id, i));
        if (!deeper.empty())
            reason = deeper;
    }
    return reason;
}

// "ADDRESS:PORT" or "[V6]:PORT" (address optional when allowed); false when it does not parse.
bool parseEndpoint(const Api &api, const std::string &text, bool addressOptional, Obj **address, PB_INT *port)
{
    std::string host, portText = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    } else if (!addressOptional) {
        return false;
    }
    char *end = nullptr;
    const long long p = std::strtoll(portText.c_str(), &end, 10);
    if (portText.empty() || !end || *end || p < 1 || p > 65535)
        return false;
    *port = p;
    if (host.empty())
        return addressOptional;
    pb::Ref<PB_STRING> h(pbStringCreateFromCstr(host.c_str(), -1));
    pbObjRelease(*address);
    *address = api.addressTryCreateFromString(h.get());
    return *address != nullptr;
}

bool waitStackUp(const Api &api, Obj *stack, int ms)
{
    for (int waited = 0; waited <= ms; waited += 200) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        api.stackUpdateAdd(stack, signalable.get());
        const bool up = api.stackUp(stack) && api.stackHasAddress(stack);
        if (!up && !stopRequested)
            pbBarrierPassTimed(barrier.get(), 200);
        api.stackUpdateDel(stack, signalable.get());
        if (up)
            return true;
        if (stopRequested)
            return false;
    }
    return false;
}

struct Common : brivanteq::StackArgs {
    const char *interface = nullptr;
    long long count = -1, seconds = -1;
};

int usage(const char *line)
{
    brivanteq::printError(std::string("usage: brivanteq ") + line);
    return 2;
}

// The arguments after the verb; only "--" starts an option here.
bool parseCommon(int argc, char **argv, Common &c)
{
    return brivanteq::parseStackArgs(argc, argv, 2, "--",
                                     {{"--interface", &c.interface}, {"--count", nullptr, &c.count}, {"--for", nullptr, &c.seconds}},
                                     c);
}

// The configured stack, or one with default options narrowed to address (or its version).
pb::Ref<Obj> makeStack(const Api &api, const Common &c, Obj *address, bool pinAddress, const char *interface)
{
    if (c.config)
        return brivanteq::configuredStack(api, c.config, c.stackName, "");
    pb::Ref<Obj> options(api.optionsCreate());
    if (address && pinAddress)
        api.optionsSetAddress(&options, address);
    else if (address)
        api.optionsSetAddressVersion(&options, api.addressIsV6(address) ? IN_ADDRESS_VERSION_6 : IN_ADDRESS_VERSION_4);
    if (interface) {
        pb::Ref<PB_STRING> name(pbStringCreateFromCstr(interface, -1));
        api.optionsSetInterface(&options, name.get());
    }
    return pb::Ref<Obj>(api.stackCreate(options.get(), nullptr));
}

void printPacket(const Api &api, Obj *packet)
{
    pb::Ref<Obj> from(api.packetRemoteAddress(packet));
    pb::Ref<PB_BUFFER> payload(api.packetPayload(packet));
    std::fwrite(textOf(from.get()).c_str(), 1, textOf(from.get()).size(), stdout);
    std::fputc(' ', stdout);
    std::fwrite(pbBufferBacking(payload.get()), 1, static_cast<size_t>(pbBufferLength(payload.get())), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Prints what arrives until a stop signal, the count, the time or fails() says so. 0, or 1 on failure.
int receiveLoop(const Api &api, const Common &c, Obj *receiver, Obj *(*receive)(Obj *, PB_INT),
                void (*add)(Obj *, PB_ALERTABLE *), void (*del)(Obj *, PB_ALERTABLE *), const Api *mcast)
{
    long long printed = 0;
    const long long limitMs = c.seconds >= 0 ? c.seconds * 1000 : -1;
    long long waitedMs = 0;
    while (!stopRequested && (c.count < 0 || printed < c.count) && (limitMs < 0 || waitedMs < limitMs)) {
        pb::Ref<Obj> packet(receive(receiver, -1));
        if (packet) {
            printPacket(api, packet.get());
            ++printed;
            continue;
        }
        if (mcast && mcast->mcastError(receiver)) {
            brivanteq::printError("mcast: the receiver failed (the interface went down or away)");
            return 1;
        }
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        add(receiver, alertable.get());
        if (mcast)
            mcast->mcastErrorAdd(receiver, signalable.get());
        const long long slice = limitMs < 0 ? 200 : std::min<long long>(200, limitMs - waitedMs);
        const auto before = std::chrono::steady_clock::now();
        pbBarrierPassTimed(barrier.get(), slice);
        waitedMs += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        del(receiver, alertable.get());
        if (mcast)
            mcast->mcastErrorDel(receiver, signalable.get());
    }
    return 0;
}

int runUdp(int argc, char **argv)
{
    static const char *line =
        "udp send [--config FILE --stack NAME] ADDRESS:PORT [TEXT] | udp recv [--config FILE --stack NAME] [--count N] "
        "[--for S] [ADDRESS:]PORT";
    Common c;
    if (argc < 2 || !parseCommon(argc, argv, c) || c.interface)
        return usage(line);
    const std::string verb = argv[1];
    const bool send = verb == "send";
    if ((!send && verb != "recv") || c.words.empty() || (send ? c.words.size() > 2 : c.words.size() != 1))
        return usage(line);

    Api api{};
    if (!brivanteq::startInModule(api, findApi))
        return 1;
    pb::Ref<Obj> address;
    PB_INT port = 0;
    if (!parseEndpoint(api, c.words[0], !send, &address, &port)) {
        brivanteq::printError("udp: not an endpoint: " + c.words[0]);
        return 2;
    }
    catchStop();

    int code = 0;
    {
        pb::Ref<Obj> stack = makeStack(api, c, address.get(), !send, nullptr);
        if (!stack)
            return 1;
        if (!waitStackUp(api, stack.get(), 10000)) {
            brivanteq::printError("udp: the stack is not up or has no address");
            stack.reset();
            if (c.config)
                api.csClear();
            return 1;
        }
        pb::Ref<Obj> trace(api.streamCreate("brivanteq udp", -1));
        pb::Ref<Obj> anchor(api.anchorCreate(trace.get(), 20));
        pb::Ref<Obj> channel(api.channelTryCreate(stack.get(), nullptr, nullptr, nullptr, send ? -1 : port, 0, anchor.get()));
        if (!channel) {
            brivanteq::printError("udp: no channel: " + failureReason(api, api.streamId(trace.get())));
            code = 1;
        } else {
            pb::Ref<Obj> local(api.channelLocalAddress(channel.get()));
            std::fprintf(stderr, "local %s\n", textOf(local.get()).c_str());
            if (send) {
                pb::Ref<Obj> to(api.udpAddressCreate(address.get(), port));
                if (c.words.size() == 2) {
                    api.channelSendBytes(channel.get(), to.get(), c.words[1].data(), static_cast<PB_INT>(c.words[1].size()));
                } else {
                    std::string text;
                    while (!stopRequested && std::getline(std::cin, text))
                        api.channelSendBytes(channel.get(), to.get(), text.data(), static_cast<PB_INT>(text.size()));
                }
            } else {
                code = receiveLoop(api, c, channel.get(), api.channelReceive, api.channelReceiveAdd, api.channelReceiveDel,
                                   nullptr);
            }
        }
    }
    if (c.config)
        api.csClear();
    return code;
}

int runMcast(int argc, char **argv)
{
    static const char *line = "mcast recv GROUP:PORT --interface NAME [--count N] [--for S]";
    Common c;
    if (argc < 2 || std::strcmp(argv[1], "recv") != 0 || !parseCommon(argc, argv, c) || c.config || !c.interface ||
        c.words.size() != 1)
        return usage(line);
    Api api{};
    if (!brivanteq::startInModule(api, findApi))
        return 1;
    pb::Ref<Obj> group;
    PB_INT port = 0;
    if (!parseEndpoint(api, c.words[0], false, &group, &port) || !api.addressIsMulticast(group.get())) {
        brivanteq::printError("mcast: not a multicast group and port: " + c.words[0]);
        return 2;
    }
    catchStop();

    int code = 0;
    pb::Ref<Obj> stack = makeStack(api, c, group.get(), false, c.interface);
    if (!waitStackUp(api, stack.get(), 10000)) {
        brivanteq::printError(std::string("mcast: no stack comes up on ") + c.interface);
        return 1;
    }
    {
        pb::Ref<Obj> trace(api.streamCreate("brivanteq mcast", -1));
        pb::Ref<Obj> anchor(api.anchorCreate(trace.get(), 20));
        pb::Ref<Obj> to(api.udpAddressCreate(group.get(), port));
        pb::Ref<Obj> receiver(api.mcastTryCreate(stack.get(), nullptr, to.get(), 0, anchor.get()));
        if (!receiver) {
            brivanteq::printError("mcast: no receiver: " + failureReason(api, api.streamId(trace.get())));
            code = 1;
        } else {
            std::fprintf(stderr, "joined %s on %s\n", textOf(to.get()).c_str(), c.interface);
            code = receiveLoop(api, c, receiver.get(), api.mcastReceive, api.mcastReceiveAdd, api.mcastReceiveDel, &api);
        }
    }
    return code;
}

const bool registeredUdp = brivanteq::registerCommand(
    {"udp", "udp send [--config FILE --stack NAME] ADDRESS:PORT [TEXT] | udp recv [...] [--count N] [--for S] [ADDRESS:]PORT",
     "sends or receives UDP datagrams through a stack", runUdp,
     "send: TEXT as one datagram, or one datagram per line of standard input, from any port of the stack\n"
     "(the IN_STACK NAME of FILE, or default options of the destination's address version).\n"
     "recv: a channel on PORT (of ADDRESS when given) prints \"SENDER PAYLOAD\" per datagram until SIGINT,\n"
     "SIGTERM, N datagrams or S seconds. The local address goes to standard error. Exit status 1 when\n"
     "no stack comes up or no channel can be made, 2 for bad arguments."});

const bool registeredMcast = brivanteq::registerCommand(
    {"mcast", "mcast recv GROUP:PORT --interface NAME [--count N] [--for S]",
     "receives a multicast group's datagrams on an interface", runMcast,
     "Joins GROUP on interface NAME and prints \"SENDER PAYLOAD\" per datagram until SIGINT, SIGTERM, N\n"
     "datagrams or S seconds. Exit status 1 when no receiver can be made or it fails (the interface went\n"
     "down or away), 2 for bad arguments."});

} // namespace

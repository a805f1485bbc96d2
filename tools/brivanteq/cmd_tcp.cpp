// brivanteq tcp connect [--config FILE --stack NAME] ADDRESS:PORT
// brivanteq tcp listen  [--config FILE --stack NAME] [ADDRESS:]PORT
// Like nc for this stack: standard input goes to the channel, the channel to standard output. At the
// end of input the channel is terminated and the command waits for the peer's end. Each signal
// (active, the mapped local address, end, error with its reason) is printed to standard error with a
// time stamp. listen takes one connection, then stops listening. The stack is the IN_STACK object
// NAME of the configuration FILE, or one with default options (listen: on ADDRESS when given).
//
// The in, cs and tr functions are looked up in the libraries the module loader loaded.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "host_in.hpp"
#include "host_time.hpp"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

using brivanteq::Obj;

struct Api : brivanteq::StackApi {
    void (*optionsSetAddress)(Obj **, Obj *);
    PB_BOOL (*stackUp)(Obj *);
    Obj *(*stackAddress)(Obj *);
    void (*stackUpdateAdd)(Obj *, PB_SIGNALABLE *);
    void (*stackUpdateDel)(Obj *, PB_SIGNALABLE *);
    Obj *(*tcpAddressCreate)(Obj *, PB_INT);
    Obj *(*channelTryCreate)(Obj *, Obj *, Obj *, Obj *, PB_INT, Obj *, PB_INT, Obj *);
    PB_BOOL (*channelEnd)(Obj *);
    PB_BOOL (*channelError)(Obj *);
    PB_BOOL (*channelActive)(Obj *);
    PB_BOOL (*channelMapped)(Obj *);
    Obj *(*channelMappedLocalAddress)(Obj *);
    void (*channelEndAdd)(Obj *, PB_SIGNALABLE *);
    void (*channelEndDel)(Obj *, PB_SIGNALABLE *);
    void (*channelActiveAdd)(Obj *, PB_SIGNALABLE *);
    void (*channelActiveDel)(Obj *, PB_SIGNALABLE *);
    void (*channelMappedAdd)(Obj *, PB_SIGNALABLE *);
    void (*channelMappedDel)(Obj *, PB_SIGNALABLE *);
    PB_INT (*channelSend)(Obj *, const void *, PB_INT);
    void (*channelSendAdd)(Obj *, PB_ALERTABLE *);
    void (*channelSendDel)(Obj *, PB_ALERTABLE *);
    PB_INT (*channelReceive)(Obj *, void *, PB_INT);
    void (*channelReceiveAdd)(Obj *, PB_ALERTABLE *);
    void (*channelReceiveDel)(Obj *, PB_ALERTABLE *);
    void (*channelTerminate)(Obj *);
    void (*channelTraceCompleteAnchor)(Obj *, Obj *);
    Obj *(*listenerTryCreate)(Obj *, Obj *, Obj *, Obj *, PB_INT, PB_INT, Obj *);
    Obj *(*listenerLocalAddress)(Obj *);
    Obj *(*listenerListen)(Obj *);
    void (*listenerListenAdd)(Obj *, PB_ALERTABLE *);
    void (*listenerListenDel)(Obj *, PB_ALERTABLE *);
    Obj *(*proposalAccept)(Obj *);
    Obj *(*proposalRemoteAddress)(Obj *);
    PB_BOOL (*streamNotable)(PB_INT);
};

bool findApi(Api &api, std::string &error)
{
    return brivanteq::bindStackApi(api, error) &&
           brivanteq::bindSymbols({{api.in, "inOptionsSetAddress", &api.optionsSetAddress},
                                   {api.in, "inStackUp", &api.stackUp},
                                   {api.in, "inStackAddress", &api.stackAddress},
                                   {api.in, "inStackUpdateAddSignalable", &api.stackUpdateAdd},
                                   {api.in, "inStackUpdateDelSignalable", &api.stackUpdateDel},
                                   {api.in, "inTcpAddressCreate", &api.tcpAddressCreate},
                                   {api.in, "inTcpChannelTryCreate", &api.channelTryCreate},
                                   {api.in, "inTcpChannelEnd", &api.channelEnd},
                                   {api.in, "inTcpChannelError", &api.channelError},
                                   {api.in, "inTcpChannelActive", &api.channelActive},
                                   {api.in, "inTcpChannelMapped", &api.channelMapped},
                                   {api.in, "inTcpChannelMappedLocalAddress", &api.channelMappedLocalAddress},
                                   {api.in, "inTcpChannelEndAddSignalable", &api.channelEndAdd},
                                   {api.in, "inTcpChannelEndDelSignalable", &api.channelEndDel},
                                   {api.in, "inTcpChannelActiveAddSignalable", &api.channelActiveAdd},
                                   {api.in, "inTcpChannelActiveDelSignalable", &api.channelActiveDel},
                                   {api.in, "inTcpChannelMappedAddSignalable", &api.channelMappedAdd},
                                   {api.in, "inTcpChannelMappedDelSignalable", &api.channelMappedDel},
                                   {api.in, "inTcpChannelSendBytes", &api.channelSend},
                                   {api.in, "inTcpChannelSendAddAlertable", &api.channelSendAdd},
                                   {api.in, "inTcpChannelSendDelAlertable", &api.channelSendDel},
                                   {api.in, "inTcpChannelReceiveBytes", &api.channelReceive},
                                   {api.in, "inTcpChannelReceiveAddAlertable", &api.channelReceiveAdd},
                                   {api.in, "inTcpChannelReceiveDelAlertable", &api.channelReceiveDel},
                                   {api.in, "inTcpChannelTerminate", &api.channelTerminate},
                                   {api.in, "inTcpChannelTraceCompleteAnchor", &api.channelTraceCompleteAnchor},
                                   {api.in, "inTcpChannelListenerTryCreate", &api.listenerTryCreate},
                                   {api.in, "inTcpChannelListenerLocalAddress", &api.listenerLocalAddress},
                                   {api.in, "inTcpChannelListenerListen", &api.listenerListen},
                                   {api.in, "inTcpChannelListenerListenAddAlertable", &api.listenerListenAdd},
                                   {api.in, "inTcpChannelListenerListenDelAlertable", &api.listenerListenDel},
                                   {api.in, "inTcpChannelProposalAccept", &api.proposalAccept},
                                   {api.in, "inTcpChannelProposalRemoteAddress", &api.proposalRemoteAddress},
                                   {api.tr, "trMemoryStreamNotable", &api.streamNotable}},
                                  error);
}

std::string textOf(const void *obj) { return obj ? brivanteq::textOf(obj) : "(none)"; }

// A signal of the channel (or listener) on standard error, with the time.
void event(const std::string &what)
{
    std::fprintf(stderr, "%s %s\n", brivanteq::clockText().c_str(), what.c_str());
    std::fflush(stderr);
}

// The last line of the first notable stream below root (depth first), without the writer's name.
std::string reasonBelow(const Api &api, PB_INT id, int depth = 0)
{
    if (depth > 6)
        return "";
    for (PB_INT i = 0; i < api.childrenLength(id); ++i) {
        std::string r = reasonBelow(api, api.childAt(id, i), depth + 1);
        if (!r.empty())
            return r;
    }
    if (!api.streamNotable(id))
        return "";
    pb::Ref<PB_VECTOR> lines(api.streamTexts(id));
    if (!lines || pbVectorLength(lines.get()) == 0)
        return "";
    for (PB_INT n = pbVectorLength(lines.get()) - 1; n >= 0; --n) {
        std::string line = brivanteq::text(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(lines.get(), n)));
        if (line.find("FreeFunc") != std::string::npos || line.find("HaltFunc") != std::string::npos)
            continue;
        const size_t close = line.find("] ");
        return close == std::string::npos ? line : line.substr(close + 2);
    }
    return "";
}

// "[v6]:port", "v4:port" or "port" (noAddress then true). False on a malformed text.
bool parseEndpoint(const Api &api, const std::string &s, bool portOnlyOk, pb::Ref<Obj> &address, PB_INT &port)
{
    brivanteq::Endpoint endpoint;
    if (!brivanteq::splitEndpoint(s, portOnlyOk ? 0 : 1, endpoint) || (endpoint.portOnly && !portOnlyOk))
        return false;
    port = endpoint.port;
    if (!endpoint.portOnly) {
        address = brivanteq::addressOf(api, endpoint.host);
        if (!address)
            return false;
    }
    return true;
}

int usage()
{
    brivanteq::printError("usage: brivanteq tcp connect [--config FILE --stack NAME] ADDRESS:PORT | "
                          "tcp listen [--config FILE --stack NAME] [ADDRESS:]PORT");
    return 2;
}

// Waits (bounded) until the stack is up.
bool waitUp(const Api &api, Obj *stack, int ms)
{
    for (int waited = 0; !api.stackUp(stack); waited += 100) {
        if (waited >= ms)
            return false;
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
        api.stackUpdateAdd(stack, s.get());
        if (!api.stackUp(stack))
            pbBarrierPassTimed(barrier.get(), 100);
        api.stackUpdateDel(stack, s.get());
    }
    return true;
}

// Copies standard input to the channel, then terminates it.
void pumpInput(const Api &api, Obj *channel, std::atomic<bool> &stop)
{
    static char buf[65536];
    for (;;) {
        // Bounded waits, so that the end of the channel stops the copy even while input is idle.
        pollfd p{0, POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (stop || api.channelEnd(channel))
            return;
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t off = 0;
        while (off < n && !stop && !api.channelEnd(channel)) {
            const PB_INT sent = api.channelSend(channel, buf + off, n - off);
            off += sent;
            if (sent == 0) {
                pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
                pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithBarrier(barrier.get()));
                pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
                api.channelSendAdd(channel, a.get());
                api.channelEndAdd(channel, s.get());
                pbBarrierPassTimed(barrier.get(), 1000);
                api.channelSendDel(channel, a.get());
                api.channelEndDel(channel, s.get());
            }
        }
        if (stop || api.channelEnd(channel))
            return;
    }
    api.channelTerminate(channel);
}

// Runs the connection until its end; the exit code.
int runChannel(const Api &api, Obj *channel, Obj *trace)
{
    std::atomic<bool> stop{false};
    bool active = false, mapped = false;
    std::thread input;
    static char buf[65536];
    for (;;) {
        if (!active && api.channelActive(channel)) {
            active = true;
            event("active");
            input = std::thread(pumpInput, std::cref(api), channel, std::ref(stop));
        }
        if (!mapped && api.channelMapped(channel)) {
            mapped = true;
            pb::Ref<Obj> local(api.channelMappedLocalAddress(channel));
            event("mapped " + textOf(local.get()));
        }
        PB_INT n;
        while ((n = api.channelReceive(channel, buf, sizeof buf)) > 0) {
            if (std::fwrite(buf, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
                stop = true;
                break;
            }
        }
        std::fflush(stdout);
        if (api.channelEnd(channel))
            break;
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithBarrier(barrier.get()));
        pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
        api.channelReceiveAdd(channel, a.get());
        api.channelEndAdd(channel, s.get());
        if (!active)
            api.channelActiveAdd(channel, s.get());
        if (!mapped)
            api.channelMappedAdd(channel, s.get());
        pbBarrierPassTimed(barrier.get(), 1000);
        api.channelReceiveDel(channel, a.get());
        api.channelEndDel(channel, s.get());
        api.channelActiveDel(channel, s.get());
        api.channelMappedDel(channel, s.get());
    }
    stop = true;
    const bool error = api.channelError(channel);
    event("end");
    if (error) {
        const std::string reason = reasonBelow(api, api.streamId(trace));
        event("error " + (reason.empty() ? std::string("(no reason recorded)") : reason));
    }
    if (input.joinable())
        input.join();
    return error ? 1 : 0;
}

int runTcp(int argc, char **argv)
{
    brivanteq::StackArgs args;
    if (!brivanteq::parseStackArgs(argc, argv, 1, "-", {}, args))
        return usage();
    const std::vector<std::string> &words = args.words;
    const char *config = args.config;
    if (words.size() != 2 || (words[0] != "connect" && words[0] != "listen"))
        return usage();
    const bool listen = words[0] == "listen";

    Api api{};
    if (!brivanteq::startInModule(api, findApi))
        return 1;
    pb::Ref<Obj> address;
    PB_INT port = 0;
    if (!parseEndpoint(api, words[1], listen, address, port))
        return usage();

    int code = 1;
    {
        pb::Ref<Obj> stack;
        if (config) {
            stack = brivanteq::configuredStack(api, config, args.stackName, "tcp: ");
            if (!stack)
                return 1;
        } else {
            pb::Ref<Obj> options(api.optionsCreate());
            if (listen && address)
                api.optionsSetAddress(&options, address.get());
            stack = pb::Ref<Obj>(api.stackCreate(options.get(), nullptr));
        }
        if (!waitUp(api, stack.get(), 5000)) {
            brivanteq::printError("tcp: the stack is not up");
        } else if (listen) {
            pb::Ref<Obj> trace(api.streamCreate("brivanteq tcp listen", -1));
            pb::Ref<Obj> anchor(api.anchorCreate(trace.get(), 20));
            pb::Ref<Obj> listener(api.listenerTryCreate(stack.get(), nullptr, nullptr, nullptr, port ? port : -1, 1, anchor.get()));
            if (!listener) {
                const std::string reason = reasonBelow(api, api.streamId(trace.get()));
                brivanteq::printError("tcp: cannot listen: " + reason);
            } else {
                pb::Ref<Obj> local(api.listenerLocalAddress(listener.get()));
                event("listening " + textOf(local.get()));
                pb::Ref<Obj> channel;
                while (!channel) {
                    pb::Ref<Obj> proposal(api.listenerListen(listener.get()));
                    if (proposal) {
                        pb::Ref<Obj> remote(api.proposalRemoteAddress(proposal.get()));
                        event("connection from " + textOf(remote.get()));
                        channel = pb::Ref<Obj>(api.proposalAccept(proposal.get()));
                        continue;
                    }
                    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
                    pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithBarrier(barrier.get()));
                    api.listenerListenAdd(listener.get(), a.get());
                    pbBarrierPassTimed(barrier.get(), 1000);
                    api.listenerListenDel(listener.get(), a.get());
                }
                listener.reset();
                pb::Ref<Obj> ctrace(api.streamCreate("brivanteq tcp", -1));
                pb::Ref<Obj> canchor(api.anchorCreate(ctrace.get(), 20));
                api.channelTraceCompleteAnchor(channel.get(), canchor.get());
                code = runChannel(api, channel.get(), ctrace.get());
            }
        } else {
            pb::Ref<Obj> remote(api.tcpAddressCreate(address.get(), port));
            pb::Ref<Obj> trace(api.streamCreate("brivanteq tcp connect", -1));
            pb::Ref<Obj> anchor(api.anchorCreate(trace.get(), 20));
            // Flags: no delay.
            pb::Ref<Obj> channel(api.channelTryCreate(stack.get(), nullptr, nullptr, nullptr, -1, remote.get(), 1, anchor.get()));
            if (!channel) {
                const std::string reason = reasonBelow(api, api.streamId(trace.get()));
                brivanteq::printError("tcp: cannot connect: " + reason);
            } else {
                code = runChannel(api, channel.get(), trace.get());
            }
        }
    }
    if (config)
        api.csClear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"tcp", "tcp connect|listen [--config FILE --stack NAME] [ADDRESS:]PORT",
     "copies standard input to a TCP channel and the channel to standard output", runTcp,
     "connect ADDRESS:PORT opens a channel to the address ([IPV6]:PORT for IPv6); listen [ADDRESS:]PORT\n"
     "waits for one connection on the port (0: any; on ADDRESS, or the stack's own address when none is\n"
     "given) and then stops listening. The stack is the IN_STACK object NAME of the configuration FILE,\n"
     "or one with default options. At the end of standard input the channel is terminated and the\n"
     "command waits for the peer's end. Signals (active, mapped address, end, error with its reason) are\n"
     "printed with a time stamp to standard error. Exit status 0 after an orderly end, 1 after an error\n"
     "or when the channel cannot be made, 2 on a usage error."});

} // namespace

// brivanteq_soak: the load half of scripts/soak.sh, run inside the namespaces that script made.
//
//   brivanteq_soak stack --seconds S --channels N --interface IF --network CIDR --peer-ns NS
//       One IN stack on IF with a QoS stack (voice) and a filter admitting CIDR: a TCP listener and a
//       UDP channel on it, the peer half started in namespace NS (by `ip netns exec`, ended by its
//       pid), DNS lookups through the stack all the time. After S seconds the peer closes half the
//       channels and this side terminates the rest; then everything is released and the figures
//       are printed: descriptors and VmRSS before and after, channel ends by reason, traffic.
//       Exit status 0 when no descriptor leaked, memory is back within 10 %, and every channel
//       ended with a reason.
//   brivanteq_soak peer --server ADDRESS --tcp-port P --udp-port U --channels N --seconds S
//       N TCP connections that each send a line every few seconds and read the echo, and a UDP
//       flood (bounded rate); then closes the first half and waits for the end of the rest.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cs/cs_configuration.h"
#include "in/base/in_stack.h"
#include "in/dns/in_dns_query_addresses.h"
#include "in/filter/in_filter.h"
#include "in/in_module.h"
#include "in/qos/in_qos_stack.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_listener.h"
#include "in/udp/in_udp_channel.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Args {
    std::map<std::string, std::string> values;
    std::string get(const std::string &k, const std::string &d = "") const
    {
        auto it = values.find(k);
        return it == values.end() ? d : it->second;
    }
    long num(const std::string &k, long d) const
    {
        const std::string v = get(k);
        return v.empty() ? d : std::strtol(v.c_str(), nullptr, 10);
    }
};

Args parse(int argc, char **argv, int from)
{
    Args a;
    for (int i = from; i + 1 < argc; i += 2)
        if (std::strncmp(argv[i], "--", 2) == 0)
            a.values[argv[i] + 2] = argv[i + 1];
    return a;
}

void raiseDescriptorLimit()
{
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

long descriptorCount()
{
    long n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
        --n; // the one opendir holds
    }
    return n;
}

long rssKiB()
{
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string text(const void *obj)
{
    if (!obj)
        return "none";
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s.get(), &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

// ---- peer half ----------------------------------------------------------------------------------

int runPeer(const Args &a)
{
    raiseDescriptorLimit();
    const std::string server = a.get("server");
    const int tcpPort = static_cast<int>(a.num("tcp-port", 0)), udpPort = static_cast<int>(a.num("udp-port", 0));
    const long channels = a.num("channels", 100), seconds = a.num("seconds", 10), udpRate = a.num("udp-rate", 20000);
    sockaddr_in tcpTo{}, udpTo{};
    tcpTo.sin_family = udpTo.sin_family = AF_INET;
    inet_pton(AF_INET, server.c_str(), &tcpTo.sin_addr);
    udpTo.sin_addr = tcpTo.sin_addr;
    tcpTo.sin_port = htons(static_cast<uint16_t>(tcpPort));
    udpTo.sin_port = htons(static_cast<uint16_t>(udpPort));

    struct Conn {
        int fd = -1;
        bool connected = false, eof = false;
        size_t echoed = 0;
    };
    std::vector<Conn> conns(static_cast<size_t>(channels));
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    long connected = 0, failed = 0;
    const auto start = Clock::now();
    // Connects in waves of 256 so the listener's backlog is never the limit; bounded to 60 s.
    for (size_t next = 0; next < conns.size() && secondsSince(start) < 60;) {
        const size_t wave = std::min(conns.size(), next + 256);
        for (size_t i = next; i < wave; ++i) {
            conns[i].fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (conns[i].fd < 0) {
                ++failed;
                continue;
            }
            connect(conns[i].fd, reinterpret_cast<sockaddr *>(&tcpTo), sizeof tcpTo);
        }
        for (size_t i = next; i < wave; ++i) {
            if (conns[i].fd < 0)
                continue;
            pollfd p{conns[i].fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (poll(&p, 1, 5000) == 1 && getsockopt(conns[i].fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                conns[i].connected = true;
                ++connected;
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = i;
                epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
            } else {
                ++failed;
            }
        }
        next = wave;
    }
    std::printf("peer: connected %ld failed %ld in %.1f s\n", connected, failed, secondsSince(start));
    std::fflush(stdout);

    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    char payload[200];
    std::memset(payload, 'u', sizeof payload);
    long udpSent = 0, udpEchoes = 0, tcpSent = 0, tcpEchoes = 0;
    const auto trafficStart = Clock::now();
    size_t cursor = 0;
    char buf[4096];
    while (secondsSince(trafficStart) < static_cast<double>(seconds)) {
        // UDP at a bounded rate, in 1 ms slices.
        const long due = static_cast<long>(secondsSince(trafficStart) * static_cast<double>(udpRate));
        for (int burst = 0; udpSent < due && burst < 200; ++burst, ++udpSent)
            if (sendto(udp, payload, sizeof payload, 0, reinterpret_cast<sockaddr *>(&udpTo), sizeof udpTo) < 0)
                break;
        while (recv(udp, buf, sizeof buf, 0) > 0)
            ++udpEchoes;
        // Each connection sends a line about every 5 s.
        const size_t perSlice = std::max<size_t>(1, conns.size() / 5000);
        for (size_t k = 0; k < perSlice; ++k, cursor = (cursor + 1) % conns.size())
            if (conns[cursor].connected && send(conns[cursor].fd, "ping\n", 5, MSG_NOSIGNAL) == 5)
                ++tcpSent;
        epoll_event evs[256];
        const int n = epoll_wait(ep, evs, 256, 1);
        for (int i = 0; i < n; ++i) {
            Conn &c = conns[evs[i].data.u64];
            const ssize_t got = recv(c.fd, buf, sizeof buf, 0);
            if (got > 0) {
                c.echoed += static_cast<size_t>(got);
                tcpEchoes += got / 5;
            } else if (got == 0 || errno != EAGAIN) {
                c.eof = true;
                epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
            }
        }
    }
    long earlyEof = 0;
    for (auto &c : conns)
        earlyEof += c.eof;
    // The first half closes here; the stack ends the second half, whose ends are awaited (bounded).
    const size_t half = conns.size() / 2;
    for (size_t i = 0; i < half; ++i)
        if (conns[i].fd >= 0) {
            if (!conns[i].eof)
                epoll_ctl(ep, EPOLL_CTL_DEL, conns[i].fd, nullptr);
            close(conns[i].fd);
            conns[i].fd = -1;
        }
    long waiting = 0;
    for (size_t i = half; i < conns.size(); ++i)
        waiting += conns[i].connected && !conns[i].eof;
    const auto endStart = Clock::now();
    while (waiting > 0 && secondsSince(endStart) < 60) {
        epoll_event evs[256];
        const int n = epoll_wait(ep, evs, 256, 100);
        for (int i = 0; i < n; ++i) {
            Conn &c = conns[evs[i].data.u64];
            const ssize_t got = recv(c.fd, buf, sizeof buf, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                c.eof = true;
                epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                --waiting;
            }
        }
    }
    std::printf("peer: tcp lines sent %ld echoed %ld, udp sent %ld echoed %ld, ended early %ld, "
                "second half not ended by the stack %ld\n",
                tcpSent, tcpEchoes, udpSent, udpEchoes, earlyEof, waiting);
    for (auto &c : conns)
        if (c.fd >= 0)
            close(c.fd);
    close(udp);
    close(ep);
    std::fflush(stdout);
    return waiting == 0 ? 0 : 1;
}

// ---- stack half ---------------------------------------------------------------------------------

struct Channel {
    pb::Ref<IN_TCP_CHANNEL> channel;
    bool ended = false;
    bool terminatedHere = false;
};

std::string configuration(const std::string &interface, const std::string &network)
{
    const std::string net = network.substr(0, network.find('/'));
    const std::string bits = network.substr(network.find('/') + 1);
    return R"({"objects": [
      {"name": "stack", "sort": "IN_STACK", "config": {"interface": ")" + interface + R"(", "network": ")" + network +
           R"(", "addressVersion": "IN_ADDRESS_VERSION_4"}},
      {"name": "voice", "sort": "IN_QOS_STACK", "config": {"defaults": "IN_QOS_DEFAULTS_VOICE"}},
      {"name": "admitted", "sort": "IN_FILTER", "config": {"stackName": "stack", "rebuildInterval": "300",
        "entries": [{"host": ")" + net + R"(", "flags": "IN_FILTER_ENTRY_FLAG_ADDRESS", "addressMatchingBits": ")" + bits + R"("}]}}
    ]})";
}

bool waitUp(IN_STACK *stack, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!inStackUp(stack)) {
        if (Clock::now() > until)
            return false;
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
        inStackUpdateAddSignalable(stack, s.get());
        if (!inStackUp(stack))
            pbBarrierPassTimed(barrier.get(), 100);
        inStackUpdateDelSignalable(stack, s.get());
    }
    return true;
}

pid_t startPeer(const std::string &ns, const std::string &server, long tcpPort, long udpPort, long channels, long seconds,
                const std::string &out)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(o, 2);
        const std::string self = "/proc/self/exe";
        char exe[4096];
        const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = 0;
        const std::string t = std::to_string(tcpPort), u = std::to_string(udpPort), c = std::to_string(channels),
                          s = std::to_string(seconds);
        execlp("ip", "ip", "netns", "exec", ns.c_str(), exe, "peer", "--server", server.c_str(), "--tcp-port", t.c_str(),
               "--udp-port", u.c_str(), "--channels", c.c_str(), "--seconds", s.c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid;
}

struct Phase {
    long accepted = 0, orderly = 0, terminated = 0, errors = 0, notEnded = 0;
    long udpReceived = 0, dnsOk = 0, dnsFailed = 0, dnsAbandoned = 0;
    long fdPeak = 0, rssPeak = 0;
    std::string peerStatus = "not started";
    bool made = false;
};

// One run of the load: a listener and a UDP channel on the stack, the peer process for count
// channels and seconds of traffic, DNS lookups all along; then the ends. Everything it made is
// released when it returns.
Phase runPhase(IN_STACK *stack, IN_QOS_STACK *qos, IN_FILTER *filter, const std::string &ns, const std::string &peerOut,
               long count, long seconds, bool report)
{
    Phase r;
    const int tcpPort = 5070, udpPort = 20070;
    pb::Ref<IN_ADDRESS> address(inStackAddress(stack));
    std::vector<Channel> channels;
    channels.reserve(static_cast<size_t>(count));
    std::vector<pb::Ref<IN_DNS_QUERY_ADDRESSES>> lookups;
    pb::Ref<IN_TCP_CHANNEL_LISTENER> listener(inTcpChannelListenerTryCreate(stack, qos, nullptr, filter, tcpPort, 0, nullptr));
    pb::Ref<IN_UDP_CHANNEL> udp(inUdpChannelTryCreate(stack, qos, nullptr, filter, udpPort, 0, nullptr));
    if (!listener || !udp) {
        std::fprintf(stderr, "soak: listener or UDP channel not made\n");
        return r;
    }
    r.made = true;
    const pid_t peer = startPeer(ns, text(address.get()), tcpPort, udpPort, count, seconds, peerOut);
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alert(pbAlertableCreateWithBarrier(barrier.get()));
    const char *names[] = {"servfail", "drop", "refused", "best", "nothing", "delay300-x"};
    size_t nameIndex = 0;
    static char buf[65536];
    const auto start = Clock::now();
    auto lastSample = start, lastReport = start;
    int peerWait = 0;
    bool peerDone = false, terminatedRest = false;
    auto terminateAt = Clock::time_point::max();
    // Bounded: the traffic time, then up to 120 s for the ends.
    while (secondsSince(start) < static_cast<double>(seconds) + 120) {
        pbBarrierBlock(barrier.get());
        inTcpChannelListenerListenAddAlertable(listener.get(), alert.get());
        inUdpChannelReceiveAddAlertable(udp.get(), alert.get());
        for (int i = 0; i < 256; ++i) {
            pb::Ref<IN_TCP_CHANNEL_PROPOSAL> proposal(inTcpChannelListenerListen(listener.get()));
            if (!proposal)
                break;
            Channel c;
            c.channel = pb::Ref<IN_TCP_CHANNEL>(inTcpChannelProposalAccept(proposal.get()));
            if (c.channel) {
                ++r.accepted;
                channels.push_back(std::move(c));
            }
        }
        for (int i = 0; i < 4096; ++i) {
            IN_UDP_ADDRESS *from = nullptr;
            PB_INT n = 0;
            if (!inUdpChannelReceiveBytes(udp.get(), &from, buf, sizeof buf, &n)) {
                pbObjRelease(from);
                break;
            }
            pb::Ref<IN_UDP_ADDRESS> remote(from);
            if (++r.udpReceived % 100 == 0)
                inUdpChannelSendBytes(udp.get(), remote.get(), buf, n);
        }
        long live = 0;
        for (auto &c : channels) {
            if (c.ended)
                continue;
            PB_INT n;
            while ((n = inTcpChannelReceiveBytes(c.channel.get(), buf, sizeof buf)) > 0)
                inTcpChannelSendBytes(c.channel.get(), buf, n);
            if (inTcpChannelEnd(c.channel.get())) {
                c.ended = true;
                if (inTcpChannelError(c.channel.get()))
                    ++r.errors;
                else if (c.terminatedHere)
                    ++r.terminated;
                else
                    ++r.orderly;
                c.channel.reset();
            } else {
                ++live;
            }
        }
        // DNS all through the traffic (until the ends begin), eight lookups in flight, most failing.
        for (auto &q : lookups)
            if (q && inDnsQueryAddressesEnd(q.get())) {
                (inDnsQueryAddressesError(q.get()) || inDnsQueryAddressesAddressesLength(q.get()) == 0 ? r.dnsFailed : r.dnsOk)++;
                q.reset();
            }
        lookups.erase(std::remove_if(lookups.begin(), lookups.end(), [](auto &q) { return !q; }), lookups.end());
        while (lookups.size() < 8 && terminateAt == Clock::time_point::max() && !peerDone) {
            const std::string n = std::string(names[nameIndex++ % 6]) + ".fault.test";
            pb::Ref<PB_STRING> name(pbStringCreateFromCstr(n.c_str(), -1));
            lookups.emplace_back(inDnsQueryAddressesCreate(stack, name.get(), nullptr));
        }
        if (!peerDone && waitpid(peer, &peerWait, WNOHANG) == peer)
            peerDone = true;
        // Once the peer has closed its half (their ends came in), this side ends the rest.
        if (secondsSince(start) > static_cast<double>(seconds) && terminateAt == Clock::time_point::max() &&
            (r.orderly + r.errors >= r.accepted / 2 || peerDone))
            terminateAt = Clock::now() + std::chrono::seconds(1);
        if (!terminatedRest && Clock::now() >= terminateAt) {
            terminatedRest = true;
            for (auto &c : channels)
                if (!c.ended) {
                    c.terminatedHere = true;
                    inTcpChannelTerminate(c.channel.get());
                }
        }
        if (secondsSince(lastSample) >= 1) {
            lastSample = Clock::now();
            r.fdPeak = std::max(r.fdPeak, descriptorCount());
            r.rssPeak = std::max(r.rssPeak, rssKiB());
        }
        if (report && secondsSince(lastReport) >= 10) {
            lastReport = Clock::now();
            std::printf("soak: %.0f s: %ld channels live (%ld accepted), %ld datagrams, dns %ld ok %ld failed, "
                        "%ld descriptors, VmRSS %ld KiB\n",
                        secondsSince(start), live, r.accepted, r.udpReceived, r.dnsOk, r.dnsFailed, descriptorCount(), rssKiB());
            std::fflush(stdout);
        }
        if (terminatedRest && live == 0 && peerDone && lookups.empty())
            break;
        pbBarrierPassTimed(barrier.get(), 20);
        inTcpChannelListenerListenDelAlertable(listener.get(), alert.get());
        inUdpChannelReceiveDelAlertable(udp.get(), alert.get());
    }
    for (auto &c : channels)
        r.notEnded += !c.ended;
    r.dnsAbandoned = static_cast<long>(lookups.size());
    if (!peerDone) {
        kill(peer, SIGTERM);
        waitpid(peer, &peerWait, 0);
    }
    r.peerStatus = WIFEXITED(peerWait) ? "exit " + std::to_string(WEXITSTATUS(peerWait))
                                       : "signal " + std::to_string(WTERMSIG(peerWait));
    return r;
}

// Descriptors and VmRSS once what was released has gone (the runtime's threads may still be
// finishing it): sampled for a bounded time until back at the given level.
void settle(long fdLevel, long rssLevel, long &fd, long &rss)
{
    const auto start = Clock::now();
    do {
        malloc_trim(0);
        fd = descriptorCount();
        rss = rssKiB();
        if (fd <= fdLevel && rss <= rssLevel + rssLevel / 10)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (secondsSince(start) < 10);
}

int runStack(const Args &a)
{
    raiseDescriptorLimit();
    const long seconds = a.num("seconds", 60), channelCount = a.num("channels", 10000);
    const long warmChannels = a.num("warm-up-channels", 1000), warmSeconds = a.num("warm-up-seconds", 5);
    const std::string ns = a.get("peer-ns", "peer"), peerOut = a.get("peer-out", "/tmp/brivanteq-soak-peer.txt");
    if (!inModule()->startup()) {
        std::fprintf(stderr, "soak: the in module did not start\n");
        return 1;
    }
    long fdStart = 0, rssStart = 0, fdBefore = 0, rssBefore = 0, fdAfter = 0, rssAfter = 0;
    Phase warm, run;
    {
        const std::string cfg = configuration(a.get("interface", "soak0"), a.get("network", "198.51.100.0/24"));
        PB_STRING *why = nullptr;
        pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonCstr(cfg.c_str(), -1, &why));
        if (!store || !csConfigurationTryLoadStore(store.get(), &why)) {
            std::fprintf(stderr, "soak: configuration not loaded: %s\n", text(why).c_str());
            pbObjRelease(why);
            inModule()->shutdown();
            inModule()->shutdownWait();
            return 1;
        }
        pb::Ref<IN_STACK> stack(reinterpret_cast<IN_STACK *>(csConfigurationObjectCstr("stack")));
        pb::Ref<IN_QOS_STACK> qos(reinterpret_cast<IN_QOS_STACK *>(csConfigurationObjectCstr("voice")));
        pb::Ref<IN_FILTER> filter(reinterpret_cast<IN_FILTER *>(csConfigurationObjectCstr("admitted")));
        if (!stack || !waitUp(stack.get(), 10000)) {
            std::fprintf(stderr, "soak: the stack is not up\n");
        } else {
            pb::Ref<IN_ADDRESS> address(inStackAddress(stack.get()));
            malloc_trim(0);
            fdStart = descriptorCount();
            rssStart = rssKiB();
            std::printf("soak: stack up on %s: %ld descriptors, VmRSS %ld KiB\n", text(address.get()).c_str(), fdStart, rssStart);
            // A warm-up of the same load, smaller and shorter: what the runtime keeps for the process
            // life once used (object caches, the resolver's, the bounded trace history) is then in
            // the level the soak run is measured against.
            warm = runPhase(stack.get(), qos.get(), filter.get(), ns, peerOut, std::min(warmChannels, channelCount), warmSeconds, false);
            settle(fdStart, rssStart, fdBefore, rssBefore);
            std::printf("soak: after a warm-up with %ld channels for %ld s (%s ended, peer %s): %ld descriptors, VmRSS %ld KiB\n",
                        warm.accepted, warmSeconds, warm.notEnded == 0 ? "all" : "not all", warm.peerStatus.c_str(),
                        fdBefore, rssBefore);
            std::fflush(stdout);
            if (warm.made)
                run = runPhase(stack.get(), qos.get(), filter.get(), ns, peerOut, channelCount, seconds, true);
        }
        filter.reset();
        qos.reset();
        stack.reset();
        csConfigurationClear();
    }
    settle(fdBefore, rssBefore, fdAfter, rssAfter);
    std::printf("soak: peer %s; its report:\n", run.peerStatus.c_str());
    std::ifstream peerReport(peerOut);
    for (std::string line; std::getline(peerReport, line);)
        std::printf("  %s\n", line.c_str());
    std::printf("soak: channels accepted %ld of %ld: ended by the peer %ld, terminated here %ld, with an error %ld, not ended %ld\n",
                run.accepted, channelCount, run.orderly, run.terminated, run.errors, run.notEnded);
    std::printf("soak: datagrams received %ld; dns lookups ok %ld, failed %ld, abandoned %ld\n", run.udpReceived, run.dnsOk,
                run.dnsFailed, run.dnsAbandoned);
    std::printf("soak: descriptors at start %ld, before %ld, peak %ld, after %ld (stack and modules still up)\n", fdStart,
                fdBefore, run.fdPeak, fdAfter);
    std::printf("soak: VmRSS at start %ld KiB, before %ld KiB, peak %ld KiB, after %ld KiB (%+.1f %% of before)\n", rssStart,
                rssBefore, run.rssPeak, rssAfter,
                rssBefore > 0 ? 100.0 * static_cast<double>(rssAfter - rssBefore) / static_cast<double>(rssBefore) : 0.0);
    const bool ok = run.made && fdAfter <= fdBefore && rssAfter <= rssBefore + rssBefore / 10 && run.notEnded == 0 &&
                    run.accepted == channelCount && run.peerStatus == "exit 0";
    std::printf("soak: %s\n", ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    inModule()->shutdown();
    inModule()->shutdownWait();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc >= 2 && std::strcmp(argv[1], "peer") == 0)
        return runPeer(parse(argc, argv, 2));
    if (argc >= 2 && std::strcmp(argv[1], "stack") == 0)
        return runStack(parse(argc, argv, 2));
    std::fprintf(stderr, "usage: brivanteq_soak stack|peer --option value ...\n");
    return 2;
}

// The interface monitor next to what a program would do by hand, in a namespace of its own (run it as
// root under tests/support/netns_launch.sh):
// - one poll cycle (interface list, address walk, every interface's snapshot) at 3, 50, 200 and 500
//   veth interfaces, against one rtnetlink RTM_GETLINK + RTM_GETADDR dump of the same interfaces;
// - an IPv6 address add or delete (no ARP pauses; iterations alternate, so time per iteration is time
//   per operation), against the same requests with acknowledgement on one netlink socket kept open,
//   on a socket of their own each, and against `ip addr add` / `ip addr del`;
// - the time from an address request to the kernel to the interface's update signal (without the
//   kernel's change reports the 5 s poll would bound it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "../bench_ratio.hpp"

#include "in/in_module.h"
#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"

namespace {

int veths = 0; // veth interfaces made so far (their peers live in namespace "peer")

bool shell(const std::string &command) { return std::system(command.c_str()) == 0; }

void ensureVeths(int count)
{
    if (veths >= count)
        return;
    std::string batch;
    for (int i = veths; i < count; ++i)
        batch += "link add bv" + std::to_string(i) + " type veth peer name bp" + std::to_string(i) + " netns peer\n" +
                 "link set bv" + std::to_string(i) + " up\n";
    FILE *p = popen("ip -batch -", "w");
    fputs(batch.c_str(), p);
    if (pclose(p) != 0)
        std::fprintf(stderr, "ip -batch failed\n");
    veths = count;
    in___NwInterfacesPollNow(); // the new interfaces are created outside the measured cycles
}

void BM_PollCycle(benchmark::State &state)
{
    ensureVeths(static_cast<int>(state.range(0)));
    for (auto _ : state)
        in___NwInterfacesPollNow();
    state.counters["interfaces"] = static_cast<double>(pbVectorLength(pb::Ref<PB_VECTOR>(inNwInterfacesVector()).get()));
}

// Reads replies until the dump's NLMSG_DONE.
void readDump(int fd)
{
    alignas(4) static char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        int left = static_cast<int>(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left))
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                return;
    }
}

void dump(int fd, int type, int family)
{
    struct {
        nlmsghdr h;
        rtgenmsg g;
    } req{};
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = static_cast<uint16_t>(type);
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.g.rtgen_family = static_cast<unsigned char>(family);
    send(fd, &req, sizeof req, 0);
    readDump(fd);
}

void BM_RtnetlinkDump(benchmark::State &state)
{
    ensureVeths(static_cast<int>(state.range(0)));
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    for (auto _ : state) {
        dump(fd, RTM_GETLINK, AF_PACKET);
        dump(fd, RTM_GETADDR, AF_UNSPEC);
    }
    close(fd);
}

pb::Ref<PB_STRING> str(const char *s) { return pb::Ref<PB_STRING>(pbStringCreateFromCstr(s, -1)); }

void BM_AddDelOurs(benchmark::State &state)
{
    pb::Ref<IN_NW_INTERFACE> vA(inNwInterfacesInterfaceByIdentifier(str("vA").get()));
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromString(str("2001:db8::55").get()));
    pb::Ref<IN_NETWORK> n(inNetworkTryCreateFromString(str("2001:db8::/64").get()));
    bool added = false;
    for (auto _ : state) {
        const bool ok = added ? in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), a.get())
                              : in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), a.get(), n.get());
        if (!ok) {
            state.SkipWithError("add or delete failed");
            break;
        }
        added = !added;
    }
    if (added)
        in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), a.get());
}

// An address request with acknowledgement on fd; true when the kernel acknowledged success.
bool rawRequest(int fd, int type, int flags, int index, unsigned char last = 0x56)
{
    static uint32_t sequence = 0;
    struct {
        nlmsghdr h;
        ifaddrmsg a;
        rtattr r;
        unsigned char address[16];
    } req{};
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = static_cast<uint16_t>(type);
    req.h.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    req.h.nlmsg_seq = ++sequence;
    req.a.ifa_family = AF_INET6;
    req.a.ifa_prefixlen = 64;
    req.a.ifa_index = static_cast<unsigned>(index);
    req.r.rta_len = sizeof(rtattr) + 16;
    req.r.rta_type = IFA_LOCAL;
    const unsigned char address[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, last};
    std::memcpy(req.address, address, 16);
    if (send(fd, &req, sizeof req, 0) != static_cast<ssize_t>(sizeof req))
        return false;
    alignas(4) char reply[1024];
    const ssize_t n = recv(fd, reply, sizeof reply, 0);
    const auto *h = reinterpret_cast<const nlmsghdr *>(reply);
    return n >= static_cast<ssize_t>(sizeof(nlmsghdr) + 4) && h->nlmsg_type == NLMSG_ERROR &&
           h->nlmsg_seq == req.h.nlmsg_seq && reinterpret_cast<const nlmsgerr *>(NLMSG_DATA(h))->error == 0;
}

int rawSocket() { return socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE); }

// The same request on a socket of its own.
bool rawRequest(int type, int flags, int index, unsigned char last = 0x56)
{
    const int fd = rawSocket();
    const bool ok = rawRequest(fd, type, flags, index, last);
    close(fd);
    return ok;
}

// The peer: one socket for every request, as a program that changes addresses would keep it.
void BM_AddDelRawNetlink(benchmark::State &state)
{
    const int index = static_cast<int>(if_nametoindex("vA"));
    const int fd = rawSocket();
    bool added = false;
    for (auto _ : state) {
        const bool ok = added ? rawRequest(fd, RTM_DELADDR, 0, index)
                              : rawRequest(fd, RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, index);
        if (!ok) {
            state.SkipWithError("raw request failed");
            break;
        }
        added = !added;
    }
    if (added)
        rawRequest(fd, RTM_DELADDR, 0, index);
    close(fd);
}

void BM_AddDelRawNetlinkSocketEach(benchmark::State &state)
{
    const int index = static_cast<int>(if_nametoindex("vA"));
    bool added = false;
    for (auto _ : state) {
        const bool ok = added ? rawRequest(RTM_DELADDR, 0, index)
                              : rawRequest(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, index);
        if (!ok) {
            state.SkipWithError("raw request failed");
            break;
        }
        added = !added;
    }
    if (added)
        rawRequest(RTM_DELADDR, 0, index);
}

void BM_AddDelIpCommand(benchmark::State &state)
{
    bool added = false;
    for (auto _ : state) {
        if (!shell(added ? "ip addr del 2001:db8::57/64 dev vA" : "ip addr add 2001:db8::57/64 dev vA")) {
            state.SkipWithError("ip failed");
            break;
        }
        added = !added;
    }
    if (added)
        shell("ip addr del 2001:db8::57/64 dev vA");
}

// From an address request to the kernel to the update signal of the interface: the kernel's change
// report wakes the list at once (without it the 5 s poll would).
void BM_UpdateSignalAfterAdd(benchmark::State &state)
{
    pb::Ref<IN_NW_INTERFACE> vA(inNwInterfacesInterfaceByIdentifier(str("vA").get()));
    const int index = static_cast<int>(if_nametoindex("vA"));
    unsigned char k = 0;
    double worst = 0;
    for (auto _ : state) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        inNwInterfaceUpdateAddSignalable(vA.get(), signalable.get());
        const unsigned char last = static_cast<unsigned char>(1 + k++ % 200);
        const auto start = std::chrono::steady_clock::now();
        rawRequest(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, index, last);
        const bool woke = pbBarrierPassTimed(barrier.get(), 10000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        inNwInterfaceUpdateDelSignalable(vA.get(), signalable.get());
        rawRequest(RTM_DELADDR, 0, index, last);
        in___NwInterfacesPollNow();
        if (!woke) {
            state.SkipWithError("no update signal within 10 s");
            break;
        }
        worst = seconds > worst ? seconds : worst;
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (geteuid() != 0 || !shell("findmnt -n -o FSTYPE /run | grep -q tmpfs")) {
        std::fprintf(stderr, "run as root under tests/support/netns_launch.sh\n");
        return 1;
    }
    if (!shell("ip netns add peer && ip link add vA type veth peer name vB netns peer && ip link set vA up"))
        return 1;
    if (!inModule()->startup())
        return 1;
    benchmark::RegisterBenchmark("BM_AddDelOurs", BM_AddDelOurs);
    benchmark::RegisterBenchmark("BM_AddDelRawNetlink", BM_AddDelRawNetlink);
    benchmark::RegisterBenchmark("BM_AddDelRawNetlinkSocketEach", BM_AddDelRawNetlinkSocketEach);
    benchmark::RegisterBenchmark("BM_AddDelIpCommand", BM_AddDelIpCommand)->Iterations(200);
    benchmark::RegisterBenchmark("BM_UpdateSignalAfterAdd", BM_UpdateSignalAfterAdd)
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);
    std::vector<bench::RatioReporter::Pair> pairs = {{"BM_AddDelOurs", "BM_AddDelRawNetlink"},
                                                     {"BM_AddDelOurs", "BM_AddDelRawNetlinkSocketEach"},
                                                     {"BM_AddDelOurs", "BM_AddDelIpCommand"}};
    static std::vector<std::string> names;
    names.reserve(16);
    for (int n : {3, 50, 200, 500}) {
        benchmark::RegisterBenchmark("BM_PollCycle", BM_PollCycle)->Arg(n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_RtnetlinkDump", BM_RtnetlinkDump)->Arg(n)->Unit(benchmark::kMicrosecond);
        names.push_back("BM_PollCycle/" + std::to_string(n));
        names.push_back("BM_RtnetlinkDump/" + std::to_string(n));
        pairs.push_back({names[names.size() - 2].c_str(), names.back().c_str()});
    }
    bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    inModule()->shutdown();
    inModule()->shutdownWait();
    return 0;
}

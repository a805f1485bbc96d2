// 200-byte datagrams on loopback from a sender thread that sends as fast as it can: received one by
// one through a UDP channel (inUdpChannelReceiveBytes into the caller's area, inUdpChannelReceive
// into a packet) against recvfrom on a non-blocking socket with epoll_wait when it runs dry; and
// sends through the channel to one destination against sendto. A malloc hook counts allocations on
// the measuring thread: the bytes forms from a steady sender and to the cached destination must
// make none per datagram. The drain pair times the receive path alone on a burst queued beforehand.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../bench_ratio.hpp"
#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/in_module.h"
#include "in/udp/in_udp_channel.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
thread_local bool counting = false;
thread_local long long allocations = 0;
} // namespace

extern "C" void *malloc(size_t n)
{
    if (counting)
        ++allocations;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t m)
{
    if (counting)
        ++allocations;
    return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, n);
}

namespace {

constexpr int kPayload = 200;
IN_STACK *stack = nullptr;

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Sends 200-byte datagrams to port until stopped.
struct Sender {
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit Sender(int port)
    {
        thread = std::thread([this, port] {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in to = loopback(port);
            char payload[kPayload] = {1};
            while (!stop.load(std::memory_order_relaxed))
                sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            close(fd);
        });
    }
    ~Sender()
    {
        stop = true;
        thread.join();
    }
};

pb::Ref<IN_UDP_CHANNEL> makeChannel()
{
    return pb::Ref<IN_UDP_CHANNEL>(inUdpChannelTryCreate(stack, nullptr, nullptr, nullptr, IN_UDP_PORT_INVALID, 0, nullptr));
}

int portOf(IN_UDP_CHANNEL *ch)
{
    pb::Ref<IN_UDP_ADDRESS> local(inUdpChannelLocalAddress(ch));
    return static_cast<int>(inUdpAddressPort(local.get()));
}

// Both receive pairs wait the same way when the socket runs dry: a barrier made once is blocked,
// a registration asks to have it opened when the socket is readable again (at once when it already
// is), and the receiver passes it. For the channel the registration goes to its file, which the
// library's reactor thread opens; for the plain socket to a hand-made reactor of the same shape (an
// epoll thread, a ready flag under a mutex, a report count), so the kernel's wake-ups and the
// thread hops cost both sides alike and the pair differs only in the receive path.
struct Waiter {
    pb::Ref<PB_BARRIER> barrier{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_ALERTABLE> alertable{pbAlertableCreateWithBarrier(barrier.get())};
};

void waitReadable(IN_UDP_CHANNEL *ch, Waiter &w)
{
    pbBarrierBlock(w.barrier.get());
    inUdpChannelReceiveAddAlertable(ch, w.alertable.get());
    pbBarrierPassTimed(w.barrier.get(), 1000);
    inUdpChannelReceiveDelAlertable(ch, w.alertable.get());
}

// A non-blocking socket on loopback, its port, and an epoll thread that opens the waiting barrier.
struct HandReactor {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int ep = epoll_create1(0);
    int port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    bool ready = true;
    bool waiting = false;
    std::atomic<uint64_t> reports{0};
    Waiter waiter;
    std::thread thread;

    HandReactor()
    {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        thread = std::thread([this] {
            epoll_event out[16];
            while (!stop.load(std::memory_order_relaxed)) {
                if (epoll_wait(ep, out, 16, 50) <= 0)
                    continue;
                std::lock_guard<std::mutex> lock(mutex);
                ready = true;
                reports.fetch_add(1, std::memory_order_release);
                if (waiting) {
                    waiting = false;
                    pbBarrierUnblock(waiter.barrier.get());
                }
            }
        });
    }
    ~HandReactor()
    {
        stop = true;
        thread.join();
        close(ep);
        close(fd);
    }
    // recvfrom; on EAGAIN the socket is no longer ready unless a report came meanwhile.
    bool receive(char *area, size_t capacity)
    {
        const uint64_t before = reports.load(std::memory_order_acquire);
        sockaddr_in6 from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, area, capacity, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n >= 0) {
            benchmark::DoNotOptimize(n);
            return true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (reports.load(std::memory_order_relaxed) == before)
            ready = false;
        return false;
    }
    void wait()
    {
        pbBarrierBlock(waiter.barrier.get());
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (ready)
                return;
            waiting = true;
        }
        pbBarrierPassTimed(waiter.barrier.get(), 1000);
        std::lock_guard<std::mutex> lock(mutex);
        waiting = false;
    }
};

// Context switches of the calling thread so far (voluntary: it slept, on a wait or a contended lock).
long long switches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// waits: how often the receiver ran dry and waited (negative for the send benchmarks); the
// receiver's sleeps are counted from switchesBefore.
void report(benchmark::State &state, long long allocs, long long waits, long long switchesBefore = -1)
{
    state.SetItemsProcessed(state.iterations());
    if (switchesBefore >= 0)
        state.counters["sleeps_per_datagram"] =
            static_cast<double>(switches() - switchesBefore) / static_cast<double>(state.iterations());
    state.counters["allocs_per_datagram"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    if (waits >= 0)
        state.counters["waits_per_datagram"] = static_cast<double>(waits) / static_cast<double>(state.iterations());
}

void BM_ReceiveBytesOurs(benchmark::State &state)
{
    pb::Ref<IN_UDP_CHANNEL> ch = makeChannel();
    Sender sender(portOf(ch.get()));
    Waiter w;
    pb::Ref<IN_UDP_ADDRESS> from;
    char area[2048];
    PB_INT n = 0;
    // Warm up: the first datagram makes the sender object, the first wait the file's waiter list, the
    // first backlog the read-ahead slots (a thousand datagrams meet one).
    for (int i = 0; i < 1000; ++i)
        while (!inUdpChannelReceiveBytes(ch.get(), &from, area, sizeof area, &n))
            waitReadable(ch.get(), w);
    long long waits = 0;
    const long long switchesBefore = switches();
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        while (!inUdpChannelReceiveBytes(ch.get(), &from, area, sizeof area, &n)) {
            waitReadable(ch.get(), w);
            ++waits;
        }
        benchmark::DoNotOptimize(n);
    }
    counting = false;
    report(state, allocations, waits, switchesBefore);
}

void BM_ReceiveOurs(benchmark::State &state)
{
    pb::Ref<IN_UDP_CHANNEL> ch = makeChannel();
    Sender sender(portOf(ch.get()));
    Waiter w;
    long long waits = 0;
    const long long switchesBefore = switches();
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        pb::Ref<IN_UDP_PACKET> p(inUdpChannelReceive(ch.get(), -1));
        while (!p) {
            waitReadable(ch.get(), w);
            ++waits;
            p.reset(inUdpChannelReceive(ch.get(), -1));
        }
        benchmark::DoNotOptimize(p.get());
    }
    counting = false;
    report(state, allocations, waits, switchesBefore);
}

void BM_ReceiveRawReactor(benchmark::State &state)
{
    HandReactor r;
    Sender sender(r.port);
    char area[2048];
    long long waits = 0;
    const long long switchesBefore = switches();
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        while (!r.receive(area, sizeof area)) {
            r.wait();
            ++waits;
        }
    }
    counting = false;
    report(state, allocations, waits, switchesBefore);
}

// The receiving thread waits in epoll_wait itself: no thread hop, the cheapest wake-up there is.
void BM_ReceiveRawEpoll(benchmark::State &state)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    const int ep = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    Sender sender(ntohs(a.sin_port));
    char area[2048];
    long long waits = 0;
    const long long switchesBefore = switches();
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        for (;;) {
            sockaddr_in6 from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = recvfrom(fd, area, sizeof area, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n >= 0) {
                benchmark::DoNotOptimize(n);
                break;
            }
            epoll_event out{};
            epoll_wait(ep, &out, 1, 1000);
            ++waits;
        }
    }
    counting = false;
    report(state, allocations, waits, switchesBefore);
    close(ep);
    close(fd);
}

// The receive path's own cost: 256 datagrams queued first (not timed), then drained and timed; the
// time reported is per burst, items_per_second per datagram.
constexpr int kBurst = 128;

void fill(int fd, int port)
{
    const sockaddr_in to = loopback(port);
    char payload[kPayload] = {3};
    for (int i = 0; i < kBurst; ++i)
        sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

void BM_DrainBytesOurs(benchmark::State &state)
{
    pb::Ref<IN_UDP_CHANNEL> ch = makeChannel();
    const int port = portOf(ch.get());
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    pb::Ref<IN_UDP_ADDRESS> from;
    char area[2048];
    PB_INT n = 0;
    long long drained = 0;
    for (auto _ : state) {
        fill(out, port);
        int got = 0;
        const auto start = std::chrono::steady_clock::now();
        while (got < kBurst && inUdpChannelReceiveBytes(ch.get(), &from, area, sizeof area, &n))
            ++got;
        const auto end = std::chrono::steady_clock::now();
        drained += got;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Whatever did not arrive yet is taken before the next round.
        while (inUdpChannelReceiveBytes(ch.get(), &from, area, sizeof area, &n))
            ;
    }
    state.SetItemsProcessed(drained);
    state.counters["delivered"] = static_cast<double>(drained) / static_cast<double>(state.iterations() * kBurst);
    close(out);
}

// withReactor: the socket is also watched by a thread in epoll_wait, as a hand-made reactor (and
// the channel's file) would do, so that the kernel's wake-ups on arrival cost both sides alike.
void drainRaw(benchmark::State &state, bool withReactor)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    std::atomic<bool> stop{false};
    std::thread reactor;
    const int ep = epoll_create1(0);
    if (withReactor) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        reactor = std::thread([&] {
            epoll_event out[16];
            while (!stop.load(std::memory_order_relaxed))
                epoll_wait(ep, out, 16, 50);
        });
    }
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    char area[2048];
    long long drained = 0;
    for (auto _ : state) {
        fill(out, ntohs(a.sin_port));
        int got = 0;
        const auto start = std::chrono::steady_clock::now();
        for (; got < kBurst; ++got) {
            sockaddr_in6 from{};
            socklen_t fromLen = sizeof from;
            if (recvfrom(fd, area, sizeof area, 0, reinterpret_cast<sockaddr *>(&from), &fromLen) < 0)
                break;
        }
        const auto end = std::chrono::steady_clock::now();
        drained += got;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (recv(fd, area, sizeof area, 0) >= 0)
            ;
    }
    state.SetItemsProcessed(drained);
    state.counters["delivered"] = static_cast<double>(drained) / static_cast<double>(state.iterations() * kBurst);
    stop = true;
    if (reactor.joinable())
        reactor.join();
    close(ep);
    close(out);
    close(fd);
}

void BM_DrainRaw(benchmark::State &state) { drainRaw(state, false); }
void BM_DrainRawEpoll(benchmark::State &state) { drainRaw(state, true); }

void BM_SendBytesOurs(benchmark::State &state)
{
    pb::Ref<IN_UDP_CHANNEL> sink = makeChannel(); // nobody reads it: the kernel drops what overflows
    pb::Ref<IN_UDP_CHANNEL> ch = makeChannel();
    pb::Ref<IN_UDP_ADDRESS> to(inUdpChannelLocalAddress(sink.get()));
    char payload[kPayload] = {2};
    inUdpChannelSendBytes(ch.get(), to.get(), payload, sizeof payload);
    allocations = 0;
    counting = true;
    for (auto _ : state)
        inUdpChannelSendBytes(ch.get(), to.get(), payload, sizeof payload);
    counting = false;
    report(state, allocations, -1);
}

void BM_SendRaw(benchmark::State &state)
{
    pb::Ref<IN_UDP_CHANNEL> sink = makeChannel();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const sockaddr_in to = loopback(portOf(sink.get()));
    char payload[kPayload] = {2};
    allocations = 0;
    counting = true;
    for (auto _ : state)
        sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    counting = false;
    report(state, allocations, -1);
    close(fd);
}

// The sender bounds the wall time of the receive pairs, so their ratio stays near 1 whatever the
// receive path costs; the receiving thread's CPU time per datagram (its receive calls and its waits)
// shows that cost. These ratios are printed after the wall-time ones, from the medians too.
class UdpReporter : public bench::RatioReporter {
public:
    UdpReporter(std::vector<Pair> pairs, std::vector<Pair> cpuPairs)
        : bench::RatioReporter(std::move(pairs)), cpuPairs_(std::move(cpuPairs))
    {
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        bench::RatioReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && (r.run_type != Run::RT_Aggregate || r.aggregate_name == "median"))
                cpu_[r.run_name.function_name][r.run_type == Run::RT_Aggregate] = r.GetAdjustedCPUTime();
    }
    void Finalize() override
    {
        bench::RatioReporter::Finalize();
        for (const Pair &p : cpuPairs_) {
            const double a = cpu(p.ours), b = cpu(p.peer);
            if (a > 0 && b > 0)
                std::printf("ratio cpu %-28s / %-28s %.2f\n", p.ours, p.peer, a / b);
        }
        std::fflush(stdout);
    }

private:
    double cpu(const std::string &name) const
    {
        auto it = cpu_.find(name);
        if (it == cpu_.end())
            return 0;
        return it->second[1] > 0 ? it->second[1] : it->second[0];
    }
    std::vector<Pair> cpuPairs_;
    std::map<std::string, std::array<double, 2>> cpu_; // [single run, median]
};

} // namespace

int main(int argc, char **argv)
{
    // The receive pairs share the machine with whatever else runs: repetitions interleave, so a pair's
    // sides see the same load (a flag given on the command line wins).
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (!inModule()->startup())
        return 1;
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        pb::Ref<PB_STRING> text(pbStringCreateFromCstr("127.0.0.1", -1));
        pb::Ref<IN_ADDRESS> address(inAddressTryCreateFromString(text.get()));
        inOptionsSetAddress(&options, address.get());
        stack = inStackCreate(options.get(), nullptr);
        for (int i = 0; i < 50 && !(inStackUp(stack) && inStackHasAddress(stack)); ++i) {
            pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
            pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
            inStackUpdateAddSignalable(stack, s.get());
            if (!(inStackUp(stack) && inStackHasAddress(stack)))
                pbBarrierPassTimed(barrier.get(), 200);
            inStackUpdateDelSignalable(stack, s.get());
        }
        if (!inStackUp(stack)) {
            std::fprintf(stderr, "the stack on 127.0.0.1 did not come up\n");
            return 1;
        }
    }
    // The receive pairs run in many short repetitions (each some 10 000 datagrams), interleaved, so
    // that the load of the machine changes under both sides alike; the median counts.
    for (auto *b : {benchmark::RegisterBenchmark("BM_ReceiveBytesOurs", BM_ReceiveBytesOurs),
                    benchmark::RegisterBenchmark("BM_ReceiveOurs", BM_ReceiveOurs),
                    benchmark::RegisterBenchmark("BM_ReceiveRawReactor", BM_ReceiveRawReactor),
                    benchmark::RegisterBenchmark("BM_ReceiveRawEpoll", BM_ReceiveRawEpoll)})
        b->UseRealTime()->MinTime(0.1)->Repetitions(20);
    for (auto *b : {benchmark::RegisterBenchmark("BM_SendBytesOurs", BM_SendBytesOurs),
                    benchmark::RegisterBenchmark("BM_SendRaw", BM_SendRaw)})
        b->UseRealTime();
    for (auto *b : {benchmark::RegisterBenchmark("BM_DrainBytesOurs", BM_DrainBytesOurs),
                    benchmark::RegisterBenchmark("BM_DrainRaw", BM_DrainRaw),
                    benchmark::RegisterBenchmark("BM_DrainRawEpoll", BM_DrainRawEpoll)})
        b->UseManualTime();
    UdpReporter reporter({{"BM_ReceiveBytesOurs", "BM_ReceiveRawReactor"},
                          {"BM_ReceiveOurs", "BM_ReceiveRawReactor"},
                          {"BM_ReceiveBytesOurs", "BM_ReceiveRawEpoll"},
                          {"BM_ReceiveOurs", "BM_ReceiveRawEpoll"},
                          {"BM_DrainBytesOurs", "BM_DrainRawEpoll"},
                          {"BM_DrainBytesOurs", "BM_DrainRaw"},
                          {"BM_SendBytesOurs", "BM_SendRaw"}},
                         {{"BM_ReceiveBytesOurs", "BM_ReceiveRawReactor"},
                          {"BM_ReceiveOurs", "BM_ReceiveRawReactor"},
                          {"BM_ReceiveBytesOurs", "BM_ReceiveRawEpoll"},
                          {"BM_ReceiveOurs", "BM_ReceiveRawEpoll"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    pbObjRelease(stack);
    inModule()->shutdown();
    inModule()->shutdownWait();
    return 0;
}

// TCP channels over loopback against plain sockets in the same run:
// - bulk transfer over one connection in 64 KiB writes, sender and receiver on their own threads
//   woken by alertables, against a raw epoll sender/receiver pair;
// - 64-byte ping-pong between two channels against the same over bare unix files;
// - connection set-up with 0, 4 000, 8 000 and 12 000 connections already live, against plain
//   non-blocking connects;
// - the descriptors and user memory that 10 000 idle channels take (counters of BM_IdleChannels).
// Run as root (descriptor limit, port range) in a namespace of its own:
//   sudo tests/support/netns_launch.sh build-bench/bin/bench_in_tcp
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_ratio.hpp"
#include "in/base/in_stack.h"
#include "in/in_module.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_listener.h"
#include "in/tcp/in_tcp_flags.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "tr/tr_system.h"
#include "unix/unix_file.h"

namespace {

constexpr PB_INT kChunk = 64 * 1024;
constexpr int64_t kBulkBytes = 64LL * 1024 * 1024;

IN_STACK *gStack = nullptr;

pb::Ref<IN_ADDRESS> loopback()
{
    pb::Ref<PB_STRING> s(pbStringCreateFromCstr("127.0.0.1", -1));
    return pb::Ref<IN_ADDRESS>(inAddressTryCreateFromString(s.get()));
}

// Waits (bounded) on an alertable registration or a signal of the channel.
// One barrier per thread, blocked again before each wait, as a driver that lives with its channel does.
struct Waiter {
    pb::Ref<PB_BARRIER> barrier{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_ALERTABLE> alertable{pbAlertableCreateWithBarrier(barrier.get())};
    pb::Ref<PB_SIGNALABLE> signalable{pbSignalableCreateWithBarrier(barrier.get())};
};

void waitChannel(IN_TCP_CHANNEL *ch, bool send)
{
    thread_local Waiter w;
    PB_BARRIER *barrier = w.barrier.get();
    PB_ALERTABLE *a = w.alertable.get();
    PB_SIGNALABLE *s = w.signalable.get();
    pbBarrierBlock(barrier);
    if (send)
        inTcpChannelSendAddAlertable(ch, a);
    else
        inTcpChannelReceiveAddAlertable(ch, a);
    inTcpChannelEndAddSignalable(ch, s);
    pbBarrierPassTimed(barrier, 1000);
    if (send)
        inTcpChannelSendDelAlertable(ch, a);
    else
        inTcpChannelReceiveDelAlertable(ch, a);
    inTcpChannelEndDelSignalable(ch, s);
}

// A connected pair of our channels: one made by connect, one accepted by a listener.
struct ChannelPair {
    pb::Ref<IN_TCP_CHANNEL> a, b;
};

ChannelPair makePair()
{
    ChannelPair p;
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l(inTcpChannelListenerTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, IN_TCP_FLAG_NO_DELAY, nullptr));
    if (!l)
        return p;
    pb::Ref<IN_TCP_ADDRESS> local(inTcpChannelListenerLocalAddress(l.get()));
    p.a.reset(inTcpChannelTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, local.get(), IN_TCP_FLAG_NO_DELAY, nullptr));
    for (int i = 0; i < 100 && !p.b; ++i) {
        pb::Ref<IN_TCP_CHANNEL_PROPOSAL> prop(inTcpChannelListenerListen(l.get()));
        if (prop) {
            p.b.reset(inTcpChannelProposalAccept(prop.get()));
            break;
        }
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_ALERTABLE> al(pbAlertableCreateWithBarrier(barrier.get()));
        inTcpChannelListenerListenAddAlertable(l.get(), al.get());
        pbBarrierPassTimed(barrier.get(), 50);
        inTcpChannelListenerListenDelAlertable(l.get(), al.get());
    }
    return p;
}

// A connected pair of raw non-blocking loopback sockets.
bool rawPair(int &x, int &y)
{
    const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(l, 4) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        close(l);
        return false;
    }
    x = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(x, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(l);
        return false;
    }
    y = accept4(l, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    close(l);
    const int one = 1;
    setsockopt(x, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(y, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(x, F_SETFL, O_NONBLOCK);
    return y >= 0;
}

void BM_BulkOurs(benchmark::State &state)
{
    ChannelPair p = makePair();
    if (!p.a || !p.b) {
        state.SkipWithError("no channel pair");
        return;
    }
    std::vector<char> out(kChunk, 'x');
    for (auto _ : state) {
        std::thread receiver([&] {
            std::vector<char> in(kChunk);
            int64_t got = 0;
            while (got < kBulkBytes && !inTcpChannelEnd(p.b.get())) {
                const PB_INT n = inTcpChannelReceiveBytes(p.b.get(), in.data(), kChunk);
                if (n > 0)
                    got += n;
                else
                    waitChannel(p.b.get(), false);
            }
        });
        int64_t sent = 0;
        while (sent < kBulkBytes && !inTcpChannelEnd(p.a.get())) {
            const PB_INT n = inTcpChannelSendBytes(p.a.get(), out.data(), kChunk);
            if (n > 0)
                sent += n;
            else
                waitChannel(p.a.get(), true);
        }
        receiver.join();
    }
    state.SetBytesProcessed(state.iterations() * kBulkBytes);
}

void BM_BulkRawEpoll(benchmark::State &state)
{
    int x = -1, y = -1;
    if (!rawPair(x, y)) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::vector<char> out(kChunk, 'x');
    for (auto _ : state) {
        std::thread receiver([&] {
            const int ep = epoll_create1(EPOLL_CLOEXEC);
            epoll_event ev{EPOLLIN | EPOLLET, {}};
            epoll_ctl(ep, EPOLL_CTL_ADD, y, &ev);
            std::vector<char> in(kChunk);
            int64_t got = 0;
            while (got < kBulkBytes) {
                const ssize_t n = recv(y, in.data(), kChunk, 0);
                if (n > 0)
                    got += n;
                else if (n < 0 && errno == EAGAIN)
                    epoll_wait(ep, &ev, 1, 1000);
                else
                    break;
            }
            close(ep);
        });
        const int ep = epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{EPOLLOUT | EPOLLET, {}};
        epoll_ctl(ep, EPOLL_CTL_ADD, x, &ev);
        int64_t sent = 0;
        while (sent < kBulkBytes) {
            const ssize_t n = send(x, out.data(), kChunk, MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EAGAIN)
                epoll_wait(ep, &ev, 1, 1000);
            else
                break;
        }
        close(ep);
        receiver.join();
    }
    state.SetBytesProcessed(state.iterations() * kBulkBytes);
    close(x);
    close(y);
}

constexpr int kPings = 2000;

void BM_PingPongOurs(benchmark::State &state)
{
    ChannelPair p = makePair();
    if (!p.a || !p.b) {
        state.SkipWithError("no channel pair");
        return;
    }
    auto exchange = [](IN_TCP_CHANNEL *ch, char *buf, bool first) {
        // Send 64 bytes (first) or receive them; bounded by the end of the channel.
        PB_INT done = 0;
        while (done < 64 && !inTcpChannelEnd(ch)) {
            const PB_INT n = first ? inTcpChannelSendBytes(ch, buf + done, 64 - done) : inTcpChannelReceiveBytes(ch, buf + done, 64 - done);
            if (n > 0)
                done += n;
            else
                waitChannel(ch, first);
        }
    };
    for (auto _ : state) {
        std::thread echo([&] {
            char buf[64];
            for (int i = 0; i < kPings; ++i) {
                exchange(p.b.get(), buf, false);
                exchange(p.b.get(), buf, true);
            }
        });
        char buf[64] = {};
        for (int i = 0; i < kPings; ++i) {
            exchange(p.a.get(), buf, true);
            exchange(p.a.get(), buf, false);
        }
        echo.join();
    }
    state.SetItemsProcessed(state.iterations() * kPings);
}

void BM_PingPongUnixFiles(benchmark::State &state)
{
    int x = -1, y = -1;
    if (!rawPair(x, y)) {
        state.SkipWithError("no socket pair");
        return;
    }
    const PB_INT flags = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_STREAM | UNIX_FILE_FLAG_POLL_WRITE;
    pb::Ref<UNIX_FILE> fx(unixFileCreate(x, flags)), fy(unixFileCreate(y, flags));
    auto exchange = [](UNIX_FILE *f, char *buf, bool first) {
        PB_INT done = 0;
        while (done < 64) {
            PB_INT n = 0, error = 0;
            const bool ok = first ? unixFileTrySend(f, buf + done, 64 - done, &n, 0, &error)
                                  : unixFileTryRecv(f, buf + done, 64 - done, &n, 0, &error);
            if (ok && n > 0) {
                done += n;
                continue;
            }
            if (!ok && error != EAGAIN)
                return;
            pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
            pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithBarrier(barrier.get()));
            if (first)
                unixFilePollWriteAddAlertable(f, a.get());
            else
                unixFilePollReadAddAlertable(f, a.get());
            pbBarrierPassTimed(barrier.get(), 1000);
            if (first)
                unixFilePollWriteDelAlertable(f, a.get());
            else
                unixFilePollReadDelAlertable(f, a.get());
        }
    };
    for (auto _ : state) {
        std::thread echo([&] {
            char buf[64];
            for (int i = 0; i < kPings; ++i) {
                exchange(fy.get(), buf, false);
                exchange(fy.get(), buf, true);
            }
        });
        char buf[64] = {};
        for (int i = 0; i < kPings; ++i) {
            exchange(fx.get(), buf, true);
            exchange(fx.get(), buf, false);
        }
        echo.join();
    }
    state.SetItemsProcessed(state.iterations() * kPings);
}

// A raw listener that accepts everything on a thread and keeps the connections open.
struct Sink {
    int fd = -1;
    PB_INT port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    Sink()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        listen(fd, 65535);
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        port = ntohs(sa.sin_port);
        thread = std::thread([this] {
            const int ep = epoll_create1(EPOLL_CLOEXEC);
            epoll_event ev{EPOLLIN, {}};
            epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
            while (!stop) {
                epoll_wait(ep, &ev, 1, 100);
                // Closed at once: the connecting side keeps its socket and port (half-closed), and
                // the descriptor limit is left to that side.
                for (int c; (c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    close(c);
            }
            close(ep);
        });
    }
    ~Sink()
    {
        stop = true;
        thread.join();
        close(fd);
    }
};

#ifndef IP_BIND_ADDRESS_NO_PORT
#define IP_BIND_ADDRESS_NO_PORT 24
#endif

// The same socket calls our channel makes up to connect: SO_REUSEADDR, a bind to the stack address
// with the port left to connect (IP_BIND_ADDRESS_NO_PORT), then the non-blocking connect.
int plainConnect(PB_INT port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(s);
        return -1;
    }
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        close(s);
        return -1;
    }
    return s;
}

// Set-up at a level of live connections: the fixture opens range(0) connections of the same kind
// first; the timed loop opens up to 4 000 more (each iteration one).
void BM_SetupOurs(benchmark::State &state)
{
    Sink sink;
    pb::Ref<IN_TCP_ADDRESS> remote(inTcpAddressCreate(loopback().get(), sink.port));
    std::vector<pb::Ref<IN_TCP_CHANNEL>> live;
    live.reserve(20000);
    for (int64_t i = 0; i < state.range(0); ++i)
        live.emplace_back(inTcpChannelTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, remote.get(), 0, nullptr));
    for (auto _ : state) {
        live.emplace_back(inTcpChannelTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, remote.get(), 0, nullptr));
        if (!live.back()) {
            state.SkipWithError("channel creation failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    live.clear();
}

void BM_SetupPlain(benchmark::State &state)
{
    Sink sink;
    std::vector<int> live;
    live.reserve(20000);
    for (int64_t i = 0; i < state.range(0); ++i)
        live.push_back(plainConnect(sink.port));
    for (auto _ : state) {
        const int s = plainConnect(sink.port);
        if (s < 0) {
            state.SkipWithError("connect failed");
            break;
        }
        live.push_back(s);
    }
    state.SetItemsProcessed(state.iterations());
    for (int s : live)
        if (s >= 0)
            close(s);
}

// Heap bytes in use (user memory; socket buffers are the kernel's).
long residentBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

int openDescriptors()
{
    int n = 0;
    for (int fd = 0; fd < 200000; ++fd)
        n += fcntl(fd, F_GETFD) != -1;
    return n;
}

void BM_IdleChannels(benchmark::State &state)
{
    constexpr int kCount = 10000;
    for (auto _ : state) {
        Sink sink;
        pb::Ref<IN_TCP_ADDRESS> remote(inTcpAddressCreate(loopback().get(), sink.port));
        std::vector<pb::Ref<IN_TCP_CHANNEL>> live;
        live.reserve(kCount);
        // Warm the allocator's pools with a few channels first.
        for (int i = 0; i < 100; ++i)
            live.emplace_back(inTcpChannelTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, remote.get(), 0, nullptr));
        const long before = residentBytes();
        const int fdsBefore = openDescriptors();
        for (int i = 0; i < kCount; ++i)
            live.emplace_back(inTcpChannelTryCreate(gStack, nullptr, nullptr, nullptr, IN_TCP_PORT_INVALID, remote.get(), 0, nullptr));
        const long after = residentBytes();
        const int fdsAfter = openDescriptors();
        state.counters["bytes_per_channel"] = static_cast<double>(after - before) / kCount;
        state.counters["fds_per_channel"] = static_cast<double>(fdsAfter - fdsBefore) / kCount;
        live.clear();
    }
}

BENCHMARK(BM_BulkOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BulkRawEpoll)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PingPongOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PingPongUnixFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SetupOurs)->Arg(0)->Arg(4000)->Arg(8000)->Arg(12000)->Iterations(4000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetupPlain)->Arg(0)->Arg(4000)->Arg(8000)->Arg(12000)->Iterations(4000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleChannels)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    {
        std::ofstream f("/proc/sys/net/ipv4/ip_local_port_range");
        f << "10000 65000";
    }
    trSystemSetAcceptsHighVolumeMessages(PB_FALSE);
    if (!inModule()->startup())
        return 1;
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        inOptionsSetAddress(&options, loopback().get());
        gStack = inStackCreate(options.get(), nullptr);
        for (int i = 0; i < 50 && !inStackUp(gStack); ++i) {
            pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
            pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(barrier.get()));
            inStackUpdateAddSignalable(gStack, s.get());
            if (!inStackUp(gStack))
                pbBarrierPassTimed(barrier.get(), 100);
            inStackUpdateDelSignalable(gStack, s.get());
        }
    }
    std::vector<bench::RatioReporter::Pair> pairs = {{"BM_BulkOurs", "BM_BulkRawEpoll"},
                                                     {"BM_PingPongOurs", "BM_PingPongUnixFiles"},
                                                     {"BM_SetupOurs/0", "BM_SetupPlain/0"},
                                                     {"BM_SetupOurs/4000", "BM_SetupPlain/4000"},
                                                     {"BM_SetupOurs/8000", "BM_SetupPlain/8000"},
                                                     {"BM_SetupOurs/12000", "BM_SetupPlain/12000"}};
    bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    pbObjRelease(gStack);
    inModule()->shutdown();
    inModule()->shutdownWait();
    return 0;
}

// Readiness round trips through the reactor while other threads open and close files, against the
// same round trip through a bare epoll thread with the same churn on its epoll instance. The ratio
// is the reactor's own cost per event (token lookup, file lock, notification), including what the
// opening and closing threads make it wait for.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../bench_ratio.hpp"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "unix/unix_file.h"

namespace {

int boundUdp(sockaddr_in *addr)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof *addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len);
    return fd;
}

// Threads that open and close descriptors until stopped; registerFd/unregisterFd do the side's work.
template <class Open, class Close>
struct Churn {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    Churn(int n, Open open, Close close)
    {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this, open, close] {
                while (!stop.load(std::memory_order_relaxed)) {
                    auto h = open(socket(AF_INET, SOCK_DGRAM, 0));
                    close(h);
                }
            });
    }
    ~Churn()
    {
        stop = true;
        for (auto &t : threads)
            t.join();
    }
};

void BM_RoundTripOurs(benchmark::State &state)
{
    sockaddr_in addr{};
    pb::Ref<UNIX_FILE> file(unixFileCreate(boundUdp(&addr), UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_DATAGRAM));
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alert(pbAlertableCreateWithBarrier(bar.get()));
    unixFilePollReadAddAlertable(file.get(), alert.get());
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    Churn churn(
        (int)state.range(0), [](int fd) { return unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_DATAGRAM); },
        [](UNIX_FILE *f) { pbObjRelease(f); });
    char buf[8];
    for (auto _ : state) {
        sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        pbBarrierPass(bar.get());
        PB_INT got;
        while (unixFileRecv(file.get(), buf, sizeof buf, &got, 0)) {
        }
        pbBarrierBlock(bar.get());
        unixFilePollReadAddAlertable(file.get(), alert.get());
    }
    close(sender);
}

void BM_RoundTripBareEpoll(benchmark::State &state)
{
    sockaddr_in addr{};
    const int fd = boundUdp(&addr);
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u64 = 1;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    std::atomic<bool> stop{false};
    std::thread reactor([&] {
        epoll_event events[64];
        while (!stop.load()) {
            const int n = epoll_wait(ep, events, 64, 20);
            for (int i = 0; i < n; ++i)
                if (events[i].data.u64 == 1)
                    pbBarrierUnblock(bar.get());
        }
    });
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    {
        Churn churn(
            (int)state.range(0),
            [ep](int cfd) {
                epoll_event e{};
                e.events = EPOLLIN | EPOLLET;
                e.data.u64 = 2;
                epoll_ctl(ep, EPOLL_CTL_ADD, cfd, &e);
                return cfd;
            },
            [ep](int cfd) {
                epoll_ctl(ep, EPOLL_CTL_DEL, cfd, nullptr);
                close(cfd);
            });
        char buf[8];
        for (auto _ : state) {
            sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            pbBarrierPass(bar.get());
            while (recv(fd, buf, sizeof buf, 0) > 0) {
            }
            pbBarrierBlock(bar.get());
        }
    }
    stop = true;
    reactor.join();
    close(sender);
    close(ep);
    close(fd);
}

BENCHMARK(BM_RoundTripOurs)->Arg(0)->Arg(2)->UseRealTime();
BENCHMARK(BM_RoundTripBareEpoll)->Arg(0)->Arg(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter({{"BM_RoundTripOurs/0", "BM_RoundTripBareEpoll/0"},
                                   {"BM_RoundTripOurs/2", "BM_RoundTripBareEpoll/2"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The process scheduler under load, each case against a peer measured in the same run:
// - burst: one thread schedules 50 000 idle processes on 8 workers; against the same burst on one
//   worker and against a std::condition_variable + std::deque pool of 8 threads;
// - hand-off: process A schedules B, B schedules A, ...; ns per hop on the default domain, on one and
//   on 64 workers, against the same chain of tasks through the plain pool of as many threads;
// - ping-pong over 200 socket pairs through unix files and processes on 1 and 8 workers, against a
//   raw epoll ping-pong on the same number of threads; five interleaved rounds, each round's ratios
//   printed, and the medians of the figures and of the per-round ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pb/pb_alertable.h"
#include "pb/pb_process.h"
#include "pb/pb_process_domain.h"
#include "pb/pb_ref.hpp"
#include "unix/unix_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

pb::Ref<PB_PROCESS_DOMAIN> makeDomain(PB_INT threads)
{
    PB_PROCESS_DOMAIN_OPTIONS *o = pbProcessDomainOptionsCreate();
    pbProcessDomainOptionsSetThreadCount(&o, threads);
    pb::Ref<PB_PROCESS_DOMAIN> d(pbProcessDomainTryCreate("BENCH", o));
    pbObjRelease(o);
    return d;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts completions; the measuring thread waits (bounded) until a target is reached.
struct Latch {
    std::atomic<int64_t> count{0};
    int64_t target = 0;
    std::mutex m;
    std::condition_variable cv;
    void reset(int64_t t)
    {
        count.store(0);
        target = t;
    }
    void add(int64_t n = 1)
    {
        if (count.fetch_add(n, std::memory_order_relaxed) + n == target) {
            std::lock_guard<std::mutex> l(m);
            cv.notify_all();
        }
    }
    bool wait(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, bound, [this] { return count.load() >= target; });
    }
};

// The peer: a plain pool, one mutex, one deque, notify_one per push.
class PlainPool {
public:
    explicit PlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto &t : threads_)
            t.join();
    }
    void push(void (*fn)(void *), void *arg)
    {
        {
            std::lock_guard<std::mutex> l(m_);
            q_.push_back({fn, arg});
        }
        cv_.notify_one();
    }

private:
    struct Task {
        void (*fn)(void *);
        void *arg;
    };
    void loop()
    {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return stop_ || !q_.empty(); });
            if (q_.empty())
                return;
            Task t = q_.front();
            q_.pop_front();
            l.unlock();
            t.fn(t.arg);
            l.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Task> q_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// ---- burst ----

constexpr int kBurst = 50000;
Latch burstLatch;

void burstRun(PB_OBJ *) { burstLatch.add(); }
void burstTask(void *) { burstLatch.add(); }

// Runs per second from the first schedule to the last run, best of a few rounds.
double burstOurs(PB_INT threads, bool &ok)
{
    auto d = makeDomain(threads);
    std::vector<pb::Ref<PB_PROCESS>> procs;
    procs.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i)
        procs.emplace_back(pb___ProcessCreateWithDomain(d.get(), 0, burstRun, nullptr, "burst"));
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        burstLatch.reset(kBurst);
        const auto t0 = Clock::now();
        for (auto &p : procs)
            pbProcessSchedule(p.get());
        ok = burstLatch.wait() && ok;
        best = std::max(best, kBurst / secondsSince(t0));
    }
    for (auto &p : procs)
        pbProcessHalt(p.get());
    return best;
}

double burstPeer(int threads, bool &ok)
{
    PlainPool pool(threads);
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        burstLatch.reset(kBurst);
        const auto t0 = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            pool.push(burstTask, nullptr);
        ok = burstLatch.wait() && ok;
        best = std::max(best, kBurst / secondsSince(t0));
    }
    return best;
}

void BM_ProcessBurst50k(benchmark::State &state)
{
    std::vector<double> one, eight, peer;
    bool ok = true;
    for (auto _ : state) {
        one.push_back(burstOurs(1, ok));
        eight.push_back(burstOurs(8, ok));
        peer.push_back(burstPeer(8, ok));
    }
    if (!ok) {
        state.SkipWithError("a burst did not finish within 60 s");
        return;
    }
    const double o1 = median(one), o8 = median(eight), p8 = median(peer);
    state.counters["runs_per_s_1w"] = o1;
    state.counters["runs_per_s_8w"] = o8;
    state.counters["peer_runs_per_s_8t"] = p8;
    std::printf("burst of %d, runs/s: ours 1 worker %.3g, ours 8 workers %.3g, peer pool 8 threads %.3g; "
                "ratio ours 8w / 1w %.2f, ours 8w / peer %.2f\n",
                kBurst, o1, o8, p8, o1 > 0 ? o8 / o1 : 0, p8 > 0 ? o8 / p8 : 0);
}
BENCHMARK(BM_ProcessBurst50k)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- hand-off ----

constexpr int64_t kHops = 200000;

struct Chain {
    PB___OBJ_HEADER header;
    PB_PROCESS *next = nullptr; // not retained: both ends outlive the chain's runs
    Latch *latch = nullptr;
    std::atomic<int64_t> *hops = nullptr;
};
const PB_SORT chainSort = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "BENCH_CHAIN", pb::destroy<Chain>, nullptr, nullptr, {}};

void chainRun(PB_OBJ *o)
{
    auto *c = reinterpret_cast<Chain *>(o);
    // Only one end runs at a time, so a relaxed load and store would do; fetch_add keeps it obvious.
    if (c->hops->fetch_add(1, std::memory_order_relaxed) + 1 < kHops)
        pbProcessSchedule(c->next);
    else
        c->latch->add();
}

// ns per hop, best of a few rounds.
double handoffOurs(PB_PROCESS_DOMAIN *d, bool &ok)
{
    Latch latch;
    std::atomic<int64_t> hops{0};
    Chain *a = pb::create<Chain>(&chainSort), *b = pb::create<Chain>(&chainSort);
    pb::Ref<PB_PROCESS> pa(pb___ProcessCreateWithDomain(d, 0, chainRun, reinterpret_cast<PB_OBJ *>(a), "hop-a"));
    pb::Ref<PB_PROCESS> pb_(pb___ProcessCreateWithDomain(d, 0, chainRun, reinterpret_cast<PB_OBJ *>(b), "hop-b"));
    a->next = pb_.get();
    b->next = pa.get();
    a->latch = b->latch = &latch;
    a->hops = b->hops = &hops;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        latch.reset(1);
        hops.store(0);
        const auto t0 = Clock::now();
        pbProcessSchedule(pa.get());
        ok = latch.wait() && ok;
        best = std::min(best, secondsSince(t0) * 1e9 / (double)kHops);
    }
    pbProcessHalt(pa.get());
    pbProcessHalt(pb_.get());
    pb___ProcessEndWait(pa.get());
    pb___ProcessEndWait(pb_.get());
    pbObjRelease(a);
    pbObjRelease(b);
    return best;
}

struct PeerChain {
    PlainPool *pool;
    Latch *latch;
    std::atomic<int64_t> hops{0};
};

void peerHop(void *arg)
{
    auto *c = static_cast<PeerChain *>(arg);
    if (c->hops.fetch_add(1, std::memory_order_relaxed) + 1 < kHops)
        c->pool->push(peerHop, c);
    else
        c->latch->add();
}

double handoffPeer(int threads, bool &ok)
{
    PlainPool pool(threads);
    Latch latch;
    PeerChain c{&pool, &latch};
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        latch.reset(1);
        c.hops.store(0);
        const auto t0 = Clock::now();
        pool.push(peerHop, &c);
        ok = latch.wait() && ok;
        best = std::min(best, secondsSince(t0) * 1e9 / (double)kHops);
    }
    return best;
}

void BM_ProcessHandoff(benchmark::State &state)
{
    pb::Ref<PB_PROCESS_DOMAIN> def(pbProcessDomainDefault());
    pb::Ref<PB_PROCESS_DOMAIN_OPTIONS> o(pbProcessDomainOptions(def.get()));
    const int defThreads = (int)pbProcessDomainOptionsThreadCount(o.get());
    auto one = makeDomain(1), many = makeDomain(64);
    std::vector<double> d1, dd, d64, pd;
    bool ok = true;
    for (auto _ : state) {
        d1.push_back(handoffOurs(one.get(), ok));
        dd.push_back(handoffOurs(def.get(), ok));
        d64.push_back(handoffOurs(many.get(), ok));
        pd.push_back(handoffPeer(defThreads, ok));
    }
    if (!ok) {
        state.SkipWithError("a hand-off chain did not finish within 60 s");
        return;
    }
    const double a = median(d1), b = median(dd), c = median(d64), p = median(pd);
    state.counters["ns_per_hop_1w"] = a;
    state.counters["ns_per_hop_default"] = b;
    state.counters["ns_per_hop_64w"] = c;
    state.counters["peer_ns_per_hop"] = p;
    std::printf("hand-off, ns per hop: ours 1 worker %.1f, default domain (%d workers) %.1f, 64 workers %.1f, "
                "peer pool %d threads %.1f; ratio default / 1w %.2f, default / peer %.2f\n",
                a, defThreads, b, c, defThreads, p, a > 0 ? b / a : 0, p > 0 ? b / p : 0);
}
BENCHMARK(BM_ProcessHandoff)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- ping-pong ----

constexpr int kPairs = 200;
constexpr int64_t kTripsPerPair = 2000;

void raiseFileLimit(rlim_t need)
{
    rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < need) {
        rl.rlim_cur = std::min(rl.rlim_max, need);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

// One end of a pair: the initiator counts a round trip per byte back and sends the next until its
// share is done; the echo sends back what it reads. Each works until EAGAIN, then registers again.
struct End {
    PB___OBJ_HEADER header;
    UNIX_FILE *file = nullptr;     // retained
    PB_ALERTABLE *alert = nullptr; // retained
    bool initiator = false;
    int64_t trips = 0;
    Latch *latch = nullptr;
    ~End()
    {
        pbObjRelease(alert);
        pbObjRelease(file);
    }
};
const PB_SORT endSort = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "BENCH_END", pb::destroy<End>, nullptr, nullptr, {}};

void endRun(PB_OBJ *o)
{
    auto *e = reinterpret_cast<End *>(o);
    char buf[64];
    PB_INT got = 0, sent = 0;
    while (unixFileRecv(e->file, buf, sizeof buf, &got, 0) && got > 0) {
        if (e->initiator) {
            e->trips += got;
            if (e->trips >= kTripsPerPair) {
                e->latch->add();
                return; // done: no further registration
            }
        }
        unixFileSend(e->file, buf, got, &sent, 0);
    }
    unixFilePollReadAddAlertable(e->file, e->alert);
}

// Round trips per second over all pairs.
double pingPongOurs(PB_INT threads, bool &ok)
{
    auto d = makeDomain(threads);
    Latch latch;
    latch.reset(kPairs);
    std::vector<pb::Ref<PB_PROCESS>> procs;
    std::vector<End *> ends;
    for (int i = 0; i < kPairs; ++i) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            ok = false;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            End *e = pb::create<End>(&endSort);
            e->file = unixFileCreate(sv[k], UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_STREAM);
            e->initiator = k == 0;
            e->latch = &latch;
            procs.emplace_back(pb___ProcessCreateWithDomain(d.get(), 0, endRun, reinterpret_cast<PB_OBJ *>(e), "pong"));
            e->alert = pbAlertableCreateWithProcess(procs.back().get());
            ends.push_back(e);
        }
    }
    for (End *e : ends)
        unixFilePollReadAddAlertable(e->file, e->alert);
    const auto t0 = Clock::now();
    PB_INT sent;
    for (End *e : ends)
        if (e->initiator)
            unixFileSend(e->file, "x", 1, &sent, 0);
    ok = ok && latch.wait();
    const double s = secondsSince(t0);
    for (End *e : ends)
        unixFilePollReadDelAlertable(e->file, e->alert);
    for (auto &p : procs)
        pbProcessHalt(p.get());
    for (auto &p : procs)
        pb___ProcessEndWait(p.get());
    for (End *e : ends)
        pbObjRelease(e);
    return (double)kPairs * (double)kTripsPerPair / s;
}

// The peer: `threads` threads, each with its own epoll set over every threads-th descriptor, so the
// two ends of a pair sit on different threads as soon as there are two; level-triggered reads.
double pingPongPeer(int threads, bool &ok)
{
    std::vector<int> fds;
    for (int i = 0; i < kPairs; ++i) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) != 0) {
            ok = false;
            break;
        }
        fds.push_back(sv[0]);
        fds.push_back(sv[1]);
    }
    Latch latch;
    latch.reset((int64_t)fds.size() / 2);
    std::atomic<bool> stop{false};
    std::vector<int> eps;
    for (int t = 0; t < threads; ++t)
        eps.push_back(epoll_create1(EPOLL_CLOEXEC));
    for (size_t j = 0; j < fds.size(); ++j) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = j;
        epoll_ctl(eps[j % (size_t)threads], EPOLL_CTL_ADD, fds[j], &ev);
    }
    std::vector<int64_t> trips(fds.size(), 0);
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
            epoll_event evs[64];
            char buf[64];
            while (!stop.load(std::memory_order_relaxed)) {
                const int n = epoll_wait(eps[(size_t)t], evs, 64, 100);
                for (int i = 0; i < n; ++i) {
                    const size_t j = evs[i].data.u64;
                    const int fd = fds[j];
                    for (;;) {
                        const ssize_t got = recv(fd, buf, sizeof buf, 0);
                        if (got <= 0)
                            break;
                        if (j % 2 == 0) {
                            trips[j] += got;
                            if (trips[j] >= kTripsPerPair) {
                                if (trips[j] - got < kTripsPerPair)
                                    latch.add();
                                continue;
                            }
                        }
                        ssize_t w = send(fd, buf, (size_t)got, MSG_NOSIGNAL);
                        (void)w;
                    }
                }
            }
        });
    const auto t0 = Clock::now();
    for (size_t j = 0; j < fds.size(); j += 2) {
        ssize_t w = send(fds[j], "x", 1, MSG_NOSIGNAL);
        (void)w;
    }
    ok = latch.wait() && ok;
    const double s = secondsSince(t0);
    stop = true;
    for (auto &t : ts)
        t.join();
    for (int fd : fds)
        close(fd);
    for (int ep : eps)
        close(ep);
    return (double)kPairs * (double)kTripsPerPair / s;
}

void BM_ProcessSocketPingPong200(benchmark::State &state)
{
    raiseFileLimit(4 * kPairs + 256);
    std::vector<double> o1, o8, p1, p8, r81, r88;
    bool ok = true;
    for (auto _ : state) {
        o1.push_back(pingPongOurs(1, ok));
        o8.push_back(pingPongOurs(8, ok));
        p1.push_back(pingPongPeer(1, ok));
        p8.push_back(pingPongPeer(8, ok));
        // Ratios within a round as well: the four runs of one round see about the same machine load,
        // which drifts between rounds on a shared machine.
        r81.push_back(o1.back() > 0 ? o8.back() / o1.back() : 0);
        r88.push_back(p8.back() > 0 ? o8.back() / p8.back() : 0);
        std::printf("  round %zu: ours 1w %.3g, 8w %.3g; raw epoll 1t %.3g, 8t %.3g; ours 8w / peer 8 %.2f\n",
                    o1.size(), o1.back(), o8.back(), p1.back(), p8.back(), r88.back());
    }
    if (!ok) {
        state.SkipWithError("a ping-pong did not finish within 60 s or sockets ran out");
        return;
    }
    const double a = median(o1), b = median(o8), c = median(p1), e = median(p8);
    state.counters["trips_per_s_1w"] = a;
    state.counters["trips_per_s_8w"] = b;
    state.counters["peer_trips_per_s_1t"] = c;
    state.counters["peer_trips_per_s_8t"] = e;
    std::printf("ping-pong over %d pairs, round trips/s: ours 1 worker %.3g, 8 workers %.3g; raw epoll 1 thread %.3g, "
                "8 threads %.3g; ratio ours 8w / 1w %.2f, ours / peer 1 %.2f, ours / peer 8 %.2f\n",
                kPairs, a, b, c, e, a > 0 ? b / a : 0, c > 0 ? a / c : 0, e > 0 ? b / e : 0);
    std::printf("ping-pong, median of the per-round ratios: ours 8w / 1w %.2f, ours 8w / peer 8 %.2f\n",
                median(r81), median(r88));
    state.counters["ratio_8w_per_peer8_rounds"] = median(r88);
}
BENCHMARK(BM_ProcessSocketPingPong200)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

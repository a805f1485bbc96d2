// The resolver backend, the stack's cache and the blocking call next to the system calls they wrap,
// on the test rig (dnsmasq on 127.0.0.1 in a namespace of the benchmark's own; run it as root under
// tests/support/netns_launch.sh):
// - throughput of 64 address lookups (distinct names) through the four IN_DNS workers, against four
//   threads of getaddrinfo; the same for 64 name lookups against getnameinfo;
// - 64 SRV lookups (their queries serialised), against one thread of res_send;
// - one blocking inDnsQueryAddressForDomainName against one getaddrinfo;
// - a query creation that the stack's cache answers, against a mutex, a std::map lookup and an
//   allocation;
// - inStackConfiguration, against a mutex and four atomic retain/release pairs;
// - the limit of the design: one lookup against a server that never answers, with resolv.conf's
//   default time-outs (5 s, 2 attempts), holds its worker this long (one of four).
// c-ares with a whole batch in flight on one channel is beside them for reference.
#include <benchmark/benchmark.h>

#include <ares.h>
#include <arpa/nameser.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <resolv.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "../bench_ratio.hpp"

#include "in/dns/in_dns_query.h"
#include "in/imp/in_imp_dns.h"
#include "in/in_module.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

std::atomic<long> serial{0};

std::string nextName() { return "n" + std::to_string(serial++) + ".bench.test"; }

// 2001:db8:ffff::N, an address without PTR (numeric answer after NXDOMAIN).
pb::Ref<IN_ADDRESS> nextAddress(long n)
{
    uint8_t b[16] = {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff};
    for (int i = 0; i < 8; ++i)
        b[15 - i] = static_cast<uint8_t>(n >> (8 * i));
    return pb::Ref<IN_ADDRESS>(inAddressCreateV6(b));
}

pb::Ref<PB_STRING> str(const std::string &s) { return pb::Ref<PB_STRING>(pbStringCreateFromCstr(s.c_str(), -1)); }

pb::Ref<IN_DNS_OPTIONS> dnsOptions() { return pb::Ref<IN_DNS_OPTIONS>(inDnsOptionsCreate()); }

// Makes count Imps, starting each as soon as it is made (as the stack does), then waits until all
// have ended.
template <class IMP, class MAKE, class START, class ADD, class END>
void runBatch(benchmark::State &state, int count, MAKE make, START start, ADD addEnd, END ended)
{
    std::vector<pb::Ref<IMP>> imps;
    imps.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        imps.emplace_back(make());
        start(imps.back().get());
    }
    // Every Imp's end opens the barrier; the batch is done when all have ended.
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    for (auto &imp : imps) {
        while (!ended(imp.get())) {
            pbBarrierBlock(barrier.get());
            addEnd(imp.get(), signalable.get());
            if (!ended(imp.get()) && !pbBarrierPassTimed(barrier.get(), 20000)) {
                state.SkipWithError("a lookup did not end");
                return;
            }
        }
    }
}

constexpr int batch = 64;
constexpr int srvBatch = 64;

void BM_OursAddresses4Workers(benchmark::State &state)
{
    auto options = dnsOptions();
    for (auto _ : state)
        runBatch<IN___DNS_QUERY_ADDRESSES_IMP>(
            state, batch, [&] { return in___DnsQueryAddressesImpCreate(options.get(), str(nextName()).get(), nullptr); },
            in___ImpDnsQueryAddresses, in___DnsQueryAddressesImpEndAddSignalable, in___DnsQueryAddressesImpEnd);
    state.SetItemsProcessed(state.iterations() * batch);
}

template <class F>
void onThreads(int threads, int perThread, F f)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                f();
        });
    for (auto &t : pool)
        t.join();
}

void BM_PeerGetaddrinfo4Threads(benchmark::State &state)
{
    for (auto _ : state)
        onThreads(4, batch / 4, [] {
            const std::string name = nextName() + ".";
            struct addrinfo *list = nullptr;
            if (getaddrinfo(name.c_str(), nullptr, nullptr, &list) == 0)
                freeaddrinfo(list);
        });
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_OursNames4Workers(benchmark::State &state)
{
    auto options = dnsOptions();
    for (auto _ : state)
        runBatch<IN___DNS_QUERY_DOMAIN_NAMES_IMP>(
            state, batch, [&] { return in___DnsQueryDomainNamesImpCreate(options.get(), nextAddress(serial++).get(), nullptr); },
            in___ImpDnsQueryDomainNames, in___DnsQueryDomainNamesImpEndAddSignalable, in___DnsQueryDomainNamesImpEnd);
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_PeerGetnameinfo4Threads(benchmark::State &state)
{
    for (auto _ : state)
        onThreads(4, batch / 4, [] {
            pb::Ref<IN_ADDRESS> a = nextAddress(serial++);
            struct sockaddr_storage sa;
            PB_INT length = sizeof sa;
            in___AddressConvertToSockaddr(a.get(), reinterpret_cast<struct sockaddr *>(&sa), &length, 0);
            char host[2048];
            getnameinfo(reinterpret_cast<struct sockaddr *>(&sa), static_cast<socklen_t>(length), host, sizeof host,
                        nullptr, 0, 0);
        });
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_OursSrv(benchmark::State &state)
{
    auto options = dnsOptions();
    pb::Ref<PB_STRING> service(str("_sip._udp.zone.test"));
    for (auto _ : state)
        runBatch<IN___DNS_QUERY_SRV_IMP>(
            state, srvBatch, [&] { return in___DnsQuerySrvImpCreate(options.get(), service.get(), nullptr); },
            in___ImpDnsQuerySrv, in___DnsQuerySrvImpEndAddSignalable, in___DnsQuerySrvImpEnd);
    state.SetItemsProcessed(state.iterations() * srvBatch);
}

void BM_PeerResSend1Thread(benchmark::State &state)
{
    unsigned char query[4096], answer[65536];
    for (auto _ : state)
        for (int i = 0; i < srvBatch; ++i) {
            const int n = res_mkquery(ns_o_query, "_sip._udp.zone.test.", ns_c_in, ns_t_srv, nullptr, 0, nullptr, query, sizeof query);
            benchmark::DoNotOptimize(res_send(query, n, answer, sizeof answer));
        }
    state.SetItemsProcessed(state.iterations() * srvBatch);
}

// c-ares for reference: all lookups of a batch in flight on one channel, driven by select().
struct Ares {
    ares_channel channel = nullptr;
    int pending = 0;
    Ares()
    {
        ares_library_init(ARES_LIB_INIT_ALL);
        ares_init(&channel);
    }
    ~Ares()
    {
        ares_destroy(channel);
        ares_library_cleanup();
    }
    void run(benchmark::State &state)
    {
        for (int rounds = 0; pending > 0 && rounds < 100000; ++rounds) {
            fd_set r, w;
            FD_ZERO(&r);
            FD_ZERO(&w);
            const int n = ares_fds(channel, &r, &w);
            struct timeval tv, *t = ares_timeout(channel, nullptr, &tv);
            select(n, &r, &w, nullptr, t);
            ares_process(channel, &r, &w);
        }
        if (pending > 0)
            state.SkipWithError("c-ares lookups did not end");
    }
};

void BM_AresAddresses(benchmark::State &state)
{
    Ares ares;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            const std::string name = nextName() + ".";
            struct ares_addrinfo_hints hints = {};
            hints.ai_family = AF_UNSPEC;
            ++ares.pending;
            ares_getaddrinfo(ares.channel, name.c_str(), nullptr, &hints,
                             [](void *arg, int, int, struct ares_addrinfo *result) {
                                 --static_cast<Ares *>(arg)->pending;
                                 ares_freeaddrinfo(result);
                             },
                             &ares);
        }
        ares.run(state);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_AresSrv(benchmark::State &state)
{
    Ares ares;
    for (auto _ : state) {
        for (int i = 0; i < srvBatch; ++i) {
            ++ares.pending;
            ares_query(ares.channel, "_sip._udp.zone.test.", ns_c_in, ns_t_srv,
                       [](void *arg, int, int, unsigned char *, int) { --static_cast<Ares *>(arg)->pending; }, &ares);
        }
        ares.run(state);
    }
    state.SetItemsProcessed(state.iterations() * srvBatch);
}

IN_STACK *theStack = nullptr;

void BM_OursBlockingAddress(benchmark::State &state)
{
    for (auto _ : state) {
        pb::Ref<IN_ADDRESS> a(inDnsQueryAddressForDomainName(theStack, str(nextName()).get(), nullptr, nullptr));
        benchmark::DoNotOptimize(a.get());
    }
}

void BM_PeerGetaddrinfo(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string name = nextName() + ".";
        struct addrinfo *list = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, nullptr, &list) == 0)
            freeaddrinfo(list);
    }
}

void BM_OursCacheHit(benchmark::State &state)
{
    pb::Ref<PB_STRING> name(str("both.zone.test"));
    pb::Ref<IN_ADDRESS> warm(inDnsQueryAddressForDomainName(theStack, name.get(), nullptr, nullptr));
    if (!warm) {
        state.SkipWithError("both.zone.test did not resolve");
        return;
    }
    for (auto _ : state) {
        pb::Ref<IN_DNS_QUERY_ADDRESSES> q(inDnsQueryAddressesCreate(theStack, name.get(), nullptr));
        benchmark::DoNotOptimize(q.get());
    }
    state.SetItemsProcessed(state.iterations());
}

struct PeerEntry {
    std::vector<std::string> addresses;
};

void BM_PeerMutexMapAlloc(benchmark::State &state)
{
    std::mutex m;
    std::map<std::string, std::shared_ptr<PeerEntry>> cache;
    cache["both.zone.test"] = std::make_shared<PeerEntry>();
    const std::string key = "both.zone.test";
    for (auto _ : state) {
        std::shared_ptr<PeerEntry> found;
        {
            std::lock_guard<std::mutex> lock(m);
            found = cache.find(key)->second;
        }
        auto *handle = new std::shared_ptr<PeerEntry>(std::move(found));
        benchmark::DoNotOptimize(handle);
        delete handle;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OursStackConfiguration(benchmark::State &state)
{
    IN_OPTIONS *options = nullptr;
    IN_ADDRESS *address = nullptr;
    IN_NW_INTERFACE *primary = nullptr;
    PB_VECTOR *interfaces = nullptr;
    PB_BOOL up = PB_FALSE;
    for (auto _ : state) {
        inStackConfiguration(theStack, &options, &address, &primary, &interfaces, &up);
        pbObjClear(&options);
        pbObjClear(&address);
        pbObjClear(&primary);
        pbObjClear(&interfaces);
    }
}

void BM_PeerMutexFourAtomics(benchmark::State &state)
{
    std::mutex m;
    std::atomic<long> counts[4] = {{1}, {1}, {1}, {1}};
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto &c : counts)
                c.fetch_add(1, std::memory_order_relaxed);
        }
        for (auto &c : counts)
            benchmark::DoNotOptimize(c.fetch_sub(1, std::memory_order_acq_rel));
    }
}

rig::DnsRig *theRig = nullptr;

void BM_DeadServerHoldsWorker(benchmark::State &state)
{
    // resolv.conf without options: the system resolver's defaults.
    theRig->writeResolvConf("nameserver 127.0.0.1\n");
    auto options = dnsOptions();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runBatch<IN___DNS_QUERY_ADDRESSES_IMP>(
            state, 1, [&] { return in___DnsQueryAddressesImpCreate(options.get(), str("drop.fault.test").get(), nullptr); },
            in___ImpDnsQueryAddresses, in___DnsQueryAddressesImpEndAddSignalable, in___DnsQueryAddressesImpEnd);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    theRig->writeResolvConf("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!rig::netnsReady()) {
        std::fprintf(stderr, "run as root under tests/support/netns_launch.sh\n");
        return 1;
    }
    auto dnsRig = std::make_unique<rig::DnsRig>();
    if (!dnsRig->ok())
        return 1;
    theRig = dnsRig.get();
    if (!inModule()->startup())
        return 1;
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
        // Distinct names every time: nothing is kept for them.
        inDnsOptionsSetCacheTimeout(&dns, 0);
        inOptionsSetDnsOptions(&options, dns.get());
        theStack = inStackCreate(options.get(), nullptr);
    }
    benchmark::RegisterBenchmark("BM_OursAddresses4Workers", BM_OursAddresses4Workers)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeerGetaddrinfo4Threads", BM_PeerGetaddrinfo4Threads)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AresAddresses", BM_AresAddresses)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OursNames4Workers", BM_OursNames4Workers)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeerGetnameinfo4Threads", BM_PeerGetnameinfo4Threads)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OursSrv", BM_OursSrv)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeerResSend1Thread", BM_PeerResSend1Thread)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AresSrv", BM_AresSrv)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OursBlockingAddress", BM_OursBlockingAddress)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PeerGetaddrinfo", BM_PeerGetaddrinfo)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_OursCacheHit", BM_OursCacheHit);
    benchmark::RegisterBenchmark("BM_PeerMutexMapAlloc", BM_PeerMutexMapAlloc);
    benchmark::RegisterBenchmark("BM_OursStackConfiguration", BM_OursStackConfiguration);
    benchmark::RegisterBenchmark("BM_PeerMutexFourAtomics", BM_PeerMutexFourAtomics);
    benchmark::RegisterBenchmark("BM_DeadServerHoldsWorker", BM_DeadServerHoldsWorker)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter({{"BM_OursAddresses4Workers", "BM_PeerGetaddrinfo4Threads"},
                                   {"BM_OursNames4Workers", "BM_PeerGetnameinfo4Threads"},
                                   {"BM_OursAddresses4Workers", "BM_AresAddresses"},
                                   {"BM_OursSrv", "BM_PeerResSend1Thread"},
                                   {"BM_OursSrv", "BM_AresSrv"},
                                   {"BM_OursBlockingAddress", "BM_PeerGetaddrinfo"},
                                   {"BM_OursCacheHit", "BM_PeerMutexMapAlloc"},
                                   {"BM_OursStackConfiguration", "BM_PeerMutexFourAtomics"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    pbObjRelease(theStack);
    inModule()->shutdown();
    inModule()->shutdownWait();
    dnsRig->stop();
    return 0;
}

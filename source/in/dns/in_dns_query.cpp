#include "in/dns/in_dns_query.h"

#include "in/dns/in_dns_query_imp.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

// A lookup that comes back quickly (a server next door, a cache in front) is waited for by polling
// its end for a while before blocking on a barrier: the end is seen at once instead of after the
// wake-up of a sleeping thread, which costs as much as the rest of the call on a loaded machine. The
// poll lasts at most twice the recent time of ended waits of the kind, and never longer than
// pollMax (else not at all), so slow lookups block at once and the CPU spent is of the order of the
// lookup's own.
constexpr std::chrono::microseconds pollMax{500};

// Recent wait of one kind of query, a moving average (7/8 old, 1/8 new) in microseconds; 0 until
// a wait ended.
struct RecentWait {
    std::atomic<long> micros{0};
    std::chrono::microseconds pollFor() const
    {
        const std::chrono::microseconds twice(2 * micros.load(std::memory_order_relaxed));
        return twice <= pollMax ? twice : std::chrono::microseconds(0);
    }
    void note(Clock::duration waited)
    {
        const long sample = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
        const long old = micros.load(std::memory_order_relaxed);
        // Racing updates may lose a sample: an estimate only.
        micros.store(old == 0 ? sample : old - old / 8 + sample / 8, std::memory_order_relaxed);
    }
};

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Polls until the query ends, the abort signal is asserted or the poll time is over; true when it
// ended. Gives the CPU away now and then, so that the thread that ends it is never held up by the
// poll on a busy CPU.
template <class Q>
bool pollEnd(Q *query, PB_SIGNAL *abort, Clock::time_point until)
{
    // What the end signal's watchers would see: result and trace complete.
    in_imp::DnsQueryImp *imp = in_imp::dnsQueryImpOf(query);
    for (unsigned round = 1;; ++round) {
        for (int i = 0; i < 64; ++i) {
            if (in_imp::dnsQueryImpAnnounced(imp))
                return true;
            cpuRelax();
        }
        if (abort && pbSignalAsserted(abort))
            return false;
        if (Clock::now() >= until)
            return false;
        if (round % 8 == 0)
            sched_yield();
    }
}

// Waits for the end of a query (steps 2 and 3 of every blocking call); returns at once when it has
// ended already.
template <class Q, class ADD, class DEL>
void waitEnd(IN_STACK *stack, Q *query, PB_BOOL (*ended)(Q *), ADD add, DEL del, PB_SIGNAL *abort)
{
    if (ended(query))
        return;
    static RecentWait recent; // one per kind of query
    pb::Ref<IN_OPTIONS> options(inStackOptions(stack));
    pb::Ref<IN_DNS_OPTIONS> dns(inOptionsDnsOptions(options.get()));
    const PB_INT maxBlock = inDnsOptionsMaxBlockDuration(dns.get());
    // Beyond about three years the deadline would overflow the clock: no limit, as for the barrier.
    const bool unlimited = maxBlock > 100000000000;
    const auto start = Clock::now();
    const auto deadline = unlimited ? Clock::time_point::max() : start + std::chrono::milliseconds(maxBlock);
    const auto pollUntil = std::min(deadline, start + recent.pollFor());
    if (pollEnd(query, abort, pollUntil)) {
        recent.note(Clock::now() - start);
        return;
    }
    if (abort && pbSignalAsserted(abort))
        return;
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    add(query, signalable.get());
    if (abort)
        pbSignalAddBarrier(abort, barrier.get());
    // What is left of the block duration after the poll.
    PB_INT left = maxBlock;
    if (!unlimited) {
        // Rounded up: the wait never ends before the deadline.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        left = std::max<PB_INT>(0, static_cast<PB_INT>(rest));
    }
    pbBarrierPassTimed(barrier.get(), left);
    del(query, signalable.get());
    if (abort)
        pbSignalDelBarrier(abort, barrier.get());
    if (ended(query))
        recent.note(Clock::now() - start);
}

pb::Ref<IN_DNS_QUERY_ADDRESSES> waitAddresses(IN_STACK *stack, PB_STRING *name, PB_SIGNAL *abort, TR_ANCHOR *anchor)
{
    pb::Ref<IN_DNS_QUERY_ADDRESSES> q(inDnsQueryAddressesCreate(stack, name, anchor));
    waitEnd(stack, q.get(), inDnsQueryAddressesEnd, inDnsQueryAddressesEndAddSignalable, inDnsQueryAddressesEndDelSignalable, abort);
    return q;
}

pb::Ref<IN_DNS_QUERY_DOMAIN_NAMES> waitDomainNames(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *abort, TR_ANCHOR *anchor)
{
    pb::Ref<IN_DNS_QUERY_DOMAIN_NAMES> q(inDnsQueryDomainNamesCreate(stack, address, anchor));
    waitEnd(stack, q.get(), inDnsQueryDomainNamesEnd, inDnsQueryDomainNamesEndAddSignalable,
            inDnsQueryDomainNamesEndDelSignalable, abort);
    return q;
}

PB_VECTOR *orEmpty(PB_VECTOR *v) { return v ? v : pbVectorCreate(); }

} // namespace

IN_ADDRESS *inDnsQueryAddressForDomainName(IN_STACK *stack, PB_STRING *domainName, PB_SIGNAL *optionalSignal,
                                           TR_ANCHOR *optionalAnchor)
{
    auto q = waitAddresses(stack, domainName, optionalSignal, optionalAnchor);
    return inDnsQueryAddressesBestAddress(q.get());
}

PB_VECTOR *inDnsQueryAddressesVectorForDomainName(IN_STACK *stack, PB_STRING *domainName, PB_SIGNAL *optionalSignal,
                                                  TR_ANCHOR *optionalAnchor)
{
    auto q = waitAddresses(stack, domainName, optionalSignal, optionalAnchor);
    return orEmpty(inDnsQueryAddressesAddressesVector(q.get()));
}

PB_STRING *inDnsQueryDomainNameForAddress(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *optionalSignal,
                                          TR_ANCHOR *optionalAnchor)
{
    auto q = waitDomainNames(stack, address, optionalSignal, optionalAnchor);
    if (inDnsQueryDomainNamesDomainNamesLength(q.get()) == 0)
        return nullptr;
    return inDnsQueryDomainNamesDomainNameAt(q.get(), 0);
}

PB_VECTOR *inDnsQueryDomainNamesVectorForAddress(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *optionalSignal,
                                                 TR_ANCHOR *optionalAnchor)
{
    auto q = waitDomainNames(stack, address, optionalSignal, optionalAnchor);
    return orEmpty(inDnsQueryDomainNamesDomainNamesVector(q.get()));
}

PB_VECTOR *inDnsQuerySrv(IN_STACK *stack, PB_STRING *service, PB_SIGNAL *optionalSignal, TR_ANCHOR *optionalAnchor)
{
    pb::Ref<IN_DNS_QUERY_SRV> q(inDnsQuerySrvCreate(stack, service, optionalAnchor));
    waitEnd(stack, q.get(), inDnsQuerySrvEnd, inDnsQuerySrvEndAddSignalable, inDnsQuerySrvEndDelSignalable, optionalSignal);
    return orEmpty(inDnsQuerySrvDataInSrvsVector(q.get()));
}

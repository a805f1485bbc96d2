// Internal: the worker-thread pool behind process domains and the scheduling state of processes.
// Shared by pb_process.cpp and pb_process_domain.cpp only.
//
// Each worker has a LIFO slot and a FIFO queue of its own; schedules from outside the domain's threads
// go to one shared injection queue. A schedule from a worker lands in its LIFO slot, so a hand-off
// from one process to the next runs on the same thread without a wake-up. Idle workers park on a
// futex word of their own; a schedule wakes one only when no worker is already searching ("spinning")
// for work, and a spinner that finds work wakes the next one, so a burst adds threads one at a time.
#ifndef PB_PROCESS_IMP_HPP
#define PB_PROCESS_IMP_HPP

#include "pb/pb_process.h"
#include "pb/pb_process_domain.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pb::imp {

// A lock for the queues' short critical sections (a push, or moving a share of entries): it spins
// briefly, then yields, so a holder preempted on a small machine costs the waiters little.
class SpinLock {
public:
    void lock()
    {
        for (int n = 0; flag_.exchange(true, std::memory_order_acquire); ++n)
            while (flag_.load(std::memory_order_relaxed)) {
                if (n < 64)
                    relax();
                else
                    std::this_thread::yield();
            }
    }
    bool try_lock() { return !flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire); }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    std::atomic<bool> flag_{false};
};

struct alignas(64) Worker {
    std::atomic<PB_PROCESS *> lifo{nullptr}; // one entry, holds a reference; thieves may take it
    SpinLock mutex;                          // guards fifo (the owner and thieves)
    std::deque<PB_PROCESS *> fifo;           // each entry holds a reference
    std::atomic<int64_t> fifoSize{0};        // fifo.size(), readable without the lock
    std::atomic<uint32_t> token{0};          // futex word: 1 once a waker has picked this parked worker
    // Set by a thief about to take the LIFO entry, cleared by the owner when a run starts: the
    // owner's current run is long, so an entry it puts into the empty slot wakes another worker.
    std::atomic<bool> lifoTaken{false};
    PB_INT index = 0;
    // Owner-only.
    uint32_t tick = 0;
    uint32_t lifoStreak = 0;
    uint64_t rng = 0;
};

struct DomainCore {
    explicit DomainCore(PB_INT threads);

    std::unique_ptr<Worker[]> workers;
    PB_INT workerCount = 0;
    std::atomic<bool> stopping{false}; // read by every worker each round: kept off the written lines

    // Schedules from other threads: a list linked through the processes (a queued process is in one
    // queue only), so a push writes one shared cache line besides the process's own.
    alignas(64) SpinLock injectMutex;
    std::atomic<int64_t> injectSize{0}; // entries, readable without the lock
    PB_PROCESS *injectHead = nullptr;   // each entry holds a reference; guarded by injectMutex
    PB_PROCESS *injectTail = nullptr;

    alignas(64) std::mutex idleMutex;
    std::vector<PB_INT> idle; // parked workers, guarded by idleMutex
    // Every schedule reads idleCount first; it changes only when a worker parks or is woken, so on a
    // busy domain the line stays in the scheduling thread's cache while spinning changes on every
    // search.
    alignas(64) std::atomic<int64_t> idleCount{0}; // idle.size()
    alignas(64) std::atomic<int64_t> spinning{0};  // workers searching for work (woken ones count from their wake)

    // pb___ProcessEndWait: rare, so a plain condition variable, touched only when someone waits.
    alignas(64) std::mutex endMutex;
    std::condition_variable ended;
    std::atomic<int64_t> endWaiters{0};

    std::string name;
    PB_INT priority = 3;
};

void workerLoop(std::shared_ptr<DomainCore> core, PB_INT index);
// Wakes every worker for good; they end their loops.
void stopWorkers(DomainCore &core);
std::shared_ptr<DomainCore> domainCore(PB_PROCESS_DOMAIN *domain);

} // namespace pb::imp

#endif

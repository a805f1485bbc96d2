#include "pb/pb_module.h"
#include "pb/pb_process.h"
#include "pb/pb_process_imp.hpp"
#include "pb/pb_ref.hpp"
#include "pb/pb_thread_local_imp.hpp"

#include <chrono>
#include <csignal>
#include <linux/futex.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_set>

using pb::imp::DomainCore;
using pb::imp::Worker;

// The scheduling state of a process is one atomic word of these bits, so a schedule is one fetch_or
// and takes no lock. Queued without Running: an entry (holding a reference) is in some queue. Running:
// a worker runs the function; Queued beside it asks for another run when this one ends. Halted: never
// starts again (a Queued bit set after the halt has no entry behind it and is never read).
enum : uint32_t { kQueued = 1, kRunning = 2, kHalted = 8 };
// Queued -> Running in one add: the carry out of the Queued bit sets Running.
static_assert(kRunning - kQueued == kQueued);

// What a schedule and a run touch (state, injectNext, core, function, object) sits together right
// behind the header, so a hop from the reactor to a worker moves one line of the process besides the
// reference count.
struct PB_PROCESS {
    PB___OBJ_HEADER header;
    std::atomic<uint32_t> state{0};
    bool ownsName = false;                 // name is owned (in the padding behind state)
    PB_PROCESS *injectNext = nullptr; // the next entry in the injection queue, guarded by its lock
    std::shared_ptr<DomainCore> core;
    PB_PROCESS_FUNC function = nullptr;
    std::atomic<PB_OBJ *> object{nullptr}; // retained until halted and not running
    PB_PROCESS_DOMAIN *domain = nullptr;   // retained
    const char *name = "";                 // shared (see sharedName), or owned when ownsName
};
// Objects come in blocks of 16 bytes; every process of a program costs this.
static_assert(sizeof(PB_PROCESS) <= 144, "PB_PROCESS outgrew its block");

namespace {

constexpr size_t kNameBytes = 127;

// Names are a few function names given to process after process: each is kept once, for the life of
// the program (the abort handler reads them at any time). Past a bound, a process keeps a copy of
// its own. Null when not shared.
const char *sharedName(const char *name, size_t length)
{
    constexpr size_t kMaxShared = 1024;
    static std::mutex mutex;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static auto *names = new std::unordered_set<std::string, Hash, std::equal_to<>>;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = names->find(std::string_view(name, length));
    if (it != names->end())
        return it->c_str();
    if (names->size() >= kMaxShared)
        return nullptr;
    return names->emplace(name, length).first->c_str();
}

} // namespace

static void processFree(PB_OBJ *obj)
{
    auto *p = reinterpret_cast<PB_PROCESS *>(obj);
    pbObjRelease(p->object.exchange(nullptr));
    if (p->ownsName)
        delete[] p->name;
    PB_PROCESS_DOMAIN *domain = p->domain;
    p->~PB_PROCESS();
    pbObjRelease(domain);
}

PB_EXPORT extern const PB_SORT pb___sort_PB_PROCESS = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_PROCESS", processFree, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbProcess, PB_PROCESS, pb___sort_PB_PROCESS)

namespace {

thread_local PB_PROCESS *currentProcess = nullptr;
// The worker whose loop runs on this thread, and its domain; null on other threads.
thread_local Worker *currentWorker = nullptr;
thread_local DomainCore *currentCore = nullptr;

struct sigaction previousAbortAction;
std::once_flag abortHandlerOnce;

// Names the process whose function was running when the program aborted, then lets the earlier
// handler (or the default action) end the program. Only async-signal-safe calls here.
void abortHandler(int sig)
{
    PB_PROCESS *p = currentProcess;
    if (p) {
        static const char head[] = "abort in process \"";
        static const char tail[] = "\"\n";
        ssize_t r = write(STDERR_FILENO, head, sizeof head - 1);
        r = write(STDERR_FILENO, p->name, strnlen(p->name, kNameBytes));
        r = write(STDERR_FILENO, tail, sizeof tail - 1);
        (void)r;
    }
    sigaction(SIGABRT, &previousAbortAction, nullptr);
    raise(sig);
}

void installAbortHandler()
{
    std::call_once(abortHandlerOnce, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = abortHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGABRT, &sa, &previousAbortAction);
    });
}

PB_PROCESS *createProcess(PB_PROCESS_DOMAIN *domain, PB_INT flags, PB_PROCESS_FUNC function, PB_OBJ *object,
                          const char *name)
{
    PB_ASSERT(domain);
    PB_ASSERT(flags == 0);
    PB_ASSERT(function);
    installAbortHandler();
    PB_PROCESS *p = pb::create<PB_PROCESS>(&pb___sort_PB_PROCESS);
    pbObjRetain(domain);
    p->domain = domain;
    p->core = pb::imp::domainCore(domain);
    p->function = function;
    pbObjRetain(object);
    p->object.store(object);
    if (name && *name) {
        const size_t length = strnlen(name, kNameBytes);
        if (const char *shared = sharedName(name, length)) {
            p->name = shared;
        } else {
            char *own = new char[length + 1];
            std::memcpy(own, name, length);
            own[length] = '\0';
            p->name = own;
            p->ownsName = true;
        }
    }
    return p;
}

} // namespace

PB_PROCESS *pb___ProcessCreate(PB_INT flags, PB_PROCESS_FUNC function, PB_OBJ *object, const char *name)
{
    pb::Ref<PB_PROCESS_DOMAIN> domain(pbProcessDomainDefault());
    return createProcess(domain.get(), flags, function, object, name);
}

PB_PROCESS *pb___ProcessCreateWithDomain(PB_PROCESS_DOMAIN *domain, PB_INT flags, PB_PROCESS_FUNC function,
                                         PB_OBJ *object, const char *name)
{
    return createProcess(domain, flags, function, object, name);
}


namespace {

// A hand-off chain may stay in the LIFO slot this many runs in a row; then the FIFO queue gets a turn.
constexpr uint32_t kLifoLimit = 16;
// Every this many runs a worker moves a share of the injection queue to its FIFO, so outside
// schedules are not starved by local work.
constexpr uint32_t kInjectEvery = 61;
// How long a spinning worker searches before it parks.
constexpr auto kSpinFor = std::chrono::microseconds(30);
// The most entries one grab moves from the injection queue or from a victim's FIFO.
constexpr int64_t kGrabMax = 128;

void futexWait(std::atomic<uint32_t> &word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t> &word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Wakes one parked worker as a spinner, unless one is spinning already or none is parked.
void wakeOne(DomainCore &core)
{
    if (core.idleCount.load() == 0 || core.spinning.load() != 0)
        return;
    int64_t expected = 0;
    if (!core.spinning.compare_exchange_strong(expected, 1))
        return;
    Worker *w = nullptr;
    {
        std::lock_guard<std::mutex> lock(core.idleMutex);
        if (!core.idle.empty()) {
            w = &core.workers[core.idle.back()];
            core.idle.pop_back();
            core.idleCount.fetch_sub(1);
            w->token.store(1);
        }
    }
    if (!w) {
        core.spinning.fetch_sub(1);
        return;
    }
    futexWake(w->token);
}

// idleCount first: on a busy domain it is zero and its line is not written, so the check stays local.
inline void maybeWake(DomainCore &core)
{
    if (core.idleCount.load() > 0 && core.spinning.load() == 0)
        wakeOne(core);
}

void pushFifo(Worker &w, PB_PROCESS *const *ps, int64_t n)
{
    std::lock_guard<pb::imp::SpinLock> lock(w.mutex);
    w.fifo.insert(w.fifo.end(), ps, ps + n);
    w.fifoSize.fetch_add(n);
}

// A queued entry from a worker of the same domain: the LIFO slot, the one it displaces to the FIFO
// tail. Others are woken only when work piles up behind the running process, or when a thief has
// already taken this run's LIFO entry (the run is long: the new entry would wait for it otherwise,
// with the thief parked after finding the slot empty).
void pushLocal(DomainCore &core, Worker &w, PB_PROCESS *p)
{
    PB_PROCESS *old = w.lifo.exchange(p);
    if (!old) {
        if (w.lifoTaken.load(std::memory_order_relaxed))
            maybeWake(core);
        return;
    }
    pushFifo(w, &old, 1);
    // Two runnable processes here now: another worker may take the one waiting.
    maybeWake(core);
}

void pushInject(DomainCore &core, PB_PROCESS *const *ps, int64_t n)
{
    {
        std::lock_guard<pb::imp::SpinLock> lock(core.injectMutex);
        for (int64_t i = 0; i < n; ++i) {
            ps[i]->injectNext = nullptr;
            if (core.injectTail)
                core.injectTail->injectNext = ps[i];
            else
                core.injectHead = ps[i];
            core.injectTail = ps[i];
        }
        core.injectSize.fetch_add(n);
    }
    maybeWake(core);
}

// Queues entries (each holding a reference) of processes of core, with one wake-up decision.
void enqueue(DomainCore &core, PB_PROCESS *const *ps, int64_t n)
{
    if (currentCore == &core) {
        Worker &w = *currentWorker;
        if (n == 1) {
            pushLocal(core, w, ps[0]);
        } else {
            pushFifo(w, ps, n);
            if (w.fifoSize.load() >= 2)
                maybeWake(core);
        }
    } else {
        pushInject(core, ps, n);
    }
}

// Idle -> queued in one fetch_or (no load first: that would fetch the line shared, then again for
// the write); true when the caller must queue an entry (a reference is taken for it). Already queued,
// running (the bit asks for a rerun) or halted: nothing more to do.
bool markQueued(PB_PROCESS *p)
{
    if (p->state.fetch_or(kQueued) & (kQueued | kRunning | kHalted))
        return false;
    pbObjRetain(p);
    return true;
}

void notifyEnded(DomainCore &core)
{
    if (core.endWaiters.load() == 0)
        return;
    { std::lock_guard<std::mutex> lock(core.endMutex); }
    core.ended.notify_all();
}

} // namespace

void pbProcessSchedule(PB_PROCESS *p)
{
    PB_ASSERT(p);
    if (markQueued(p))
        enqueue(*p->core, &p, 1);
}

void pb___ProcessScheduleBatch(PB_PROCESS *const *processes, PB_INT count)
{
    PB_ASSERT(count >= 0);
    PB_ASSERT(processes || count == 0);
    // Runs of processes of one domain (the common case: all of them) are queued together.
    // On the heap: a vector and its guard would take 32 bytes of the host's static TLS.
    std::vector<PB_PROCESS *> &run = pb::imp::threadLocal<std::vector<PB_PROCESS *>>();
    run.clear();
    DomainCore *core = nullptr;
    for (PB_INT i = 0; i < count; ++i) {
        PB_PROCESS *p = processes[i];
        if (!p || !markQueued(p))
            continue;
        if (p->core.get() != core && !run.empty()) {
            enqueue(*core, run.data(), (int64_t)run.size());
            run.clear();
        }
        core = p->core.get();
        run.push_back(p);
    }
    if (!run.empty())
        enqueue(*core, run.data(), (int64_t)run.size());
    run.clear();
}

void pbProcessHalt(PB_PROCESS *p)
{
    PB_ASSERT(p);
    const uint32_t s = p->state.fetch_or(kHalted);
    if (s & kHalted)
        return;
    // A queued entry stays where it is; the worker that takes it drops it unrun. A run in progress
    // releases the object when it ends.
    if (!(s & kRunning)) {
        pbObjRelease(p->object.exchange(nullptr));
        notifyEnded(*p->core);
    }
}

PB_BOOL pbProcessHalted(PB_PROCESS *p)
{
    PB_ASSERT(p);
    return (p->state.load() & kHalted) != 0;
}

void pb___ProcessEndWait(PB_PROCESS *p)
{
    PB_ASSERT(p);
    PB_ASSERT_MSG(currentProcess != p, "a process waits for its own end");
    auto ended = [p] {
        const uint32_t s = p->state.load();
        return (s & kHalted) && !(s & kRunning);
    };
    if (ended())
        return;
    DomainCore &core = *p->core;
    core.endWaiters.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(core.endMutex);
        core.ended.wait(lock, ended);
    }
    core.endWaiters.fetch_sub(1);
}

PB_PROCESS *pbProcessCurrent(void) { return currentProcess; }

const char *pbProcessName(PB_PROCESS *p)
{
    PB_ASSERT(p);
    return p->name;
}

namespace {

// Runs one queued entry and consumes its reference (or passes it on to the requeued entry).
void runEntry(DomainCore &core, Worker &w, PB_PROCESS *p)
{
    // An entry means Queued and not Running: one add makes it Running. Halted while queued: the
    // entry is dropped unrun below (the halt released the object; the brief Running keeps a second
    // release away).
    uint32_t s = p->state.fetch_add(kRunning - kQueued);
    if (w.lifoTaken.load(std::memory_order_relaxed))
        w.lifoTaken.store(false, std::memory_order_relaxed);
    if (!(s & kHalted)) {
        PB_OBJ *object = p->object.load();
        currentProcess = p;
        p->function(object);
        currentProcess = nullptr;
    }

    s = p->state.load();
    for (;;) {
        if (s & kHalted) {
            if (p->state.compare_exchange_weak(s, kHalted)) {
                pbObjRelease(p->object.exchange(nullptr));
                notifyEnded(core);
                pbObjRelease(p);
                return;
            }
        } else if (s & kQueued) {
            if (p->state.compare_exchange_weak(s, kQueued)) {
                // Scheduled while it ran: once more, behind what is already waiting here.
                pushFifo(w, &p, 1);
                if (w.fifoSize.load() >= 2)
                    maybeWake(core);
                return;
            }
        } else if (p->state.compare_exchange_weak(s, 0)) {
            pbObjRelease(p);
            return;
        }
    }
}

// Moves up to max entries from the front of q into out (the caller holds q's lock).
int64_t takeFront(std::deque<PB_PROCESS *> &q, std::atomic<int64_t> &size, int64_t max, PB_PROCESS **out)
{
    const int64_t n = std::min<int64_t>(max, (int64_t)q.size());
    for (int64_t i = 0; i < n; ++i) {
        out[i] = q.front();
        q.pop_front();
    }
    size.fetch_sub(n);
    return n;
}

// Takes a share of the injection queue into buf; the count.
int64_t takeInjected(DomainCore &core, PB_PROCESS **buf)
{
    if (core.injectSize.load(std::memory_order_relaxed) == 0)
        return 0;
    // Busy means the producer pushes or another worker takes its share: not worth a wait.
    std::unique_lock<pb::imp::SpinLock> lock(core.injectMutex, std::try_to_lock);
    if (!lock)
        return 0;
    const int64_t share = core.injectSize.load(std::memory_order_relaxed) / core.workerCount + 1;
    int64_t n = 0;
    for (const int64_t max = std::min(share, kGrabMax); n < max && core.injectHead; ++n) {
        buf[n] = core.injectHead;
        core.injectHead = buf[n]->injectNext;
    }
    if (!core.injectHead)
        core.injectTail = nullptr;
    core.injectSize.fetch_sub(n);
    return n;
}

// A share of the injection queue: the first entry to run, the rest into w's FIFO.
PB_PROCESS *grabInjected(DomainCore &core, Worker &w)
{
    PB_PROCESS *buf[kGrabMax];
    const int64_t n = takeInjected(core, buf);
    if (n == 0)
        return nullptr;
    if (n > 1)
        pushFifo(w, buf + 1, n - 1);
    return buf[0];
}

// A share of the injection queue to the tail of w's FIFO, behind what was taken before, so outside
// schedules keep their order.
void moveInjected(DomainCore &core, Worker &w)
{
    PB_PROCESS *buf[kGrabMax];
    if (const int64_t n = takeInjected(core, buf))
        pushFifo(w, buf, n);
}

PB_PROCESS *popFifo(Worker &w)
{
    if (w.fifoSize.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard<pb::imp::SpinLock> lock(w.mutex);
    if (w.fifo.empty())
        return nullptr;
    PB_PROCESS *p = w.fifo.front();
    w.fifo.pop_front();
    w.fifoSize.fetch_sub(1);
    return p;
}

PB_PROCESS *findLocal(DomainCore &core, Worker &w)
{
    if (++w.tick % kInjectEvery == 0)
        moveInjected(core, w);
    if (w.lifoStreak < kLifoLimit || w.fifoSize.load(std::memory_order_relaxed) == 0) {
        if (w.lifo.load(std::memory_order_relaxed))
            if (PB_PROCESS *p = w.lifo.exchange(nullptr)) {
                ++w.lifoStreak;
                return p;
            }
    }
    w.lifoStreak = 0;
    if (PB_PROCESS *p = popFifo(w))
        return p;
    // Only when the FIFO is empty: the LIFO slot again (a streak that hit its limit).
    if (w.lifo.load(std::memory_order_relaxed))
        return w.lifo.exchange(nullptr);
    return nullptr;
}

// Half of some other worker's FIFO (the first to run, the rest into w's), or with takeLifo as a last
// resort their LIFO slot (a process held up behind a long run there).
PB_PROCESS *steal(DomainCore &core, Worker &w, bool takeLifo)
{
    const PB_INT n = core.workerCount;
    w.rng ^= w.rng << 13;
    w.rng ^= w.rng >> 7;
    w.rng ^= w.rng << 17;
    const PB_INT start = (PB_INT)(w.rng % (uint64_t)n);
    for (PB_INT i = 0; i < n; ++i) {
        Worker &v = core.workers[(start + i) % n];
        if (&v == &w)
            continue;
        if (v.fifoSize.load(std::memory_order_relaxed) > 0) {
            PB_PROCESS *buf[kGrabMax];
            int64_t got;
            {
                std::lock_guard<pb::imp::SpinLock> lock(v.mutex);
                got = takeFront(v.fifo, v.fifoSize, std::min<int64_t>(((int64_t)v.fifo.size() + 1) / 2, kGrabMax), buf);
            }
            if (got > 0) {
                if (got > 1)
                    pushFifo(w, buf + 1, got - 1);
                return buf[0];
            }
        }
        if (takeLifo && v.lifo.load(std::memory_order_relaxed)) {
            // Before the exchange: an owner whose exchange then finds the slot empty sees the mark.
            v.lifoTaken.store(true);
            if (PB_PROCESS *p = v.lifo.exchange(nullptr))
                return p;
        }
    }
    return nullptr;
}

// Searches for a while, then gives up (the caller parks).
PB_PROCESS *spin(DomainCore &core, Worker &w)
{
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    for (;;) {
        if (core.stopping.load(std::memory_order_relaxed))
            return nullptr;
        if (PB_PROCESS *p = grabInjected(core, w))
            return p;
        if (PB_PROCESS *p = steal(core, w, false))
            return p;
        if (std::chrono::steady_clock::now() > until)
            return steal(core, w, true);
        for (int i = 0; i < 32; ++i)
            cpuRelax();
    }
}

bool anyWork(DomainCore &core)
{
    if (core.injectSize.load() > 0)
        return true;
    for (PB_INT i = 0; i < core.workerCount; ++i)
        if (core.workers[i].fifoSize.load() > 0)
            return true;
    return false;
}

// Parks w until a waker picks it; returns a process found on the way instead, or null. Sets
// spinning when w was picked (the waker counted it as a spinner).
PB_PROCESS *park(DomainCore &core, Worker &w, bool &spinning)
{
    {
        std::lock_guard<std::mutex> lock(core.idleMutex);
        core.idle.push_back(w.index);
        core.idleCount.fetch_add(1);
    }
    // Seen after the count went up: a schedule that read the count before it is visible here.
    PB_PROCESS *found = nullptr;
    if (anyWork(core) || core.stopping.load()) {
        found = grabInjected(core, w);
        if (!found)
            found = steal(core, w, false);
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(core.idleMutex);
            for (size_t i = 0; i < core.idle.size(); ++i)
                if (core.idle[i] == w.index) {
                    core.idle[i] = core.idle.back();
                    core.idle.pop_back();
                    core.idleCount.fetch_sub(1);
                    removed = true;
                    break;
                }
        }
        if (removed)
            return found;
        // A waker picked w meanwhile: take its token.
    } else {
        while (w.token.load() == 0)
            futexWait(w.token, 0);
    }
    w.token.store(0);
    spinning = true;
    return found;
}

} // namespace

void pb::imp::stopWorkers(DomainCore &core)
{
    core.stopping.store(true);
    std::lock_guard<std::mutex> lock(core.idleMutex);
    for (PB_INT i : core.idle) {
        core.workers[i].token.store(1);
        futexWake(core.workers[i].token);
    }
    core.idle.clear();
    core.idleCount.store(0);
}

void pb::imp::workerLoop(std::shared_ptr<DomainCore> corePtr, PB_INT index)
{
    DomainCore &core = *corePtr;
    Worker &w = core.workers[index];
    {
        char threadName[16];
        std::snprintf(threadName, sizeof threadName, "%.10s/%d", core.name.c_str(), (int)index);
        pthread_setname_np(pthread_self(), threadName);
        // Niceness is per thread on Linux. Raising priority may be refused; then the thread stays normal.
        const int nice = (int)(PB_THREAD_PRIORITY_NORMAL - core.priority) * 5;
        if (nice != 0)
            setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), nice);
    }
    currentWorker = &w;
    currentCore = &core;
    bool spinning = false;
    while (!core.stopping.load(std::memory_order_relaxed)) {
        PB_PROCESS *p = findLocal(core, w);
        if (!p)
            p = grabInjected(core, w);
        if (!p) {
            // At most half of the busy workers search at once.
            if (!spinning && 2 * core.spinning.load() < core.workerCount - core.idleCount.load()) {
                spinning = true;
                core.spinning.fetch_add(1);
            }
            if (spinning)
                p = spin(core, w);
        }
        if (!p) {
            if (spinning) {
                spinning = false;
                core.spinning.fetch_sub(1);
            }
            p = park(core, w, spinning);
            if (!p)
                continue;
        }
        if (spinning) {
            // The last searcher found work: another one takes over the search.
            spinning = false;
            if (core.spinning.fetch_sub(1) == 1)
                maybeWake(core);
        }
        runEntry(core, w, p);
    }
    currentWorker = nullptr;
    currentCore = nullptr;
}

pb::imp::DomainCore::DomainCore(PB_INT threads) : workers(new Worker[(size_t)threads]), workerCount(threads)
{
    idle.reserve((size_t)threads);
    for (PB_INT i = 0; i < threads; ++i) {
        workers[i].index = i;
        workers[i].rng = 0x9e3779b97f4a7c15ull * (uint64_t)(i + 1);
    }
}

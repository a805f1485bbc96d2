#include "pb/pb_module.h"
#include "pb/pb_timer.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

struct PB_TIMER;

namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Deliveries per pass of the timer thread; arms in the shard wait at most one pass.
constexpr size_t kBatch = 256;

// A shard: its own lock, an intrusive 4-ary min-heap of armed timers and one thread that sleeps until
// the heap's first key. Timers stay in the shard of the thread that created them, so timers created
// and re-armed by one thread never meet another thread's lock.
struct alignas(64) Shard {
    std::mutex mutex;
    std::condition_variable cv;
    // Keys sit in the heap itself so sifting compares without touching the timers.
    struct Entry {
        int64_t key;
        PB_TIMER *timer; // not retained: a timer leaves its heap when freed
    };
    std::vector<Entry> heap;
    std::vector<PB_PROCESS *> due;
    // The time the thread wakes by itself: an arm with an earlier key must notify it. INT64_MIN while
    // it is awake (it looks at the heap before it sleeps again), INT64_MAX while it sleeps unbounded.
    int64_t wakeAt = INT64_MAX;
    size_t reserved = 0; // live timers of this shard: the heap's capacity never falls below it
    bool started = false;
    int index = 0;

    void run();
    void place(size_t i, Entry e);
    void siftUp(size_t i);
    void siftDown(size_t i);
    void push(PB_TIMER *t, int64_t key);
    void remove(PB_TIMER *t);
    void wakeFor(int64_t key, std::unique_lock<std::mutex> &lock);
};

struct Service {
    int count;
    Shard *shards;
    std::atomic<unsigned> nextHome{0};
    Service()
    {
        const unsigned cpus = std::thread::hardware_concurrency();
        count = (int)std::clamp(cpus, 4u, 32u);
        shards = new Shard[(size_t)count];
        for (int i = 0; i < count; ++i)
            shards[i].index = i;
    }
};

Service &service()
{
    static Service *const s = new Service; // lives as long as the program: detached threads use it
    return *s;
}

// Each thread takes shards in turn on first use.
Shard *homeShard()
{
    thread_local Shard *home = nullptr;
    if (!home) {
        Service &s = service();
        home = &s.shards[s.nextHome.fetch_add(1, std::memory_order_relaxed) % (unsigned)s.count];
    }
    return home;
}

} // namespace

struct PB_TIMER {
    PB___OBJ_HEADER header;
    PB_PROCESS *process; // retained
    Shard *shard;        // fixed at creation
    // Guarded by shard->mutex. While armed, its heap key <= deadline: a later re-arm only moves the
    // deadline, and the timer thread re-files the timer under its deadline when the key comes up.
    int64_t deadline;
    int64_t index; // in shard->heap, -1 when not armed
};

namespace {

void Shard::place(size_t i, Entry e)
{
    heap[i] = e;
    e.timer->index = (int64_t)i;
}

void Shard::siftUp(size_t i)
{
    const Entry e = heap[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!(e.key < heap[parent].key))
            break;
        place(i, heap[parent]);
        i = parent;
    }
    place(i, e);
}

void Shard::siftDown(size_t i)
{
    const Entry e = heap[i];
    const size_t n = heap.size();
    for (;;) {
        const size_t first = 4 * i + 1;
        if (first >= n)
            break;
        size_t best = first;
        const size_t last = std::min(first + 4, n);
        for (size_t c = first + 1; c < last; ++c)
            if (heap[c].key < heap[best].key)
                best = c;
        if (!(heap[best].key < e.key))
            break;
        place(i, heap[best]);
        i = best;
    }
    place(i, e);
}

void Shard::push(PB_TIMER *t, int64_t key)
{
    heap.push_back(Entry{key, t});
    siftUp(heap.size() - 1);
}

void Shard::remove(PB_TIMER *t)
{
    const size_t i = (size_t)t->index;
    const Entry last = heap.back();
    heap.pop_back();
    t->index = -1;
    if (last.timer == t)
        return;
    place(i, last);
    if (i > 0 && last.key < heap[(i - 1) / 4].key)
        siftUp(i);
    else
        siftDown(i);
}

// Called with the lock held after t was filed under key; starts the thread on first use.
void Shard::wakeFor(int64_t key, std::unique_lock<std::mutex> &lock)
{
    if (!started) {
        started = true;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error &) {
            PB_ABORT("the timer thread cannot start");
        }
        return;
    }
    if (key >= wakeAt)
        return;
    wakeAt = key; // later arms before the thread runs need not notify again
    lock.unlock();
    cv.notify_one();
}

void Shard::run()
{
    char name[16];
    std::snprintf(name, sizeof name, "PB_TIMER/%d", index);
    pthread_setname_np(pthread_self(), name);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (heap.empty()) {
            wakeAt = INT64_MAX;
            cv.wait(lock);
            wakeAt = INT64_MIN;
            continue;
        }
        const int64_t now = nowNs();
        while (!heap.empty() && heap[0].key <= now && due.size() < kBatch) {
            PB_TIMER *t = heap[0].timer;
            if (heap[0].key != t->deadline) {
                // Re-armed later since it was filed: file it under its deadline. Only timers whose key
                // is their deadline are delivered, so deliveries keep deadline order.
                heap[0].key = t->deadline;
                siftDown(0);
                continue;
            }
            remove(t);
            due.push_back(t->process);
        }
        if (!due.empty()) {
            // Delivered under the lock: once a disarm (which takes this lock) returns, no earlier arming
            // is still on its way. Scheduling never blocks, never takes a timer lock and drops no last
            // reference here (each timer holds its process, and no timer can be freed meanwhile).
            pb___ProcessScheduleBatch(due.data(), (PB_INT)due.size());
            due.clear();
            // Let waiting arms in before the next pass.
            lock.unlock();
            lock.lock();
            continue;
        }
        if (heap.empty() || heap[0].key <= now)
            continue;
        const int64_t next = heap[0].key;
        wakeAt = next;
        cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
        wakeAt = INT64_MIN;
    }
}

} // namespace

static void timerFree(PB_OBJ *obj)
{
    auto *t = reinterpret_cast<PB_TIMER *>(obj);
    {
        std::lock_guard<std::mutex> lock(t->shard->mutex);
        if (t->index >= 0)
            t->shard->remove(t);
        --t->shard->reserved;
    }
    PB_PROCESS *process = t->process;
    t->~PB_TIMER();
    pbObjRelease(process);
}

PB_EXPORT extern const PB_SORT pb___sort_PB_TIMER = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_TIMER", timerFree, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbTimer, PB_TIMER, pb___sort_PB_TIMER)

PB_TIMER *pbTimerCreate(PB_PROCESS *process)
{
    PB_ASSERT(process);
    PB_TIMER *t = pb::create<PB_TIMER>(&pb___sort_PB_TIMER);
    pbObjRetain(process);
    t->process = process;
    t->shard = homeShard();
    t->deadline = 0;
    t->index = -1;
    {
        // Vector growth happens at arm time; keep one heap slot per timer in reserve so arming a live
        // timer never allocates.
        std::lock_guard<std::mutex> lock(t->shard->mutex);
        ++t->shard->reserved;
        if (t->shard->heap.capacity() < t->shard->reserved)
            t->shard->heap.reserve(std::max<size_t>(64, t->shard->reserved * 2));
    }
    return t;
}

void pbTimerSchedule(PB_TIMER *t, PB_INT milliseconds)
{
    PB_ASSERT(t);
    // A negative delay (a deadline already passed) means now. About thirty years at most: later
    // deadlines would overflow the clock and never matter.
    const PB_INT ms = milliseconds < 0 ? 0 : (milliseconds > 1000000000000 ? 1000000000000 : milliseconds);
    const int64_t deadline = nowNs() + (int64_t)ms * 1000000;
    Shard &s = *t->shard;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (t->index >= 0) {
        t->deadline = deadline;
        Shard::Entry &e = s.heap[(size_t)t->index];
        if (deadline >= e.key)
            return; // stays filed under its earlier key; no heap work, no wake
        e.key = deadline;
        s.siftUp((size_t)t->index);
    } else {
        t->deadline = deadline;
        s.push(t, deadline);
    }
    if (t->index == 0)
        s.wakeFor(deadline, lock);
}

void pbTimerUnschedule(PB_TIMER *t)
{
    PB_ASSERT(t);
    std::lock_guard<std::mutex> lock(t->shard->mutex);
    if (t->index >= 0)
        t->shard->remove(t);
}

PB_BOOL pbTimerScheduled(PB_TIMER *t)
{
    PB_ASSERT(t);
    std::lock_guard<std::mutex> lock(t->shard->mutex);
    return t->index >= 0;
}

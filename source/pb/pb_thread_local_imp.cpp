#include "pb/pb_thread_local_imp.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pb::imp {
namespace {

std::atomic<int> nextSlot{0};

// Made on first use and never destroyed: threads may end after static destruction has run.
std::mutex &blocksMutex()
{
    static std::mutex *const m = new std::mutex;
    return *m;
}
ThreadBlock *liveBlocks = nullptr;

void linkBlock(ThreadBlock *b)
{
    std::lock_guard<std::mutex> lock(blocksMutex());
    b->prev = nullptr;
    b->next = liveBlocks;
    if (liveBlocks)
        liveBlocks->prev = b;
    liveBlocks = b;
}

void unlinkBlock(ThreadBlock *b)
{
    std::lock_guard<std::mutex> lock(blocksMutex());
    if (b->prev)
        b->prev->next = b->next;
    else
        liveBlocks = b->next;
    if (b->next)
        b->next->prev = b->prev;
}

void freeBlock(void *p)
{
    ThreadBlock *b = static_cast<ThreadBlock *>(p);
    // A free function may use per-thread state again (releasing an object goes through the object
    // cache); whatever it stores lands in a new block, freed in the next round of key destructors.
    threadBlock = nullptr;
    for (int i = 0; i < kThreadSlots; ++i) {
        if (b->values[i] && b->frees[i])
            b->frees[i](b->values[i]);
    }
    unlinkBlock(b);
    std::free(b);
}

// The key only serves to run freeBlock at thread exit; deleting it when the library goes away keeps
// threads that end later from calling into unmapped code.
struct Key {
    pthread_key_t key;
    bool ok;
    Key() : ok(pthread_key_create(&key, freeBlock) == 0) {}
    ~Key()
    {
        if (ok)
            pthread_key_delete(key);
        ok = false;
    }
};

// Made on first use, so that values stored during static initialisation have it too.
Key &theKey()
{
    static Key k;
    return k;
}

} // namespace

int threadSlotAllocate()
{
    int slot = nextSlot.fetch_add(1, std::memory_order_relaxed);
    PB_ASSERT_MSG(slot < kThreadSlots, "more kinds of per-thread values than slots");
    return slot;
}

void threadSlotSet(int slot, void *value, ThreadValueFree free)
{
    PB_ASSERT(slot >= 0 && slot < kThreadSlots);
    ThreadBlock *b = threadBlock;
    if (!b) {
        b = static_cast<ThreadBlock *>(std::calloc(1, sizeof(ThreadBlock)));
        if (!b)
            PB_ABORT("out of memory");
        linkBlock(b);
        threadBlock = b;
        // Without the key (never seen in practice) the block lives as long as the thread's process.
        Key &k = theKey();
        if (k.ok)
            pthread_setspecific(k.key, b);
    }
    b->values[slot] = value;
    b->frees[slot] = free;
}

} // namespace pb::imp

#include "pb/pb_thread_local_imp.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace pb::imp {
namespace {

std::atomic<int> nextSlot{0};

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

// Per-thread state of the runtime, kept on the heap behind one thread_local pointer.
//
// Hosts dlopen our libraries. A library with initial-exec TLS takes its whole TLS segment from the
// small static TLS surplus, and a large segment there makes dlopen fail with "cannot allocate memory
// in static TLS block" once other plug-ins have used the surplus. So the runtime's per-thread objects
// live in a heap block reached through a single pointer, allocated on first use and freed when the
// thread ends.
#ifndef PB_THREAD_LOCAL_IMP_HPP
#define PB_THREAD_LOCAL_IMP_HPP

#include "pb/pb_base.h"

namespace pb::imp {

using ThreadValueFree = void (*)(void *value);

constexpr int kThreadSlots = 8;

struct ThreadBlock {
    void *values[kThreadSlots];
    ThreadValueFree frees[kThreadSlots];
    // Every live block is on one list, so the blocks of threads that are still running (or never
    // finish) when the program ends stay reachable for leak checkers.
    ThreadBlock *prev, *next;
};

// Null until the thread first stores a value, and again once its values have been freed.
inline thread_local ThreadBlock *threadBlock = nullptr;

// A slot number for one kind of value, handed out once per kind; aborts when all are taken.
int threadSlotAllocate();

// Stores this thread's value in slot; free (may be null) runs on it when the thread ends. A value
// stored while the thread's values are being freed is freed in a later round.
void threadSlotSet(int slot, void *value, ThreadValueFree free);

inline void *threadSlotGet(int slot)
{
    ThreadBlock *b = threadBlock;
    return b ? b->values[slot] : nullptr;
}

// This thread's T, default-constructed on first use and destroyed when the thread ends.
template <class T> T &threadLocal()
{
    static const int slot = threadSlotAllocate();
    if (void *v = threadSlotGet(slot))
        return *static_cast<T *>(v);
    T *v = new T();
    threadSlotSet(slot, v, [](void *p) { delete static_cast<T *>(p); });
    return *v;
}

} // namespace pb::imp

#endif

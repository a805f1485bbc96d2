#include "pb/pb_module.h"
#include "pb/pb_signal.h"
#include "pb/pb_barrier.h"
#include "pb/pb_signalable.h"
#include "pb/pb_ptr_set.hpp"
#include "pb/pb_ref.hpp"

#include <mutex>
#include <vector>

struct PB_SIGNAL {
    PB___OBJ_HEADER header;
    std::mutex mutex;
    bool asserted = false;
    // Retained; a process may wait on thousands of signals and a signal have thousands of watchers,
    // so adding and deleting are O(1) (notification order is not kept).
    pb::imp::PtrSet<PB_SIGNALABLE> signalables;
    pb::imp::PtrSet<PB_BARRIER> barriers;
    ~PB_SIGNAL()
    {
        for (auto *s : signalables.items())
            pbObjRelease(s);
        for (auto *b : barriers.items())
            pbObjRelease(b);
    }
};

PB_EXPORT extern const PB_SORT pb___sort_PB_SIGNAL = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_SIGNAL", pb::destroy<PB_SIGNAL>, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbSignal, PB_SIGNAL, pb___sort_PB_SIGNAL)

PB_SIGNAL *pbSignalCreate(void) { return pb::create<PB_SIGNAL>(&pb___sort_PB_SIGNAL); }

void pbSignalAssert(PB_SIGNAL *sig)
{
    PB_ASSERT(sig);
    std::vector<PB_SIGNALABLE *> signalables;
    std::vector<PB_BARRIER *> barriers;
    {
        std::lock_guard<std::mutex> lock(sig->mutex);
        if (sig->asserted)
            return;
        sig->asserted = true;
        signalables = sig->signalables.take();
        barriers = sig->barriers.take();
    }
    // Outside the lock: a notified process may already be adding itself to signals again.
    for (auto *s : signalables) {
        pb___SignalableSignal(s);
        pbObjRelease(s);
    }
    for (auto *b : barriers) {
        pbBarrierUnblock(b);
        pbObjRelease(b);
    }
}

PB_BOOL pbSignalAsserted(PB_SIGNAL *sig)
{
    PB_ASSERT(sig);
    std::lock_guard<std::mutex> lock(sig->mutex);
    return sig->asserted;
}

template <class T>
static void addOnce(pb::imp::PtrSet<T> &set, T *item)
{
    if (set.add(item))
        pbObjRetain(item);
}

// The item when it was in the set (its reference now the caller's), else null.
template <class T>
static T *removeOne(pb::imp::PtrSet<T> &set, T *item)
{
    return set.remove(item) ? item : nullptr;
}

void pbSignalAddSignalable(PB_SIGNAL *sig, PB_SIGNALABLE *s)
{
    PB_ASSERT(sig);
    PB_ASSERT(s);
    {
        std::lock_guard<std::mutex> lock(sig->mutex);
        if (!sig->asserted) {
            addOnce(sig->signalables, s);
            return;
        }
    }
    pb___SignalableSignal(s);
}

void pbSignalDelSignalable(PB_SIGNAL *sig, PB_SIGNALABLE *s)
{
    PB_ASSERT(sig);
    PB_ASSERT(s);
    PB_SIGNALABLE *removed;
    {
        std::lock_guard<std::mutex> lock(sig->mutex);
        removed = removeOne(sig->signalables, s);
    }
    pbObjRelease(removed);
}

void pbSignalAddBarrier(PB_SIGNAL *sig, PB_BARRIER *b)
{
    PB_ASSERT(sig);
    PB_ASSERT(b);
    {
        std::lock_guard<std::mutex> lock(sig->mutex);
        if (!sig->asserted) {
            addOnce(sig->barriers, b);
            return;
        }
    }
    pbBarrierUnblock(b);
}

void pbSignalDelBarrier(PB_SIGNAL *sig, PB_BARRIER *b)
{
    PB_ASSERT(sig);
    PB_ASSERT(b);
    PB_BARRIER *removed;
    {
        std::lock_guard<std::mutex> lock(sig->mutex);
        removed = removeOne(sig->barriers, b);
    }
    pbObjRelease(removed);
}

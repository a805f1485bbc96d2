#include "pb/pb_module.h"
#include "pb/pb_region.h"
#include "pb/pb_ref.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A thread that holds the region shared, with the number of its entries not yet left.
struct Reader {
    std::thread::id thread;
    PB_INT depth;
};

} // namespace

struct PB_REGION {
    PB___OBJ_HEADER header;
    std::mutex mutex;
    std::condition_variable cv;
    // The shared holders are kept in the region itself (no thread-local state): few threads hold one
    // region at a time, so a short list searched under the mutex is enough.
    std::vector<Reader> readers;
    PB_INT writersWaiting = 0;
    std::thread::id writer{};
    PB_INT writerDepth = 0;

    Reader *findReader(std::thread::id me)
    {
        for (auto &r : readers)
            if (r.thread == me)
                return &r;
        return nullptr;
    }
};

PB_EXPORT extern const PB_SORT pb___sort_PB_REGION = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_REGION", pb::destroy<PB_REGION>, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbRegion, PB_REGION, pb___sort_PB_REGION)

PB_REGION *pbRegionCreate(void) { return pb::create<PB_REGION>(&pb___sort_PB_REGION); }

void pbRegionEnterShared(PB_REGION *r)
{
    PB_ASSERT(r);
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(r->mutex);
    if (r->writer == me) {
        ++r->writerDepth;
        return;
    }
    // A holder does not queue behind a waiting writer: the writer waits for this very thread.
    if (Reader *held = r->findReader(me)) {
        ++held->depth;
        return;
    }
    r->cv.wait(lock, [&] { return r->writer == std::thread::id() && r->writersWaiting == 0; });
    r->readers.push_back({me, 1});
}

void pbRegionEnterExclusive(PB_REGION *r)
{
    PB_ASSERT(r);
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(r->mutex);
    if (r->writer == me) {
        ++r->writerDepth;
        return;
    }
    PB_ASSERT_MSG(!r->findReader(me), "exclusive entry asked for by a shared holder of the region");
    ++r->writersWaiting;
    r->cv.wait(lock, [&] { return r->writer == std::thread::id() && r->readers.empty(); });
    --r->writersWaiting;
    r->writer = me;
    r->writerDepth = 1;
}

void pbRegionLeave(PB_REGION *r)
{
    PB_ASSERT(r);
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(r->mutex);
    if (r->writer == me) {
        if (--r->writerDepth == 0) {
            r->writer = std::thread::id();
            lock.unlock();
            r->cv.notify_all();
        }
        return;
    }
    Reader *held = r->findReader(me);
    PB_ASSERT_MSG(held, "region left by a thread that does not hold it");
    if (--held->depth > 0)
        return;
    *held = r->readers.back();
    r->readers.pop_back();
    if (r->readers.empty()) {
        lock.unlock();
        r->cv.notify_all();
    }
}

PB_INT pb___RegionWaitingWriters(PB_REGION *r)
{
    PB_ASSERT(r);
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->writersWaiting;
}

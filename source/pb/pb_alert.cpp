#include "pb/pb_module.h"
#include "pb/pb_alert.h"
#include "pb/pb_alertable.h"
#include "pb/pb_ptr_set.hpp"
#include "pb/pb_ref.hpp"

#include <mutex>
#include <vector>

struct PB_ALERT {
    PB___OBJ_HEADER header;
    std::mutex mutex;
    bool set = false;
    // Retained; adding and deleting are O(1) however many wait (alert order is not kept).
    pb::imp::PtrSet<PB_ALERTABLE> alertables;
    ~PB_ALERT()
    {
        for (auto *a : alertables.items())
            pbObjRelease(a);
    }
};

PB_EXPORT extern const PB_SORT pb___sort_PB_ALERT = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_ALERT", pb::destroy<PB_ALERT>, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbAlert, PB_ALERT, pb___sort_PB_ALERT)

PB_ALERT *pbAlertCreate(void) { return pb::create<PB_ALERT>(&pb___sort_PB_ALERT); }

void pbAlertSet(PB_ALERT *alert)
{
    PB_ASSERT(alert);
    std::vector<PB_ALERTABLE *> fire;
    {
        std::lock_guard<std::mutex> lock(alert->mutex);
        alert->set = true;
        fire = alert->alertables.take();
    }
    for (auto *a : fire) {
        pb___AlertableAlert(a);
        pbObjRelease(a);
    }
}

void pbAlertUnset(PB_ALERT *alert)
{
    PB_ASSERT(alert);
    std::lock_guard<std::mutex> lock(alert->mutex);
    alert->set = false;
}

PB_BOOL pbAlertIsSet(PB_ALERT *alert)
{
    PB_ASSERT(alert);
    std::lock_guard<std::mutex> lock(alert->mutex);
    return alert->set;
}

void pbAlertAddAlertable(PB_ALERT *alert, PB_ALERTABLE *a)
{
    PB_ASSERT(alert);
    PB_ASSERT(a);
    {
        std::lock_guard<std::mutex> lock(alert->mutex);
        if (!alert->set) {
            if (alert->alertables.add(a))
                pbObjRetain(a);
            return;
        }
    }
    pb___AlertableAlert(a);
}

void pbAlertDelAlertable(PB_ALERT *alert, PB_ALERTABLE *a)
{
    PB_ASSERT(alert);
    PB_ASSERT(a);
    PB_ALERTABLE *removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(alert->mutex);
        if (alert->alertables.remove(a))
            removed = a;
    }
    pbObjRelease(removed);
}

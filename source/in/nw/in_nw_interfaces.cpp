#include "in/nw/in_nw_interfaces.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "in/nw/in_nw_ifaddrs_walk.hpp"
#include "in/nw/in_nw_interface_public.hpp"
#include "in/nw/in_nw_rtnetlink.hpp"
#include "pb/pb_alertable.h"
#include "pb/pb_dict.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_signal.h"
#include "pb/pb_timer.h"
#include "unix/unix_file.h"

namespace {

constexpr PB_INT pollMilliseconds = 5000;

// Exists between startup and shutdown-wait.
struct InterfaceList {
    TR_STREAM *stream = nullptr;
    PB_MONITOR *monitor = nullptr;
    // Guarded by monitor.
    PB_SIGNAL *updateSignal = nullptr;
    PB_DICT *byName = nullptr; // PB_STRING -> IN_NW_INTERFACE
    PB_DICT *imps = nullptr;   // IN_NW_INTERFACE -> IN___NW_INTERFACE_IMP
    PB_PROCESS *process = nullptr;
    PB_SIGNALABLE *signalable = nullptr;
    PB_TIMER *timer = nullptr;
    // The kernel's link and address change reports; null where they cannot be had.
    UNIX_FILE *changes = nullptr;
    PB_ALERTABLE *changesAlertable = nullptr;
};

InterfaceList *list = nullptr;

// Objects may outlive the module (a stack the configuration frees late): the list's functions then
// see no list and do nothing. Shared for every use of list, exclusive only to delete it. Made on first
// use and never destroyed, since late callers may come during static destruction.
std::shared_mutex &lifetime()
{
    static std::shared_mutex *const m = new std::shared_mutex;
    return *m;
}

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

IN_NW_INTERFACE *interfaceAtLocked(PB_INT i) { return reinterpret_cast<IN_NW_INTERFACE *>(pbDictValueAt(list->byName, i)); }

pb::Ref<IN___NW_INTERFACE_IMP> impOfLocked(IN_NW_INTERFACE *interface)
{
    return pb::Ref<IN___NW_INTERFACE_IMP>(
        reinterpret_cast<IN___NW_INTERFACE_IMP *>(pbDictObjKey(list->imps, reinterpret_cast<PB_OBJ *>(interface))));
}

std::string nameOf(PB_STRING *s)
{
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

// True when a datagram of reports holds one that is not of our own address changes (those the
// changed interface's snapshot already shows).
bool newsIn(const uint8_t *reports, size_t length)
{
    bool news = length == 0;
    size_t offset = 0;
    while (offset < length && length - offset >= sizeof(uint32_t)) {
        uint32_t len;
        std::memcpy(&len, reports + offset, 4);
        if (len < 16 || len > length - offset)
            return true; // not understood: poll
        // Every report is looked at, so each of our own is taken off the expected ones.
        if (!in_imp::nwOwnChangeTakeReport(reports + offset, len))
            news = true;
        offset += (len + 3u) & ~3u;
    }
    return news;
}

// Reads every pending change report; true when there was one that brings news (or the socket
// overflowed, which also means something changed).
bool drainChanges()
{
    if (!list->changes)
        return false;
    bool changed = false;
    alignas(4) uint8_t buffer[8192];
    for (int i = 0; i < 1024; ++i) {
        PB_INT received = 0;
        if (unixFileRecv(list->changes, buffer, sizeof buffer, &received, MSG_DONTWAIT)) {
            if (newsIn(buffer, static_cast<size_t>(received)))
                changed = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            changed = true; // ENOBUFS: reports were lost
        break;
    }
    unixFilePollReadAddAlertable(list->changes, list->changesAlertable);
    return changed;
}

// synchronous: every interface refreshes on the calling thread instead of on its own process.
void cycleLocked(bool reported, bool synchronous = false)
{
    bool changed = false;
    // 1. Drop the listed interfaces that have ended. The list watches their ends alone (not every
    // update), so its runs do not wait on the monitor of an interface that is busy with a change.
    for (PB_INT i = pbDictLength(list->byName) - 1; i >= 0; --i) {
        pb::Ref<IN_NW_INTERFACE> interface(interfaceAtLocked(i));
        pb::Ref<IN___NW_INTERFACE_IMP> imp = impOfLocked(interface.get());
        if (in_imp::nwInterfaceImpEnded(imp.get())) {
            in_imp::nwInterfaceImpSetListed(imp.get(), false);
            pbDictDelObjKey(&list->imps, reinterpret_cast<PB_OBJ *>(interface.get()));
            pbDictDelAt(&list->byName, i);
            changed = true;
        }
    }
    // 2. A run woken by an interface update (the timer still armed) polls nothing.
    if (reported || !pbTimerScheduled(list->timer)) {
        // 3. One walk for the whole cycle, shared by every interface's poll.
        auto walk = in_imp::nwIfaddrsWalkTake(true);
        in_imp::nwIfaddrsWalkPublish(walk);
        // 4. Gone interfaces end.
        for (PB_INT i = 0; i < pbDictLength(list->byName); ++i) {
            pb::Ref<PB_STRING> name(reinterpret_cast<PB_STRING *>(pbDictKeyAt(list->byName, i)));
            if (!walk->names.count(nameOf(name.get()))) {
                pb::Ref<IN_NW_INTERFACE> interface(interfaceAtLocked(i));
                in_imp::nwInterfaceImpSetEnd(impOfLocked(interface.get()).get());
            } else {
                pb::Ref<IN_NW_INTERFACE> interface(interfaceAtLocked(i));
                if (synchronous)
                    in_imp::nwInterfaceImpRefreshNow(impOfLocked(interface.get()).get());
                else
                    in_imp::nwInterfaceImpPollNow(impOfLocked(interface.get()).get());
            }
        }
        // 5. New ones are created and listed.
        for (const std::string &n : walk->names) {
            pb::Ref<PB_STRING> name(pbStringCreateFromCstr(n.data(), static_cast<PB_INT>(n.size())));
            if (pbDictHasObjKey(list->byName, reinterpret_cast<PB_OBJ *>(name.get())))
                continue;
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(list->stream, 10));
            pb::Ref<IN___NW_INTERFACE_IMP> imp(in_imp::nwInterfaceImpCreate(name.get(), anchor.get()));
            pb::Ref<IN_NW_INTERFACE> interface(in_imp::nwInterfaceCreate(imp.get()));
            in_imp::nwInterfaceImpEndAddSignalable(imp.get(), list->signalable);
            if (in_imp::nwInterfaceImpEnded(imp.get()))
                continue;
            pbDictSetStringKey(&list->byName, name.get(), reinterpret_cast<PB_OBJ *>(interface.get()));
            pbDictSetObjKey(&list->imps, reinterpret_cast<PB_OBJ *>(interface.get()), reinterpret_cast<PB_OBJ *>(imp.get()));
            in_imp::nwInterfaceImpSetListed(imp.get(), true);
            changed = true;
        }
        // 6.
        pbTimerSchedule(list->timer, pollMilliseconds);
    }
    // 7.
    if (changed) {
        PB_SIGNAL *fired = list->updateSignal;
        list->updateSignal = pbSignalCreate();
        pbSignalAssert(fired);
        pbObjRelease(fired);
    }
}

void in___NwInterfacesProcessFunc(PB_OBJ *)
{
    const bool reported = drainChanges();
    Locked lock(list->monitor);
    cycleLocked(reported);
}

} // namespace

void in___NwInterfacesStartup(void)
{
    std::unique_lock<std::shared_mutex> exclusive(lifetime());
    PB_ASSERT(!list);
    list = new InterfaceList;
    list->stream = trStreamCreateCstr("IN_NW_INTERFACES", -1);
    list->monitor = pbMonitorCreate();
    list->updateSignal = pbSignalCreate();
    list->byName = pbDictCreate();
    list->imps = pbDictCreate();
    list->process = pb___ProcessCreate(0, in___NwInterfacesProcessFunc, nullptr, "in___NwInterfacesProcessFunc");
    list->signalable = pbSignalableCreateWithProcess(list->process);
    list->timer = pbTimerCreate(list->process);
    const int fd = in_imp::nwRtnetlinkOpenMonitor();
    if (fd >= 0) {
        list->changes = unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_DATAGRAM);
        list->changesAlertable = pbAlertableCreateWithProcess(list->process);
        unixFilePollReadAddAlertable(list->changes, list->changesAlertable);
    } else {
        trStreamTextCstr(list->stream, "[in___NwInterfacesStartup()] change reports unavailable: polling only", -1);
    }
    // The first cycle runs here, so the list is filled once the module is up.
    Locked lock(list->monitor);
    cycleLocked(true);
}

void in___NwInterfacesPollNow(void)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return;
    Locked lock(list->monitor);
    cycleLocked(true, true);
}

void in___NwInterfacesShutdown(void)
{
    PB_ASSERT(list);
    pbTimerUnschedule(list->timer);
    pbProcessHalt(list->process);
    pb___ProcessEndWait(list->process);
    Locked lock(list->monitor);
    // Nothing of the interfaces may run once the module's enumerations are gone.
    for (PB_INT i = 0; i < pbDictLength(list->imps); ++i) {
        pb::Ref<IN___NW_INTERFACE_IMP> imp(reinterpret_cast<IN___NW_INTERFACE_IMP *>(pbDictValueAt(list->imps, i)));
        in_imp::nwInterfaceImpSetListed(imp.get(), false);
        in_imp::nwInterfaceImpHaltAndWait(imp.get());
    }
    pbDictClear(&list->byName);
    pbDictClear(&list->imps);
}

void in___NwInterfacesShutdownWait(void)
{
    std::unique_lock<std::shared_mutex> exclusive(lifetime());
    PB_ASSERT(list);
    pbObjClear(&list->changesAlertable);
    pbObjClear(&list->changes);
    pbObjClear(&list->timer);
    pbObjClear(&list->signalable);
    pbObjClear(&list->process);
    pbObjClear(&list->imps);
    pbObjClear(&list->byName);
    pbObjClear(&list->updateSignal);
    pbObjClear(&list->monitor);
    pbObjClear(&list->stream);
    in_imp::nwIfaddrsWalkPublish(nullptr);
    delete list;
    list = nullptr;
}

PB_VECTOR *inNwInterfacesVector(void)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return pbVectorCreate();
    Locked lock(list->monitor);
    PB_VECTOR *v = pbVectorCreate();
    const PB_INT n = pbDictLength(list->byName);
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_OBJ> interface(pbDictValueAt(list->byName, i));
        pbVectorAppendObj(&v, interface.get());
    }
    return v;
}

IN_NW_INTERFACE *inNwInterfacesInterfaceByIdentifier(PB_STRING *name)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return nullptr;
    PB_ASSERT(name);
    Locked lock(list->monitor);
    PB_OBJ *interface = pbDictStringKey(list->byName, name);
    return reinterpret_cast<IN_NW_INTERFACE *>(interface);
}

void inNwInterfacesUpdateAddSignalable(PB_SIGNALABLE *signalable)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return;
    Locked lock(list->monitor);
    pbSignalAddSignalable(list->updateSignal, signalable);
}

void inNwInterfacesUpdateDelSignalable(PB_SIGNALABLE *signalable)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return;
    Locked lock(list->monitor);
    pbSignalDelSignalable(list->updateSignal, signalable);
}

void in___NwUtilInterfacesUpdateAddSignalable(PB_SIGNALABLE *signalable)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return;
    Locked lock(list->monitor);
    pbSignalAddSignalable(list->updateSignal, signalable);
    for (PB_INT i = 0; i < pbDictLength(list->byName); ++i)
        inNwInterfaceUpdateAddSignalable(pb::Ref<IN_NW_INTERFACE>(interfaceAtLocked(i)).get(), signalable);
}

void in___NwUtilInterfacesUpdateDelSignalable(PB_SIGNALABLE *signalable)
{
    std::shared_lock<std::shared_mutex> alive(lifetime());
    if (!list)
        return;
    Locked lock(list->monitor);
    pbSignalDelSignalable(list->updateSignal, signalable);
    for (PB_INT i = 0; i < pbDictLength(list->byName); ++i)
        inNwInterfaceUpdateDelSignalable(pb::Ref<IN_NW_INTERFACE>(interfaceAtLocked(i)).get(), signalable);
}

PB_VECTOR *in___NwUtilGatherLayer3UnicastAddressesVector(void)
{
    pb::Ref<PB_VECTOR> interfaces(inNwInterfacesVector());
    pb::Ref<PB_DICT> set(pbDictCreate());
    for (PB_INT i = 0; i < pbVectorLength(interfaces.get()); ++i) {
        pb::Ref<IN_NW_INTERFACE_STATE> state(
            inNwInterfaceState(inNwInterfaceFrom(pbVectorPeekAt(interfaces.get(), i))));
        const PB_INT n = inNwInterfaceStateLayer3UnicastAddressesLength(state.get());
        for (PB_INT k = 0; k < n; ++k) {
            pb::Ref<IN_ADDRESS> address(inNwInterfaceStateLayer3UnicastAddressAt(state.get(), k));
            pbDictSetObjKey(&set, reinterpret_cast<PB_OBJ *>(address.get()), reinterpret_cast<PB_OBJ *>(address.get()));
        }
    }
    PB_VECTOR *v = pbVectorCreate();
    for (PB_INT i = 0; i < pbDictLength(set.get()); ++i) {
        pb::Ref<PB_OBJ> key(pbDictKeyAt(set.get(), i));
        pbVectorAppendObj(&v, key.get());
    }
    return v;
}

PB_STORE *in___CsModuleInfoFunc(void)
{
    pb::Ref<PB_VECTOR> interfaces(inNwInterfacesVector());
    pb::Ref<PB_STORE> array(pbStoreCreate());
    for (PB_INT i = 0; i < pbVectorLength(interfaces.get()); ++i) {
        IN_NW_INTERFACE *interface = inNwInterfaceFrom(pbVectorPeekAt(interfaces.get(), i));
        pb::Ref<PB_STORE> item(pbStoreCreate());
        pb::Ref<PB_STRING> identifier(inNwInterfaceIdentifier(interface));
        pbStoreSetValueCstr(&item, "identifier", -1, identifier.get());
        pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceState(interface));
        pb::Ref<PB_STORE> stored(inNwInterfaceStateStore(state.get()));
        pbStoreSetStoreCstr(&item, "state", -1, stored.get());
        pbStoreAppendStore(&array, item.get());
    }
    PB_STORE *result = pbStoreCreate();
    pbStoreSetStoreCstr(&result, "interfaces", -1, array.get());
    return result;
}

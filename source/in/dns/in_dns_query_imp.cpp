#include "in/dns/in_dns_query_imp.hpp"

#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace in_imp {

namespace {

DnsQueryImp *core(PB_OBJ *obj) { return reinterpret_cast<DnsQueryImp *>(obj); }

} // namespace

void dnsQueryImpFree(PB_OBJ *obj)
{
    DnsQueryImp *imp = core(obj);
    pbObjClear(&imp->result);
    pbObjClear(&imp->owner);
    pbObjClear(&imp->errorSignal);
    pbObjClear(&imp->endSignal);
    pbObjClear(&imp->key);
    pbObjClear(&imp->options);
    pbObjClear(&imp->monitor);
    pbObjClear(&imp->stream);
}

DnsQueryImp *dnsQueryImpCreate(const DnsQueryImpKind &kind, IN_DNS_OPTIONS *options, PB_OBJ *key, TR_ANCHOR *anchor)
{
    PB_ASSERT(options);
    PB_ASSERT(key);
    auto *imp = static_cast<DnsQueryImp *>(pb___ObjCreate(sizeof(DnsQueryImp), kind.sort));
    imp->stream = trStreamCreateCstr(kind.streamName, -1);
    imp->monitor = pbMonitorCreate();
    pbObjRetain(options);
    imp->options = options;
    pbObjRetain(key);
    imp->key = key;
    imp->endSignal = pbSignalCreate();
    imp->errorSignal = pbSignalCreate();
    if (anchor)
        trAnchorComplete(anchor, imp->stream);
    pb::Ref<PB_STRING> keyText(pbObjToString(key));
    trStreamSetPropertyCstrString(imp->stream, kind.keyProperty, -1, keyText.get());
    return imp;
}

IN_DNS_OPTIONS *dnsQueryImpOptions(DnsQueryImp *imp)
{
    pbObjRetain(imp->options);
    return imp->options;
}

PB_OBJ *dnsQueryImpKey(DnsQueryImp *imp)
{
    pbObjRetain(imp->key);
    return imp->key;
}

void dnsQueryImpTraceCompleteAnchor(DnsQueryImp *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, imp->stream);
}

void dnsQueryImpTraceLinkChild(void *imp, PB_INT kind, TR_STREAM *child)
{
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(reinterpret_cast<DnsQueryImp *>(imp)->stream, kind));
    trAnchorComplete(anchor.get(), child);
}

void dnsQueryImpSetOwner(DnsQueryImp *imp, PB_SIGNALABLE *owner)
{
    PB_ASSERT(owner);
    PB_ASSERT(!imp->owner);
    pbObjRetain(owner);
    imp->owner = owner;
}

namespace {

// Only the thread that ended the implementation gets here, once.
void notifyOwner(DnsQueryImp *imp)
{
    PB_SIGNALABLE *owner = imp->owner;
    imp->owner = nullptr;
    if (owner) {
        pb___SignalableSignal(owner);
        pbObjRelease(owner);
    }
}

} // namespace

bool dnsQueryImpEnd(DnsQueryImp *imp)
{
    // Without the monitor, so that a caller may poll it: stored last (release) under the monitor,
    // after the result or the error flag.
    return __atomic_load_n(&imp->ended, __ATOMIC_ACQUIRE);
}

bool dnsQueryImpAnnounced(DnsQueryImp *imp) { return __atomic_load_n(&imp->announced, __ATOMIC_ACQUIRE); }

bool dnsQueryImpError(DnsQueryImp *imp)
{
    pb::MonitorGuard lock(imp->monitor);
    return imp->failed;
}

void dnsQueryImpEndAddSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable) { pbSignalAddSignalable(imp->endSignal, signalable); }
void dnsQueryImpEndDelSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable) { pbSignalDelSignalable(imp->endSignal, signalable); }
void dnsQueryImpErrorAddSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable) { pbSignalAddSignalable(imp->errorSignal, signalable); }
void dnsQueryImpErrorDelSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable) { pbSignalDelSignalable(imp->errorSignal, signalable); }

PB_VECTOR *dnsQueryImpResultVector(DnsQueryImp *imp)
{
    pb::MonitorGuard lock(imp->monitor);
    pbObjRetain(imp->result);
    return imp->result;
}

PB_INT dnsQueryImpResultLength(DnsQueryImp *imp)
{
    pb::MonitorGuard lock(imp->monitor);
    return imp->result ? pbVectorLength(imp->result) : 0;
}

PB_OBJ *dnsQueryImpResultAt(DnsQueryImp *imp, PB_INT index)
{
    pb::MonitorGuard lock(imp->monitor);
    PB_ASSERT(imp->result);
    PB_ASSERT(index >= 0 && index < pbVectorLength(imp->result));
    return pbVectorObjAt(imp->result, index);
}

void dnsQueryImpEndSet(const DnsQueryImpKind &kind, DnsQueryImp *imp, PB_VECTOR *result)
{
    PB_ASSERT(result);
    const PB_SORT *elementSort = kind.elementSort();
    const PB_INT n = pbVectorLength(result);
    for (PB_INT i = 0; i < n; ++i)
        PB_ASSERT(pbVectorPeekAt(result, i) && pbObjSort(pbVectorPeekAt(result, i)) == elementSort);
    {
        pb::MonitorGuard lock(imp->monitor);
        if (imp->ended)
            return;
        pbObjRetain(result);
        imp->result = result;
        __atomic_store_n(&imp->ended, true, __ATOMIC_RELEASE);
    }
    // The vector no longer changes: written outside the monitor.
    pb::Ref<PB_STORE> texts(pbStoreCreate());
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STRING> text(pbObjToString(pbVectorPeekAt(result, i)));
        pbStoreAppendValue(&texts, text.get());
    }
    trStreamSetPropertyCstrStore(imp->stream, kind.resultProperty, -1, texts.get());
    trStreamSetPropertyCstrBool(imp->stream, "inDnsError", -1, PB_FALSE);
    __atomic_store_n(&imp->announced, true, __ATOMIC_RELEASE);
    pbSignalAssert(imp->endSignal);
    notifyOwner(imp);
}

void dnsQueryImpErrorSet(DnsQueryImp *imp)
{
    {
        pb::MonitorGuard lock(imp->monitor);
        if (imp->ended)
            return;
        imp->failed = true;
        __atomic_store_n(&imp->ended, true, __ATOMIC_RELEASE);
    }
    trStreamSetNotable(imp->stream);
    trStreamSetPropertyCstrBool(imp->stream, "inDnsError", -1, PB_TRUE);
    // Error first: whoever wakes on the end already sees the error signal asserted.
    pbSignalAssert(imp->errorSignal);
    __atomic_store_n(&imp->announced, true, __ATOMIC_RELEASE);
    pbSignalAssert(imp->endSignal);
    notifyOwner(imp);
}

} // namespace in_imp

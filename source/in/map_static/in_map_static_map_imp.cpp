#include "in/map_static/in_map_static_map_imp.hpp"

#include "in/dns/in_dns_query_addresses.h"
#include "in/in_module.h"
#include "in/map_static/in_map_static_map_result.h"
#include "in/map_static/in_map_static_tcp_port_mapping.h"
#include "in/map_static/in_map_static_udp_port_mapping.h"
#include "in/tcp/in_tcp_port_range.h"
#include "in/udp/in_udp_port_range.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "pb/pb_vector.h"
#include "tr/tr_stream.h"

namespace {

enum State { StateNull = 0, StateQuery = 1, StateAddresses = 2, StateAddress = 3, StateEnd = 4 };

} // namespace

struct IN___MAP_STATIC_MAP_IMP {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<IN_MAP_STATIC_STACK> stack;
    pb::Ref<IN_MAP_STATIC_OPTIONS> options; // taken once at creation
    pb::Ref<IN_STACK> inStack;
    pb::Ref<IN_TCP_ADDRESS> localTcpAddress;
    pb::Ref<IN_UDP_ADDRESS> localUdpAddress;
    // Guarded by monitor.
    pb::Ref<PB_SIGNAL> extEndSignal;
    PB_INT extResult = -1;
    pb::Ref<IN_TCP_ADDRESS> extMappedLocalTcpAddress;
    pb::Ref<IN_UDP_ADDRESS> extMappedLocalUdpAddress;
    State state = StateNull;
    pb::Ref<IN_ADDRESS> intLocalInAddress;
    pb::Ref<IN_DNS_QUERY_ADDRESSES> intQueryAddresses;
    pb::Ref<PB_VECTOR> intAddresses;
    pb::Ref<IN_ADDRESS> intAddress;
};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_MAP_IMP, &in___module, "IN___MAP_STATIC_MAP_IMP",
               pb::destroy<IN___MAP_STATIC_MAP_IMP>, nullptr, nullptr);

namespace {

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

void property(TR_STREAM *stream, const char *key, PB_OBJ *object)
{
    trStreamSetPropertyCstrStringFormatCstr(stream, key, -1, "%o", -1, object);
}

void finish(IN___MAP_STATIC_MAP_IMP *imp, PB_INT result)
{
    imp->extResult = result;
    imp->state = StateEnd;
}

void stateNull(IN___MAP_STATIC_MAP_IMP *imp)
{
    imp->intLocalInAddress.reset(imp->localTcpAddress ? inTcpAddressAddress(imp->localTcpAddress.get())
                                                      : inUdpAddressAddress(imp->localUdpAddress.get()));
    property(imp->stream.get(), "inLocalInAddress", inAddressObj(imp->intLocalInAddress.get()));
    pb::Ref<PB_STRING> host(inMapStaticOptionsHost(imp->options.get()));
    trStreamTextFormatCstr(imp->stream.get(), "[in___MapStaticMapImpStateNull()] host: %s", -1, host.get());
    if (!host) {
        finish(imp, IN_MAP_STATIC_MAP_RESULT_ERROR_HOST);
        return;
    }
    pb::Ref<IN_ADDRESS> literal(inAddressTryCreateFromString(host.get()));
    if (literal) {
        imp->intAddresses.reset(pbVectorCreate());
        pbVectorAppendObj(&imp->intAddresses, inAddressObj(literal.get()));
        imp->state = StateAddresses;
        return;
    }
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->stream.get(), 9));
    imp->intQueryAddresses.reset(inDnsQueryAddressesCreate(imp->inStack.get(), host.get(), anchor.get()));
    imp->state = StateQuery;
}

// False while the query runs (the process is woken by its end).
bool stateQuery(IN___MAP_STATIC_MAP_IMP *imp)
{
    if (!inDnsQueryAddressesEnd(imp->intQueryAddresses.get())) {
        inDnsQueryAddressesEndAddSignalable(imp->intQueryAddresses.get(), imp->signalable.get());
        return false;
    }
    trStreamTextCstr(imp->stream.get(), "[in___MapStaticMapImpStateQuery()] inDnsQueryAddressesEnd(): true", -1);
    if (inDnsQueryAddressesError(imp->intQueryAddresses.get())) {
        trStreamSetNotable(imp->stream.get());
        trStreamTextCstr(imp->stream.get(), "[in___MapStaticMapImpStateQuery()] inDnsQueryAddressesError(): true", -1);
        finish(imp, IN_MAP_STATIC_MAP_RESULT_ERROR_DNS);
        return true;
    }
    imp->intAddresses.reset(inDnsQueryAddressesAddressesVector(imp->intQueryAddresses.get()));
    imp->state = StateAddresses;
    return true;
}

void stateAddresses(IN___MAP_STATIC_MAP_IMP *imp)
{
    trStreamTextFormatCstr(imp->stream.get(), "[in___MapStaticMapImpStateAddresses()] addresses: %o", -1,
                           imp->intAddresses.get());
    const PB_INT version = inAddressVersion(imp->intLocalInAddress.get());
    const PB_INT n = pbVectorLength(imp->intAddresses.get());
    for (PB_INT i = 0; i < n; ++i) {
        IN_ADDRESS *candidate = inAddressFrom(pbVectorPeekAt(imp->intAddresses.get(), i));
        if (inAddressVersion(candidate) == version) {
            imp->intAddress = pb::retain(candidate);
            imp->state = StateAddress;
            return;
        }
    }
    finish(imp, IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION);
}

// The public port of a local port: through the first mapping whose range holds it, unchanged when
// the transport has no mappings, -1 when none holds it.
template <class Mapping, class Range>
PB_INT mapPort(PB_INT count, PB_INT port, Mapping *(*at)(IN_MAP_STATIC_OPTIONS *, PB_INT), IN_MAP_STATIC_OPTIONS *options,
               Range *(*range)(Mapping *), PB_INT (*first)(Range *), PB_INT (*length)(Range *),
               PB_INT (*map)(Mapping *, PB_INT))
{
    if (count == 0)
        return port;
    for (PB_INT i = 0; i < count; ++i) {
        pb::Ref<Mapping> mapping(at(options, i));
        pb::Ref<Range> r(range(mapping.get()));
        const PB_INT f = first(r.get());
        if (f <= port && port < f + length(r.get()))
            return map(mapping.get(), port);
    }
    return -1;
}

void stateAddress(IN___MAP_STATIC_MAP_IMP *imp)
{
    IN_MAP_STATIC_OPTIONS *o = imp->options.get();
    if (imp->localTcpAddress) {
        const PB_INT port = mapPort(inMapStaticOptionsTcpPortMappingsLength(o), inTcpAddressPort(imp->localTcpAddress.get()),
                                    inMapStaticOptionsTcpPortMappingAt, o, inMapStaticTcpPortMappingPortRange,
                                    inTcpPortRangeFirstPort, inTcpPortRangeCount, in___MapStaticTcpPortMappingMapPort);
        if (port < 0) {
            finish(imp, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT);
            return;
        }
        pb::Ref<IN_TCP_ADDRESS> mapped(inTcpAddressCreate(imp->intAddress.get(), port));
        property(imp->stream.get(), "inMappedLocalTcpAddress", inTcpAddressObj(mapped.get()));
        imp->extMappedLocalTcpAddress = mapped;
    } else {
        const PB_INT port = mapPort(inMapStaticOptionsUdpPortMappingsLength(o), inUdpAddressPort(imp->localUdpAddress.get()),
                                    inMapStaticOptionsUdpPortMappingAt, o, inMapStaticUdpPortMappingPortRange,
                                    inUdpPortRangeFirstPort, inUdpPortRangeCount, in___MapStaticUdpPortMappingMapPort);
        if (port < 0) {
            finish(imp, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT);
            return;
        }
        pb::Ref<IN_UDP_ADDRESS> mapped(inUdpAddressCreate(imp->intAddress.get(), port));
        property(imp->stream.get(), "inMappedLocalUdpAddress", inUdpAddressObj(mapped.get()));
        imp->extMappedLocalUdpAddress = mapped;
    }
    finish(imp, IN_MAP_STATIC_MAP_RESULT_MAPPED);
}

// Returns the end signal to assert once the monitor is left.
pb::Ref<PB_SIGNAL> stateEnd(IN___MAP_STATIC_MAP_IMP *imp)
{
    PB_ASSERT(!pbSignalAsserted(imp->extEndSignal.get()));
    PB_ASSERT(IN_MAP_STATIC_MAP_RESULT_OK(imp->extResult));
    const int mapped = (imp->extMappedLocalTcpAddress ? 1 : 0) + (imp->extMappedLocalUdpAddress ? 1 : 0);
    PB_ASSERT(mapped == (imp->extResult == IN_MAP_STATIC_MAP_RESULT_MAPPED ? 1 : 0));
    if (imp->extResult != IN_MAP_STATIC_MAP_RESULT_MAPPED)
        trStreamSetNotable(imp->stream.get());
    pb::Ref<PB_STRING> text(inMapStaticMapResultToString(imp->extResult));
    trStreamSetPropertyCstrString(imp->stream.get(), "inMapStaticMapResult", -1, text.get());
    imp->intLocalInAddress.reset();
    imp->intQueryAddresses.reset();
    imp->intAddresses.reset();
    return imp->extEndSignal;
}

void in___MapStaticMapImpProcessFunc(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___MAP_STATIC_MAP_IMP *>(o);
    pb::Ref<PB_SIGNAL> end;
    {
        Locked lock(imp->monitor.get());
        if (pbProcessHalted(imp->isProcess.get()) || pbSignalAsserted(imp->extEndSignal.get()))
            return;
        for (;;) {
            const State before = imp->state;
            switch (imp->state) {
            case StateNull:
                stateNull(imp);
                break;
            case StateQuery:
                if (!stateQuery(imp))
                    return;
                break;
            case StateAddresses:
                stateAddresses(imp);
                break;
            case StateAddress:
                stateAddress(imp);
                break;
            case StateEnd:
                end = stateEnd(imp);
                break;
            }
            if (end || imp->state == before)
                break;
        }
    }
    if (end)
        pbSignalAssert(end.get());
}

} // namespace

namespace in_imp {

IN___MAP_STATIC_MAP_IMP *mapStaticMapImpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_TCP_ADDRESS *localTcp,
                                               IN_UDP_ADDRESS *localUdp, TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(inStack);
    PB_ASSERT((localTcp != nullptr) != (localUdp != nullptr));
    auto *imp = pb::create<IN___MAP_STATIC_MAP_IMP>(&in___sort_IN___MAP_STATIC_MAP_IMP);
    imp->stream.reset(trStreamCreateCstr(localTcp ? "IN_MAP_STATIC_MAP_TCP" : "IN_MAP_STATIC_MAP_UDP", -1));
    if (anchor)
        trAnchorComplete(anchor, imp->stream.get());
    imp->monitor.reset(pbMonitorCreate());
    imp->stack = pb::retain(stack);
    imp->options.reset(inMapStaticStackOptions(stack));
    imp->inStack = pb::retain(inStack);
    imp->localTcpAddress = pb::retain(localTcp);
    imp->localUdpAddress = pb::retain(localUdp);
    imp->extEndSignal.reset(pbSignalCreate());
    {
        pb::Ref<TR_ANCHOR> toStack(trAnchorCreate(imp->stream.get(), 9));
        inMapStaticStackTraceCompleteAnchor(stack, toStack.get());
        pb::Ref<TR_ANCHOR> toInStack(trAnchorCreate(imp->stream.get(), 9));
        inStackTraceCompleteAnchor(inStack, toInStack.get());
    }
    if (localTcp)
        property(imp->stream.get(), "inLocalTcpAddress", inTcpAddressObj(localTcp));
    else
        property(imp->stream.get(), "inLocalUdpAddress", inUdpAddressObj(localUdp));
    imp->isProcess.reset(pb___ProcessCreate(0, in___MapStaticMapImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp),
                                            "in___MapStaticMapImpProcessFunc"));
    imp->signalable.reset(pbSignalableCreateWithProcess(imp->isProcess.get()));
    in___MapStaticMapImpProcessFunc(reinterpret_cast<PB_OBJ *>(imp));
    return imp;
}

void mapStaticMapImpHalt(IN___MAP_STATIC_MAP_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor.get());
    PB_ASSERT(!pbProcessHalted(imp->isProcess.get()));
    pbProcessHalt(imp->isProcess.get());
    if (imp->intQueryAddresses)
        inDnsQueryAddressesEndDelSignalable(imp->intQueryAddresses.get(), imp->signalable.get());
    trStreamTextCstr(imp->stream.get(), "[in___MapStaticMapImpHalt()]", -1);
}

IN_MAP_STATIC_STACK *mapStaticMapImpStack(IN___MAP_STATIC_MAP_IMP *imp) { return imp->stack.share(); }
IN_STACK *mapStaticMapImpInStack(IN___MAP_STATIC_MAP_IMP *imp) { return imp->inStack.share(); }
IN_TCP_ADDRESS *mapStaticMapImpLocalTcpAddress(IN___MAP_STATIC_MAP_IMP *imp) { return imp->localTcpAddress.share(); }
IN_UDP_ADDRESS *mapStaticMapImpLocalUdpAddress(IN___MAP_STATIC_MAP_IMP *imp) { return imp->localUdpAddress.share(); }

void mapStaticMapImpTraceCompleteAnchor(IN___MAP_STATIC_MAP_IMP *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, imp->stream.get());
}

bool mapStaticMapImpEnd(IN___MAP_STATIC_MAP_IMP *imp)
{
    Locked lock(imp->monitor.get());
    return pbSignalAsserted(imp->extEndSignal.get());
}

void mapStaticMapImpEndAddSignalable(IN___MAP_STATIC_MAP_IMP *imp, PB_SIGNALABLE *signalable)
{
    Locked lock(imp->monitor.get());
    pbSignalAddSignalable(imp->extEndSignal.get(), signalable);
}

void mapStaticMapImpEndDelSignalable(IN___MAP_STATIC_MAP_IMP *imp, PB_SIGNALABLE *signalable)
{
    Locked lock(imp->monitor.get());
    pbSignalDelSignalable(imp->extEndSignal.get(), signalable);
}

PB_INT mapStaticMapImpResult(IN___MAP_STATIC_MAP_IMP *imp)
{
    Locked lock(imp->monitor.get());
    return pbSignalAsserted(imp->extEndSignal.get()) ? imp->extResult : -1;
}

IN_TCP_ADDRESS *mapStaticMapImpMappedLocalTcpAddress(IN___MAP_STATIC_MAP_IMP *imp)
{
    Locked lock(imp->monitor.get());
    return pbSignalAsserted(imp->extEndSignal.get()) ? imp->extMappedLocalTcpAddress.share() : nullptr;
}

IN_UDP_ADDRESS *mapStaticMapImpMappedLocalUdpAddress(IN___MAP_STATIC_MAP_IMP *imp)
{
    Locked lock(imp->monitor.get());
    return pbSignalAsserted(imp->extEndSignal.get()) ? imp->extMappedLocalUdpAddress.share() : nullptr;
}

} // namespace in_imp

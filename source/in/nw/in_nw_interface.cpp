#include "in/nw/in_nw_interface.h"

#include "in/in_module.h"
#include "in/nw/in_nw_interface_imp.hpp"
#include "in/nw/in_nw_interface_public.hpp"
#include "pb/pb_ref.hpp"

struct IN_NW_INTERFACE {
    PB___OBJ_HEADER header;
    IN___NW_INTERFACE_IMP *imp;
};

namespace {

void interfaceFree(PB_OBJ *o)
{
    auto *i = reinterpret_cast<IN_NW_INTERFACE *>(o);
    in_imp::nwInterfaceImpHalt(i->imp);
    pbObjClear(&i->imp);
}

PB_STRING *interfaceToString(PB_OBJ *o) { return in_imp::nwInterfaceImpIdentifier(reinterpret_cast<IN_NW_INTERFACE *>(o)->imp); }

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_INTERFACE, &in___module, "IN_NW_INTERFACE", interfaceFree, nullptr, interfaceToString);
PB_TYPE_DEFINE(inNwInterface, IN_NW_INTERFACE, in___sort_IN_NW_INTERFACE)

namespace in_imp {

IN_NW_INTERFACE *nwInterfaceCreate(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    auto *i = static_cast<IN_NW_INTERFACE *>(pb___ObjCreate(sizeof(IN_NW_INTERFACE), &in___sort_IN_NW_INTERFACE));
    pbObjRetain(imp);
    i->imp = imp;
    return i;
}

IN___NW_INTERFACE_IMP *nwInterfaceImp(IN_NW_INTERFACE *interface)
{
    PB_ASSERT(interface);
    return interface->imp;
}

} // namespace in_imp

IN_NW_INTERFACE *in___NwInterfaceCreate(PB_STRING *name, TR_ANCHOR *anchor)
{
    pb::Ref<IN___NW_INTERFACE_IMP> imp(in_imp::nwInterfaceImpCreate(name, anchor));
    return in_imp::nwInterfaceCreate(imp.get());
}

PB_STRING *inNwInterfaceIdentifier(IN_NW_INTERFACE *interface) { return in_imp::nwInterfaceImpIdentifier(in_imp::nwInterfaceImp(interface)); }

IN_NW_INTERFACE_STATE *inNwInterfaceState(IN_NW_INTERFACE *interface)
{
    return in_imp::nwInterfaceImpState(in_imp::nwInterfaceImp(interface));
}

void inNwInterfaceUpdateAddSignalable(IN_NW_INTERFACE *interface, PB_SIGNALABLE *signalable)
{
    in_imp::nwInterfaceImpUpdateAddSignalable(in_imp::nwInterfaceImp(interface), signalable);
}

void inNwInterfaceUpdateDelSignalable(IN_NW_INTERFACE *interface, PB_SIGNALABLE *signalable)
{
    in_imp::nwInterfaceImpUpdateDelSignalable(in_imp::nwInterfaceImp(interface), signalable);
}

void inNwInterfaceTraceCompleteAnchor(IN_NW_INTERFACE *interface, TR_ANCHOR *anchor)
{
    in_imp::nwInterfaceImpTraceCompleteAnchor(in_imp::nwInterfaceImp(interface), anchor);
}

PB_BOOL in___NwInterfaceTrySetStatus(IN_NW_INTERFACE *interface, PB_INT status)
{
    return in_imp::nwInterfaceImpTrySetStatus(in_imp::nwInterfaceImp(interface), status);
}

PB_BOOL in___NwInterfaceTrySetLayer3UnicastAddress(IN_NW_INTERFACE *interface, IN_ADDRESS *address,
                                                   IN_NETWORK *optionalNetwork)
{
    return in_imp::nwInterfaceImpTrySetLayer3UnicastAddress(in_imp::nwInterfaceImp(interface), address, optionalNetwork);
}

PB_BOOL in___NwInterfaceTryDelLayer3UnicastAddress(IN_NW_INTERFACE *interface, IN_ADDRESS *address)
{
    return in_imp::nwInterfaceImpTryDelLayer3UnicastAddress(in_imp::nwInterfaceImp(interface), address);
}

PB_BOOL in___NwInterfaceTryResolveInterfaceIndex(IN_NW_INTERFACE *interface, PB_INT *index)
{
    return in_imp::nwInterfaceImpTryResolveInterfaceIndex(in_imp::nwInterfaceImp(interface), index);
}

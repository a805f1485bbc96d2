// The in module frame. Startup and the two shutdown calls each run one list below, top to bottom.
//
// Adding a subsystem: include its header and put its functions into the three lists, each on one line
// in the place its name already holds as a comment (replace the comment with IN___STEP(...)). The
// lists are separate because shutdown does not simply reverse startup: shutdown stops what runs or is
// registered, shutdown-wait then releases enumerations, flag sets and migrations.
#include "in/in_module.h"

#include <initializer_list>

#include "pb/pb_build_info.h"

#include "cs/cs_module_backend.h"

#include "in/base/in_address_version.h"
#include "in/base/in_flags.h"
#include "in/base/in_stack.h"
#include "in/csupdate/in_csupdate_20130104.h"
#include "in/csupdate/in_csupdate_20171013.h"
#include "in/csupdate/in_csupdate_20180703.h"
#include "in/csupdate/in_csupdate_20190306.h"
#include "in/csupdate/in_csupdate_20200204.h"
#include "in/csupdate/in_csupdate_20200219.h"
#include "in/filter/in_filter.h"
#include "in/filter/in_filter_entry_flags.h"
#include "in/imp/in_imp_dns.h"
#include "in/map_static/in_map_static_map_result.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/map_static/in_map_static_stack_backend.h"
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_backend.h"
#include "in/nw/in_nw_address_type.h"
#include "in/nw/in_nw_interface_flags.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/nw/in_nw_stack.h"
#include "in/nw/in_nw_interface_status.h"
#include "in/qos/in_qos_defaults.h"
#include "in/qos/in_qos_layer2_pcp.h"
#include "in/qos/in_qos_stack.h"
#include "in/qos/in_qos_windows_traffic_type.h"
#include "in/tcp/in_tcp_channel_listener_unix.h"
#include "in/tcp/in_tcp_channel_unix.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/udp/in_udp_channel_unix.h"
#include "in/udp/in_udp_flags.h"

namespace {

struct Step {
    const char *name;
    void (*run)(void);
};
#define IN___STEP(fn) Step{#fn, fn}

const std::initializer_list<Step> startupSteps = {
    // Enumerations and flags of the base.
    IN___STEP(in___AddressVersionStartup),
    IN___STEP(in___FlagsStartup),
    // Sort backend of the IN stack.
    IN___STEP(in___StackCsStartup),
    // Configuration migrations, oldest first.
    IN___STEP(in___Csupdate20130104Startup),
    IN___STEP(in___Csupdate20171013Startup),
    IN___STEP(in___Csupdate20180703Startup),
    IN___STEP(in___Csupdate20190306Startup),
    IN___STEP(in___Csupdate20200204Startup),
    IN___STEP(in___Csupdate20200219Startup),
    // The subsystems.
    IN___STEP(in___FilterCsStartup),
    IN___STEP(in___FilterEntryFlagsStartup),
    IN___STEP(in___ImpDnsStartup),
    // in___ImpQosStartup
    IN___STEP(in___MapStackBackendStartup),
    IN___STEP(in___MapStackCsStartup),
    IN___STEP(in___MapStaticMapResultStartup),
    IN___STEP(in___MapStaticStackBackendStartup),
    IN___STEP(in___MapStaticStackCsStartup),
    IN___STEP(in___NwAddressTypeStartup),
    IN___STEP(in___NwInterfaceStatusStartup),
    IN___STEP(in___NwInterfaceFlagsStartup),
    IN___STEP(in___NwInterfacesStartup),
    IN___STEP(in___NwStackCsStartup),
    IN___STEP(in___QosDefaultsStartup),
    IN___STEP(in___QosLayer2PcpStartup),
    IN___STEP(in___QosStackCsStartup),
    IN___STEP(in___QosWindowsTrafficTypeStartup),
    IN___STEP(in___TcpFlagsStartup),
    IN___STEP(in___TcpChannelUnixStartup),
    IN___STEP(in___TcpChannelListenerUnixStartup),
    IN___STEP(in___UdpFlagsStartup),
    IN___STEP(in___UdpChannelUnixStartup),
};

// Runs after the module backend is released: stops what runs or is registered.
const std::initializer_list<Step> shutdownSteps = {
    IN___STEP(in___UdpChannelUnixShutdown),
    IN___STEP(in___TcpChannelUnixShutdown),
    IN___STEP(in___TcpChannelListenerUnixShutdown),
    IN___STEP(in___QosStackCsShutdown),
    IN___STEP(in___NwInterfacesShutdown),
    IN___STEP(in___NwStackCsShutdown),
    IN___STEP(in___MapStaticStackCsShutdown),
    IN___STEP(in___MapStaticStackBackendShutdown),
    IN___STEP(in___MapStackCsShutdown),
    IN___STEP(in___FilterCsShutdown),
    IN___STEP(in___StackCsShutdown),
};

// Releases the rest once nothing runs any more.
const std::initializer_list<Step> shutdownWaitSteps = {
    IN___STEP(in___UdpFlagsShutdown),
    IN___STEP(in___TcpFlagsShutdown),
    IN___STEP(in___QosWindowsTrafficTypeShutdown),
    IN___STEP(in___QosLayer2PcpShutdown),
    IN___STEP(in___QosDefaultsShutdown),
    IN___STEP(in___NwInterfacesShutdownWait),
    IN___STEP(in___NwInterfaceFlagsShutdown),
    IN___STEP(in___NwInterfaceStatusShutdown),
    IN___STEP(in___NwAddressTypeShutdown),
    IN___STEP(in___MapStaticMapResultShutdown),
    IN___STEP(in___MapStackBackendShutdown),
    // in___ImpQosShutdown
    IN___STEP(in___ImpDnsShutdown),
    IN___STEP(in___FilterEntryFlagsShutdown),
    // Migrations, newest first.
    IN___STEP(in___Csupdate20200219Shutdown),
    IN___STEP(in___Csupdate20200204Shutdown),
    IN___STEP(in___Csupdate20190306Shutdown),
    IN___STEP(in___Csupdate20180703Shutdown),
    IN___STEP(in___Csupdate20171013Shutdown),
    IN___STEP(in___Csupdate20130104Shutdown),
    IN___STEP(in___FlagsShutdown),
    IN___STEP(in___AddressVersionShutdown),
};

void runSteps(const std::initializer_list<Step> &steps)
{
    for (const Step &step : steps)
        step.run();
}

// The module's configuration-system backend: created last at startup, released first at shutdown.
CS_MODULE_BACKEND *csModuleBackend = static_cast<CS_MODULE_BACKEND *>(PB___INVALID_PTR);

PB_MODULE_RECORD_DEFINE(inModuleRecord, "in", "Internetworking", "20.0", "cs iri pb rfc tr unix");

} // namespace

PB_MODULE_DEFINE(in___module, &inModuleRecord, in___ModuleStartup, nullptr, in___ModuleShutdown,
                 in___ModuleShutdownWait, nullptr);

PB_MODULE_VERSION_STRING_DEFINE(in___module_version_string, PB_BUILD_VERSION_TEXT, "in", "20.0");

const PB_MODULE *inModule(void)
{
    return &in___module;
}

PB_BOOL in___ModuleStartup(void)
{
    runSteps(startupSteps);
    csModuleBackend = csModuleBackendCreate(inModule(), nullptr, nullptr, in___CsModuleInfoFunc, nullptr, nullptr);
    return PB_TRUE;
}

void in___ModuleShutdown(void)
{
    pbObjRelease(csModuleBackend);
    csModuleBackend = static_cast<CS_MODULE_BACKEND *>(PB___INVALID_PTR);
    runSteps(shutdownSteps);
}

void in___ModuleShutdownWait(void)
{
    runSteps(shutdownWaitSteps);
}

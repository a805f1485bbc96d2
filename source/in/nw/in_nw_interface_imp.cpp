#include "in/nw/in_nw_interface_imp.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <netinet/if_ether.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "in/in_module.h"
#include "in/nw/in_nw_ifaddrs_walk.hpp"
#include "in/nw/in_nw_rtnetlink.hpp"
#include "in/base/in_address_version.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_signal.h"
#include "pb/pb_timer.h"
#include "pb/pb_timestamp.h"
#include "unix/unix_error.h"

using in_imp::IfaddrsEntry;

struct IN___NW_INTERFACE_IMP {
    PB___OBJ_HEADER header;
    TR_STREAM *stream = nullptr;
    PB_PROCESS *process = nullptr;
    PB_SIGNALABLE *signalable = nullptr;
    PB_TIMER *timer = nullptr;
    PB_MONITOR *monitor = nullptr;
    PB_STRING *identifier = nullptr;
    std::string name;
    int controlSocket = -1; // an IPv4 stream socket for the interface ioctls
    // A poll asked for by the list: the process polls even if the timer was armed again meanwhile.
    std::atomic<bool> pollWanted{false};
    // In the module's list, which polls for the reports of changes it does not know for ours.
    std::atomic<bool> listed{false};
    // Guarded by monitor.
    bool endRequested = false;
    PB_SIGNAL *updateSignal = nullptr;
    PB_SIGNAL *endSignal = nullptr; // asserted once the snapshot is marked ended (the list watches it)
    IN_NW_INTERFACE_STATE *extState = nullptr;
    // The prefix length each address had at the last refresh, and those used by our own adds: an IPv6
    // address can be deleted only with the prefix length it was added with.
    std::map<std::string, PB_INT> prefixLengths;
    // A walk older than our last address change does not show it (see nwSequenceNext).
    uint64_t changeSequence = 0;
    // Address requests and the dump after them go over one socket, kept from the first change on.
    in_imp::NwRtnetlinkSocket requests;
    // The dump that went with the last successful address request, for the refresh after it (0: none).
    uint32_t sentDump = 0;
};

namespace {

void impFree(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___NW_INTERFACE_IMP *>(o);
    if (imp->controlSocket >= 0)
        close(imp->controlSocket);
    in_imp::nwRtnetlinkSocketClose(&imp->requests);
    pbObjClear(&imp->stream);
    pbObjClear(&imp->process);
    pbObjClear(&imp->signalable);
    pbObjClear(&imp->timer);
    pbObjClear(&imp->monitor);
    pbObjClear(&imp->identifier);
    pbObjClear(&imp->updateSignal);
    pbObjClear(&imp->endSignal);
    pbObjClear(&imp->extState);
    imp->~IN___NW_INTERFACE_IMP();
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___NW_INTERFACE_IMP, &in___module, "IN___NW_INTERFACE_IMP", impFree, nullptr, nullptr);

namespace {

constexpr PB_INT pollMilliseconds = 5000;

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

std::string addressKey(IN_ADDRESS *address) { return std::string(reinterpret_cast<const char *>(inAddressBacking(address)), static_cast<size_t>(inAddressLength(address))); }

// The kernel's name field holds 15 bytes and a terminator; longer names cannot be used for ioctls.
bool nameUsable(const IN___NW_INTERFACE_IMP *imp) { return imp->controlSocket >= 0 && imp->name.size() <= 15; }

bool ioctlOn(const IN___NW_INTERFACE_IMP *imp, unsigned long request, struct ifreq *ifr)
{
    std::memset(ifr, 0, sizeof *ifr);
    std::memcpy(ifr->ifr_name, imp->name.data(), imp->name.size());
    return ioctl(imp->controlSocket, request, ifr) == 0;
}

void signalUpdateLocked(IN___NW_INTERFACE_IMP *imp)
{
    PB_SIGNAL *fired = imp->updateSignal;
    imp->updateSignal = pbSignalCreate();
    pbSignalAssert(fired);
    pbObjRelease(fired);
}

// Link-layer facts from the four ioctls; a failing one leaves its fields absent.
void readLinkLocked(IN___NW_INTERFACE_IMP *imp, IN_NW_INTERFACE_STATE **state)
{
    if (!nameUsable(imp))
        return;
    struct ifreq ifr;
    if (ioctlOn(imp, SIOCGIFFLAGS, &ifr))
        inNwInterfaceStateSetStatus(state, (ifr.ifr_flags & IFF_UP) ? IN_NW_INTERFACE_STATUS_UP : IN_NW_INTERFACE_STATUS_DOWN);
    if (ioctlOn(imp, SIOCGIFHWADDR, &ifr) && ifr.ifr_hwaddr.sa_family == ARPHRD_ETHER) {
        pb::Ref<IN_NW_MAC_ADDRESS> mac(inNwMacAddressCreateFromBytes(reinterpret_cast<const uint8_t *>(ifr.ifr_hwaddr.sa_data)));
        pb::Ref<IN_NW_ADDRESS> address(inNwAddressCreateMac(mac.get()));
        inNwInterfaceStateLayer2SetAddress(state, address.get());
    }
    if (ioctlOn(imp, SIOCGIFMTU, &ifr) && ifr.ifr_mtu > 0)
        inNwInterfaceStateLayer2SetMtu(state, ifr.ifr_mtu);
    struct ethtool_cmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.cmd = ETHTOOL_GSET;
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, imp->name.data(), imp->name.size());
    ifr.ifr_data = reinterpret_cast<char *>(&cmd);
    if (ioctl(imp->controlSocket, SIOCETHTOOL, &ifr) == 0) {
        const uint32_t megabits = static_cast<uint32_t>(cmd.speed) | (static_cast<uint32_t>(cmd.speed_hi) << 16);
        // 0 and all ones (a bridge without ports, a NIC without link) mean the speed is not known.
        if (megabits != 0 && megabits != 0xFFFFFFFFu) {
            inNwInterfaceStateLayer2SetSpeedReceive(state, static_cast<PB_INT>(megabits) * 1000000);
            inNwInterfaceStateLayer2SetSpeedTransmit(state, static_cast<PB_INT>(megabits) * 1000000);
        }
    }
}

// The link-layer facts of the current snapshot.
void copyLinkLocked(IN___NW_INTERFACE_IMP *imp, IN_NW_INTERFACE_STATE **state)
{
    IN_NW_INTERFACE_STATE *from = imp->extState;
    if (inNwInterfaceStateHasStatus(from))
        inNwInterfaceStateSetStatus(state, inNwInterfaceStateStatus(from));
    const PB_INT n = inNwInterfaceStateLayer2AddressesLength(from);
    for (PB_INT i = 0; i < n; ++i)
        inNwInterfaceStateLayer2SetAddress(state, pb::Ref<IN_NW_ADDRESS>(inNwInterfaceStateLayer2AddressAt(from, i)).get());
    if (inNwInterfaceStateLayer2HasMtu(from))
        inNwInterfaceStateLayer2SetMtu(state, inNwInterfaceStateLayer2Mtu(from));
    if (inNwInterfaceStateLayer2HasSpeedReceive(from))
        inNwInterfaceStateLayer2SetSpeedReceive(state, inNwInterfaceStateLayer2SpeedReceive(from));
    if (inNwInterfaceStateLayer2HasSpeedTransmit(from))
        inNwInterfaceStateLayer2SetSpeedTransmit(state, inNwInterfaceStateLayer2SpeedTransmit(from));
}

bool interfaceIndexLocked(IN___NW_INTERFACE_IMP *imp, int *index, int *error);

int familyOf(IN_ADDRESS *address) { return inAddressIsV4(address) ? AF_INET : AF_INET6; }

// Right after our own address change of family: the addresses of that family are asked for again and
// those of the other family stay as the last refresh saw them, with their prefix lengths.
std::vector<IfaddrsEntry> afterChangeEntriesLocked(IN___NW_INTERFACE_IMP *imp, int index, int family)
{
    std::vector<IfaddrsEntry> entries =
        in_imp::nwIfaddrsWalkTakeOne(imp->name, index, &imp->requests, family, imp->sentDump);
    imp->sentDump = 0;
    // A walk of every family (the kernel could not filter) leaves the other family to the snapshot too.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [family](const IfaddrsEntry &e) { return familyOf(e.address.get()) != family; }),
                  entries.end());
    const PB_INT n = inNwInterfaceStateLayer3UnicastAddressesLength(imp->extState);
    for (PB_INT i = 0; i < n; ++i) {
        IfaddrsEntry e;
        e.address.reset(inNwInterfaceStateLayer3UnicastAddressAt(imp->extState, i));
        if (familyOf(e.address.get()) == family)
            continue;
        auto known = imp->prefixLengths.find(addressKey(e.address.get()));
        e.prefixLength = known != imp->prefixLengths.end() ? known->second : -1;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Builds a new snapshot and makes it current when it differs. walk may be null: then the interface
// asks the kernel itself. changedIndex >= 0: right after our own address change of changedFamily on
// the interface of that index; only what the change can touch is read again (see
// afterChangeEntriesLocked), the link facts stay those of the last poll (an address change leaves
// them alone; a change of them comes with a report of its own, which makes the list poll).
void refreshLocked(IN___NW_INTERFACE_IMP *imp, const in_imp::IfaddrsWalk *walk, int changedIndex = -1,
                   int changedFamily = AF_UNSPEC)
{
    pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceStateCreate());
    inNwInterfaceStateSetDisplayName(&state, imp->identifier);
    if (changedIndex >= 0)
        copyLinkLocked(imp, &state);
    else
        readLinkLocked(imp, &state);
    std::vector<IfaddrsEntry> own;
    const std::vector<IfaddrsEntry> *entries = &own;
    if (changedIndex >= 0) {
        own = afterChangeEntriesLocked(imp, changedIndex, changedFamily);
    } else if (walk && walk->sequence > imp->changeSequence) {
        auto it = walk->byName.find(imp->name);
        if (it != walk->byName.end())
            entries = &it->second;
    } else {
        int index = -1, error = 0;
        if (!nameUsable(imp) || !interfaceIndexLocked(imp, &index, &error))
            index = -1;
        own = in_imp::nwIfaddrsWalkTakeOne(imp->name, index, &imp->requests);
    }
    imp->prefixLengths.clear();
    for (const IfaddrsEntry &e : *entries) {
        inNwInterfaceStateLayer3SetUnicastAddress(&state, e.address.get());
        if (e.prefixLength >= 0) {
            pb::Ref<IN_NETWORK> network(inNetworkCreate(e.address.get(), e.prefixLength));
            inNwInterfaceStateLayer3SetNetwork(&state, network.get());
            imp->prefixLengths[addressKey(e.address.get())] = e.prefixLength;
        }
    }
    if (inNwInterfaceStateEquals(state.get(), imp->extState))
        return;
    pbObjSet(&imp->extState, state.get());
    pb::Ref<PB_STORE> store(inNwInterfaceStateStore(state.get()));
    trStreamSetPropertyCstrStore(imp->stream, "inNwInterfaceState", -1, store.get());
    signalUpdateLocked(imp);
}

void in___NwInterfaceImpProcessFunc(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___NW_INTERFACE_IMP *>(o);
    Locked lock(imp->monitor);
    PB_ASSERT(!inNwInterfaceStateEnd(imp->extState));
    if (imp->endRequested) {
        inNwInterfaceStateSetEnd(&imp->extState, PB_TRUE);
        signalUpdateLocked(imp);
        pbSignalAssert(imp->endSignal);
        pbTimerUnschedule(imp->timer);
        pbProcessHalt(imp->process);
        return;
    }
    if (!imp->pollWanted.exchange(false) && pbTimerScheduled(imp->timer))
        return;
    refreshLocked(imp, in_imp::nwIfaddrsWalkCurrent().get());
    pbTimerSchedule(imp->timer, pollMilliseconds);
}

bool interfaceIndexLocked(IN___NW_INTERFACE_IMP *imp, int *index, int *error)
{
    struct ifreq ifr;
    if (!ioctlOn(imp, SIOCGIFINDEX, &ifr)) {
        *error = errno;
        return false;
    }
    *index = ifr.ifr_ifindex;
    return true;
}

// On success *index is the interface's kernel index the request went to.
bool rtnetlinkTryModifyAddressLocked(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address, PB_INT prefixLength, int type,
                                     int flags, int *index)
{
    PB_ASSERT(prefixLength >= 0 && prefixLength <= inAddressLength(address) * 8);
    if (imp->controlSocket < 0) {
        trStreamTextCstr(imp->stream, "[in___NwInterfaceImpRtnetlinkTryModifyAddress()] fixSockfd: null", -1);
        return false;
    }
    if (imp->name.size() > 15) {
        trStreamTextCstr(imp->stream, "[in___NwInterfaceImpRtnetlinkTryModifyAddress()] fixIfname: invalid", -1);
        return false;
    }
    int error = 0;
    if (!interfaceIndexLocked(imp, index, &error)) {
        trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpRtnetlinkTryModifyAddress()] ioctl(): %~s", -1,
                               unixErrorErrnoToString(error));
        return false;
    }
    alignas(4) uint8_t message[280];
    const size_t length =
        in_imp::nwRtnetlinkBuildAddressRequest(message, sizeof message, address, prefixLength, type, flags, *index);
    if (length == 0) {
        trStreamTextCstr(imp->stream,
                         "[in___NwInterfaceImpRtnetlinkTryModifyAddress()] in___NwInterfaceImpRtnetlinkTryAddAttribute(): false", -1);
        return false;
    }
    // The list then takes the report of this change for ours, which the refresh after it shows. Not
    // so for an interface the list does not hold (the listed one of the name must poll), nor for an
    // alias name ("eth0:1"): the kernel labels the address with its link's name, so the link's
    // snapshot shows it, and only a poll brings it there.
    const bool own = imp->listed.load() && imp->name.find(':') == std::string::npos;
    if (own)
        in_imp::nwOwnChangeExpect(message, length);
    // The dump of the refresh after the change goes in the same datagram; the kernel takes it after
    // the change, so its replies show it.
    alignas(4) uint8_t dump[32];
    uint32_t dumpSequence = 0;
    const size_t dumpLength =
        in_imp::nwIfaddrsDumpRequest(&imp->requests, *index, familyOf(address), dump, sizeof dump, &dumpSequence);
    imp->sentDump = 0;
    if (in_imp::nwRtnetlinkTalk(imp->stream, &imp->requests, message, length, dumpLength ? dump : nullptr, dumpLength)) {
        imp->sentDump = dumpSequence;
        return true;
    }
    if (own)
        in_imp::nwOwnChangeForget(message, length);
    return false;
}

void sendGratuitousArpLocked(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address)
{
    pb::Ref<IN_NW_MAC_ADDRESS> mac;
    const PB_INT n = inNwInterfaceStateLayer2AddressesLength(imp->extState);
    for (PB_INT i = 0; i < n && !mac; ++i) {
        pb::Ref<IN_NW_ADDRESS> a(inNwInterfaceStateLayer2AddressAt(imp->extState, i));
        mac.reset(inNwAddressMac(a.get()));
    }
    if (!mac) {
        trStreamTextCstr(imp->stream, "[in___NwInterfaceImpTrySendGratuitousArp()] macAddress: null", -1);
        return;
    }
    uint8_t frame[42];
    std::memset(frame, 0xff, 6);
    std::memcpy(frame + 6, inNwMacAddressBacking(mac.get()), 6);
    frame[12] = 0x08, frame[13] = 0x06;             // ARP
    frame[14] = 0x00, frame[15] = 0x01;             // hardware: Ethernet
    frame[16] = 0x08, frame[17] = 0x00;             // protocol: IPv4
    frame[18] = 6, frame[19] = 4;                   // sizes
    frame[20] = 0x00, frame[21] = 0x01;             // request
    std::memcpy(frame + 22, inNwMacAddressBacking(mac.get()), 6);
    std::memcpy(frame + 28, inAddressBacking(address), 4);
    std::memset(frame + 32, 0, 6);
    std::memcpy(frame + 38, inAddressBacking(address), 4);

    const unsigned index = if_nametoindex(imp->name.c_str());
    if (index == 0) {
        trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySendGratuitousArp()] if_nametoindex(): %~s", -1,
                               unixErrorErrnoToString(errno));
        return;
    }
    // Protocol 0: the socket sends but receives nothing.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySendGratuitousArp()] socket(): %~s", -1,
                               unixErrorErrnoToString(errno));
        return;
    }
    struct sockaddr_ll to;
    std::memset(&to, 0, sizeof to);
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = 6;
    for (int i = 0; i < 3; ++i) {
        if (i)
            pbSleepTimed(5); // spacing of the announcements, as receivers expect
        if (sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
            trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySendGratuitousArp()] sendto(): %~s", -1,
                                   unixErrorErrnoToString(errno));
    }
    close(fd);
}

// After our own change: a fresh snapshot before the caller goes on, and the next poll a full period
// after it (the snapshot is as new as a poll's would be, so the process is not woken for one now).
void afterChangeLocked(IN___NW_INTERFACE_IMP *imp, int index, IN_ADDRESS *address)
{
    imp->changeSequence = in_imp::nwSequenceNext();
    refreshLocked(imp, nullptr, index, familyOf(address));
    pbTimerSchedule(imp->timer, pollMilliseconds);
}

} // namespace

namespace in_imp {

IN___NW_INTERFACE_IMP *nwInterfaceImpCreate(PB_STRING *name, TR_ANCHOR *anchor)
{
    PB_ASSERT(name);
    auto *imp = pb::create<IN___NW_INTERFACE_IMP>(&in___sort_IN___NW_INTERFACE_IMP);
    imp->stream = trStreamCreateCstr("IN_NW_INTERFACE", -1);
    trStreamSetPropertyCstrString(imp->stream, "inNwIdentifier", -1, name);
    if (anchor)
        trAnchorComplete(anchor, imp->stream);
    pbObjSet(&imp->identifier, name);
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(name, &n);
    imp->name.assign(c, static_cast<size_t>(n));
    pbMemFree(c);
    imp->monitor = pbMonitorCreate();
    imp->updateSignal = pbSignalCreate();
    imp->endSignal = pbSignalCreate();
    imp->extState = inNwInterfaceStateCreate();
    imp->controlSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (imp->controlSocket < 0) {
        trStreamSetNotable(imp->stream);
        trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpCreate()] socket(): -1 (%~s)", -1,
                               unixErrorErrnoToString(errno));
    }
    imp->process = pb___ProcessCreate(0, in___NwInterfaceImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp),
                                      "in___NwInterfaceImpProcessFunc");
    imp->signalable = pbSignalableCreateWithProcess(imp->process);
    imp->timer = pbTimerCreate(imp->process);
    // The first snapshot is taken here, so an interface is never listed without one.
    Locked lock(imp->monitor);
    refreshLocked(imp, in_imp::nwIfaddrsWalkCurrent().get());
    pbTimerSchedule(imp->timer, pollMilliseconds);
    return imp;
}

void nwInterfaceImpHalt(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    pbTimerUnschedule(imp->timer);
    pbProcessHalt(imp->process);
}

void nwInterfaceImpHaltAndWait(IN___NW_INTERFACE_IMP *imp)
{
    nwInterfaceImpHalt(imp);
    pb___ProcessEndWait(imp->process);
}

void nwInterfaceImpSetEnd(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    if (imp->endRequested || inNwInterfaceStateEnd(imp->extState))
        return;
    trStreamTextCstr(imp->stream, "[in___NwInterfaceImpSetEnd()]", -1);
    imp->endRequested = true;
    pbProcessSchedule(imp->process);
}

void nwInterfaceImpPollNow(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    imp->pollWanted.store(true);
    pbTimerUnschedule(imp->timer);
    pbProcessSchedule(imp->process);
}

void nwInterfaceImpRefreshNow(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    if (imp->endRequested || inNwInterfaceStateEnd(imp->extState))
        return;
    refreshLocked(imp, in_imp::nwIfaddrsWalkCurrent().get());
    pbTimerSchedule(imp->timer, pollMilliseconds);
}

PB_STRING *nwInterfaceImpIdentifier(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    pbObjRetain(imp->identifier);
    return imp->identifier;
}

IN_NW_INTERFACE_STATE *nwInterfaceImpState(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbObjRetain(imp->extState);
    return imp->extState;
}

void nwInterfaceImpUpdateAddSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbSignalAddSignalable(imp->updateSignal, signalable);
}

void nwInterfaceImpUpdateDelSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbSignalDelSignalable(imp->updateSignal, signalable);
}

void nwInterfaceImpEndAddSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    pbSignalAddSignalable(imp->endSignal, signalable);
}

void nwInterfaceImpSetListed(IN___NW_INTERFACE_IMP *imp, bool listed)
{
    PB_ASSERT(imp);
    imp->listed.store(listed);
}

bool nwInterfaceImpEnded(IN___NW_INTERFACE_IMP *imp)
{
    PB_ASSERT(imp);
    return pbSignalAsserted(imp->endSignal);
}

void nwInterfaceImpTraceCompleteAnchor(IN___NW_INTERFACE_IMP *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(imp);
    trAnchorComplete(anchor, imp->stream);
}

bool nwInterfaceImpTrySetStatus(IN___NW_INTERFACE_IMP *imp, PB_INT status)
{
    PB_ASSERT(imp);
    PB_ASSERT(IN_NW_INTERFACE_STATUS_OK(status));
    Locked lock(imp->monitor);
    trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySetStatus()] %~o", -1, inNwInterfaceStatusToString(status));
    if (inNwInterfaceStateEnd(imp->extState) || !nameUsable(imp))
        return false;
    struct ifreq ifr;
    if (!ioctlOn(imp, SIOCGIFFLAGS, &ifr))
        return false;
    const bool up = status == IN_NW_INTERFACE_STATUS_UP;
    if (((ifr.ifr_flags & IFF_UP) != 0) == up)
        return true;
    ifr.ifr_flags = static_cast<short>(up ? (ifr.ifr_flags | IFF_UP) : (ifr.ifr_flags & ~IFF_UP));
    if (ioctl(imp->controlSocket, SIOCSIFFLAGS, &ifr) != 0)
        return false;
    if (!ioctlOn(imp, SIOCGIFFLAGS, &ifr))
        return false;
    return ((ifr.ifr_flags & IFF_UP) != 0) == up;
}

bool nwInterfaceImpTrySetLayer3UnicastAddress(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address, IN_NETWORK *network)
{
    PB_ASSERT(imp);
    PB_ASSERT(address);
    PB_ASSERT(!network || inNetworkContainsAddress(network, address));
    Locked lock(imp->monitor);
    trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySetLayer3UnicastAddress()] inAddress: %o", -1, address);
    trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySetLayer3UnicastAddress()] optionalInNetwork: %o", -1,
                           network);
    if (inNwInterfaceStateEnd(imp->extState))
        return false;
    const PB_INT prefixLength =
        network && inNetworkHasPrefixLength(network) ? inNetworkPrefixLength(network) : inAddressLength(address) * 8;
    // Create and replace, so a second add of the same address also succeeds.
    int index = -1;
    if (!rtnetlinkTryModifyAddressLocked(imp, address, prefixLength, in_imp::nwRtmNewAddr, 0x500, &index))
        return false;
    imp->prefixLengths[addressKey(address)] = prefixLength;
    if (inAddressIsV4(address))
        sendGratuitousArpLocked(imp, address);
    else
        trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTrySendGratuitousArp()] inAddressVersion(): %~s", -1,
                               inAddressVersionToString(inAddressVersion(address)));
    afterChangeLocked(imp, index, address);
    return true;
}

bool nwInterfaceImpTryDelLayer3UnicastAddress(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address)
{
    PB_ASSERT(imp);
    PB_ASSERT(address);
    Locked lock(imp->monitor);
    trStreamTextFormatCstr(imp->stream, "[in___NwInterfaceImpTryDelLayer3UnicastAddress()] inAddress: %o", -1, address);
    if (inNwInterfaceStateEnd(imp->extState))
        return false;
    if (!inNwInterfaceStateLayer3HasUnicastAddress(imp->extState, address)) {
        trStreamTextCstr(imp->stream,
                         "[in___NwInterfaceImpTryDelLayer3UnicastAddress()] inNwInterfaceStateLayer3HasUnicastAddress(): false", -1);
        return true;
    }
    // The kernel removes an IPv6 address only with the prefix length it has; IPv4 ignores it.
    auto known = imp->prefixLengths.find(addressKey(address));
    const PB_INT prefixLength = known != imp->prefixLengths.end() ? known->second : inAddressLength(address) * 8;
    int index = -1;
    if (!rtnetlinkTryModifyAddressLocked(imp, address, prefixLength, in_imp::nwRtmDelAddr, 0, &index))
        return false;
    imp->prefixLengths.erase(addressKey(address));
    afterChangeLocked(imp, index, address);
    return true;
}

bool nwInterfaceImpTryResolveInterfaceIndex(IN___NW_INTERFACE_IMP *imp, PB_INT *index)
{
    PB_ASSERT(imp);
    PB_ASSERT(index);
    *index = -1;
    Locked lock(imp->monitor);
    if (inNwInterfaceStateEnd(imp->extState) || !nameUsable(imp))
        return false;
    int value = -1, error = 0;
    if (!interfaceIndexLocked(imp, &value, &error) || value < 0)
        return false;
    *index = value;
    return true;
}

} // namespace in_imp

// The interface monitor against real links in a namespace of the test's own: what it lists, how it
// follows changes made outside, and the changes it makes itself (status, addresses, announcements).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <linux/capability.h>
#include <net/if.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "in/base/in_address.h"
#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "in_nw_test_support.hpp"
#include "support/netns_rig.hpp"

namespace {

using namespace nwtest;

std::string sysfs(const std::string &path)
{
    std::string out;
    rig::sh("cat " + path, &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(InNwInterfaces, VethIsListedWithItsLinkFacts)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] {
        auto s = stateOf("vA");
        return s && inNwInterfaceStateStatus(s.get()) == IN_NW_INTERFACE_STATUS_UP;
    }));
    pb::Ref<IN_NW_INTERFACE_STATE> s = stateOf("vA");
    EXPECT_EQ(text(pb::Ref<PB_STRING>(inNwInterfaceStateDisplayName(s.get())).get()), "vA");
    EXPECT_EQ(inNwInterfaceStateLayer2Mtu(s.get()), 1500);
    // A veth reports 10 000 Mb/s.
    EXPECT_EQ(inNwInterfaceStateLayer2SpeedReceive(s.get()), 10000000000);
    EXPECT_EQ(inNwInterfaceStateLayer2SpeedTransmit(s.get()), 10000000000);
    ASSERT_EQ(inNwInterfaceStateLayer2AddressesLength(s.get()), 1);
    pb::Ref<IN_NW_ADDRESS> l2(inNwInterfaceStateLayer2AddressAt(s.get(), 0));
    pb::Ref<IN_NW_MAC_ADDRESS> mac(inNwAddressMac(l2.get()));
    std::string macText = text(pb::Ref<PB_STRING>(pbObjToString(mac.get())).get());
    for (auto &c : macText)
        c = static_cast<char>(tolower(c));
    EXPECT_EQ(macText, sysfs("/sys/class/net/vA/address"));

    PB_INT index = 0;
    ASSERT_TRUE(in___NwInterfaceTryResolveInterfaceIndex(find("vA").get(), &index));
    EXPECT_EQ(index, static_cast<PB_INT>(if_nametoindex("vA")));
}

TEST(InNwInterfaces, LinkKindsLoopbackBridgeTapMacvlan)
{
    RIG_REQUIRE_NETNS();
    rig::addBridge("br0");
    rig::addTap("tap0");
    rig::addVeth("vM", "vMp", "peer");
    rig::addMacvlan("mv0", "vM");
    ASSERT_TRUE(waitFor([] { return stateOf("br0") && stateOf("tap0") && stateOf("mv0"); }));

    // A bridge without ports reports an unknown speed: absent, not 4 294 967 295 Mb/s.
    pb::Ref<IN_NW_INTERFACE_STATE> br = stateOf("br0");
    EXPECT_FALSE(inNwInterfaceStateLayer2HasSpeedReceive(br.get()));
    EXPECT_FALSE(inNwInterfaceStateLayer2HasSpeedTransmit(br.get()));
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(br.get()), 1);
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(stateOf("tap0").get()), 1);
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(stateOf("mv0").get()), 1);

    // Loopback: no MAC, its addresses, 127.0.0.0/8 as a network; ::1/128 gives no network.
    pb::Ref<IN_NW_INTERFACE_STATE> lo = stateOf("lo");
    ASSERT_TRUE(lo);
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(lo.get()), 0);
    EXPECT_TRUE(inNwInterfaceStateLayer3HasUnicastAddress(lo.get(), addr("127.0.0.1").get()));
    EXPECT_TRUE(inNwInterfaceStateLayer3HasUnicastAddress(lo.get(), addr("::1").get()));
    pb::Ref<IN_NETWORK> loNet(inNetworkTryCreateFromString(str("127.0.0.0/8").get()));
    EXPECT_TRUE(inNwInterfaceStateLayer3HasNetwork(lo.get(), loNet.get()));
    EXPECT_EQ(inNwInterfaceStateLayer3NetworksLength(lo.get()), 1);
}

TEST(InNwInterfaces, FollowsChangesMadeOutside)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] { return bool(stateOf("vA")); }));

    rig::addAddress("vA", "198.51.100.5/24");
    rig::addAddress("vA", "203.0.113.7/32");
    rig::must("ip addr add 198.51.100.9/24 dev vA label vA:1");
    ASSERT_TRUE(waitFor([] { return hasAddress("vA", "198.51.100.5") && hasAddress("vA", "203.0.113.7"); }));
    pb::Ref<IN_NW_INTERFACE_STATE> s = stateOf("vA");
    pb::Ref<IN_NETWORK> n24(inNetworkTryCreateFromString(str("198.51.100.0/24").get()));
    EXPECT_TRUE(inNwInterfaceStateLayer3HasNetwork(s.get(), n24.get()));
    // A /32 mask has no 0 bit: the address without a network.
    for (PB_INT i = 0; i < inNwInterfaceStateLayer3NetworksLength(s.get()); ++i) {
        pb::Ref<IN_NETWORK> n(inNwInterfaceStateLayer3NetworkAt(s.get(), i));
        EXPECT_FALSE(inNetworkContainsAddress(n.get(), addr("203.0.113.7").get()));
    }
    // The alias label is an interface of its own name, with its address.
    ASSERT_TRUE(waitFor([] { return hasAddress("vA:1", "198.51.100.9"); }));
    EXPECT_FALSE(hasAddress("vA", "198.51.100.9"));

    rig::must("ip addr del 198.51.100.5/24 dev vA");
    EXPECT_TRUE(waitFor([] { return !hasAddress("vA", "198.51.100.5"); }));
    rig::must("ip link set vA down");
    EXPECT_TRUE(waitFor([] { return inNwInterfaceStateStatus(stateOf("vA").get()) == IN_NW_INTERFACE_STATUS_DOWN; }));
}

TEST(InNwInterfaces, AnInterfaceThatGoesEndsAndLeavesTheList)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vC", "vD", "peer");
    ASSERT_TRUE(waitFor([] { return bool(find("vC")); }));
    pb::Ref<IN_NW_INTERFACE> gone = find("vC");
    rig::must("ip link del vC");
    ASSERT_TRUE(waitFor([&] { return !find("vC"); }));
    pb::Ref<IN_NW_INTERFACE_STATE> last(inNwInterfaceState(gone.get()));
    EXPECT_TRUE(inNwInterfaceStateEnd(last.get()));
    // A name that comes back is a new object.
    rig::addVeth("vC", "vD", "peer");
    ASSERT_TRUE(waitFor([] { return bool(find("vC")); }));
    EXPECT_NE(find("vC").get(), gone.get());
}

TEST(InNwInterfaces, ChangeReportsArriveBeforeThePoll)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] { return bool(stateOf("vA")); }));
    rig::addAddress("vA", "192.0.2.44/24");
    // The poll runs every 5 s; the kernel's report must bring the change well before.
    EXPECT_TRUE(waitFor([] { return hasAddress("vA", "192.0.2.44"); }, 2500));
}

TEST(InNwInterfaces, SetStatusAndAddresses)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] { return bool(find("vA")); }));
    pb::Ref<IN_NW_INTERFACE> vA = find("vA");

    EXPECT_TRUE(in___NwInterfaceTrySetStatus(vA.get(), IN_NW_INTERFACE_STATUS_UP)); // already up
    EXPECT_TRUE(in___NwInterfaceTrySetStatus(vA.get(), IN_NW_INTERFACE_STATUS_DOWN));
    EXPECT_EQ(sysfs("/sys/class/net/vA/flags").back() & 1, 0) << sysfs("/sys/class/net/vA/flags");
    EXPECT_TRUE(in___NwInterfaceTrySetStatus(vA.get(), IN_NW_INTERFACE_STATUS_UP));

    // Addresses of both families that stay through every change below, one set outside (seen by a poll)
    // and one by us: a change re-reads its own family only, and must keep the other's with its network.
    rig::addAddress("vA", "192.0.2.5/24");
    ASSERT_TRUE(waitFor([] { return hasAddress("vA", "192.0.2.5"); }));
    ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(
        vA.get(), addr("2001:db8:2::1").get(), pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str("2001:db8:2::/64").get())).get()));
    auto keepsTheOthers = [] {
        pb::Ref<IN_NW_INTERFACE_STATE> s = stateOf("vA");
        return hasAddress("vA", "192.0.2.5") && hasAddress("vA", "2001:db8:2::1") &&
               inNwInterfaceStateLayer3HasNetwork(s.get(), pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str("192.0.2.0/24").get())).get()) &&
               inNwInterfaceStateLayer3HasNetwork(s.get(), pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str("2001:db8:2::/64").get())).get());
    };
    EXPECT_TRUE(keepsTheOthers());

    struct Case {
        const char *address, *network, *kernel;
    } cases[] = {
        {"198.51.100.20", "198.51.100.0/24", "198.51.100.20/24"},
        {"203.0.113.21", nullptr, "203.0.113.21/32"},
        {"2001:db8::10", "2001:db8::/64", "2001:db8::10/64"}, // deleted with /64, not /128
        {"2001:db8:1::11", nullptr, "2001:db8:1::11/128"},
    };
    for (const Case &c : cases) {
        pb::Ref<IN_NETWORK> network(c.network ? inNetworkTryCreateFromString(str(c.network).get()) : nullptr);
        ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr(c.address).get(), network.get())) << c.address;
        EXPECT_TRUE(kernelHas("vA", c.kernel)) << c.kernel;
        // The snapshot shows the address as soon as the add returns, so a delete right after works.
        EXPECT_TRUE(hasAddress("vA", c.address)) << c.address;
        // A second add of the same address replaces it and succeeds.
        EXPECT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr(c.address).get(), network.get()));
        EXPECT_TRUE(keepsTheOthers()) << c.address;
        ASSERT_TRUE(in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), addr(c.address).get())) << c.address;
        EXPECT_FALSE(kernelHas("vA", c.kernel)) << c.kernel;
        EXPECT_FALSE(hasAddress("vA", c.address)) << c.address;
        EXPECT_TRUE(keepsTheOthers()) << c.address;
    }
    // An address the snapshot does not list: success without a request.
    EXPECT_TRUE(in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), addr("192.0.2.99").get()));
}

TEST(InNwInterfaces, GratuitousArpOnAdd)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] { return bool(stateOf("vA")); }));
    const std::string mac = sysfs("/sys/class/net/vA/address");
    {
        rig::Capture arp("peer", "vB", "arp", {"eth.src", "arp.src.proto_ipv4", "arp.dst.proto_ipv4", "frame.len"});
        ASSERT_TRUE(arp.started());
        ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(find("vA").get(), addr("198.51.100.30").get(), nullptr));
        const auto lines = arp.stop(3);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto &l : lines)
            EXPECT_EQ(l, mac + ",198.51.100.30,198.51.100.30,42");
    }
    {
        // IPv6 sends none; neither does an interface without MAC (loopback), which still succeeds.
        rig::Capture arp("peer", "vB", "arp", {"frame.len"});
        ASSERT_TRUE(arp.started());
        EXPECT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(find("vA").get(), addr("2001:db8::30").get(), nullptr));
        EXPECT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(find("lo").get(), addr("192.0.2.31").get(), nullptr));
        EXPECT_TRUE(arp.stop().empty());
    }
}

TEST(InNwInterfaces, NameTooLongForTheKernel)
{
    // Needs no namespace: nothing of this name exists, and every kernel step must refuse it.
    pb::Ref<IN_NW_INTERFACE> i(in___NwInterfaceCreate(str("abcdefghijklmnop").get(), nullptr));
    pb::Ref<IN_NW_INTERFACE_STATE> s(inNwInterfaceState(i.get()));
    EXPECT_EQ(text(pb::Ref<PB_STRING>(inNwInterfaceStateDisplayName(s.get())).get()), "abcdefghijklmnop");
    EXPECT_FALSE(inNwInterfaceStateHasStatus(s.get()));
    EXPECT_FALSE(inNwInterfaceStateLayer2HasMtu(s.get()));
    EXPECT_FALSE(inNwInterfaceStateLayer2HasSpeedReceive(s.get()));
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(s.get()), 0);
    EXPECT_FALSE(in___NwInterfaceTrySetStatus(i.get(), IN_NW_INTERFACE_STATUS_UP));
    EXPECT_FALSE(in___NwInterfaceTrySetLayer3UnicastAddress(i.get(), addr("192.0.2.1").get(), nullptr));
    PB_INT index = 5;
    EXPECT_FALSE(in___NwInterfaceTryResolveInterfaceIndex(i.get(), &index));
    EXPECT_EQ(index, -1);
}

// Capabilities belong to a thread: dropping them here leaves the runtime's threads alone.
struct DroppedNetAdmin {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    DroppedNetAdmin()
    {
        syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_NET_ADMIN) | (1u << CAP_NET_RAW));
        syscall(SYS_capset, &header, reduced);
    }
    ~DroppedNetAdmin() { syscall(SYS_capset, &header, saved); }
};

TEST(InNwInterfaces, WithoutThePrivilegeChangesFail)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    ASSERT_TRUE(waitFor([] { return bool(find("vA")); }));
    pb::Ref<IN_NW_INTERFACE> vA = find("vA");
    {
        DroppedNetAdmin dropped;
        EXPECT_FALSE(in___NwInterfaceTrySetStatus(vA.get(), IN_NW_INTERFACE_STATUS_DOWN));
        EXPECT_FALSE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr("198.51.100.40").get(), nullptr));
    }
    EXPECT_FALSE(kernelHas("vA", "198.51.100.40/32"));
    EXPECT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr("198.51.100.40").get(), nullptr));
    // The interface keeps its request socket now, opened with the privilege: a caller without it is
    // still refused.
    {
        DroppedNetAdmin dropped;
        EXPECT_FALSE(in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), addr("198.51.100.40").get()));
    }
    EXPECT_TRUE(kernelHas("vA", "198.51.100.40/32"));
    EXPECT_TRUE(in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), addr("198.51.100.40").get()));
    EXPECT_FALSE(kernelHas("vA", "198.51.100.40/32"));
}

TEST(InNwInterfaces, ReportsOfOurOwnChangesDoNotHideOutsideOnes)
{
    RIG_REQUIRE_NETNS();
    rig::addVeth("vA", "vB", "peer");
    // No IPv6 on the link: its link-local address's reports would bring polls of their own.
    rig::must("sysctl -qw net.ipv6.conf.vA.disable_ipv6=1");
    ASSERT_TRUE(waitFor([] { return bool(find("vA")); }));
    pb::Ref<IN_NW_INTERFACE> vA = find("vA");
    pb::Ref<IN_NETWORK> n24(inNetworkTryCreateFromString(str("198.51.100.0/24").get()));
    // Each outside change right after one of ours on the same address and prefix reports the opposite
    // or the same change; it must still reach the snapshot before the 5 s poll.
    ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr("198.51.100.50").get(), n24.get()));
    rig::must("ip addr del 198.51.100.50/24 dev vA");
    EXPECT_TRUE(waitFor([] { return !hasAddress("vA", "198.51.100.50"); }, 2500));

    ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr("198.51.100.50").get(), n24.get()));
    ASSERT_TRUE(in___NwInterfaceTryDelLayer3UnicastAddress(vA.get(), addr("198.51.100.50").get()));
    rig::addAddress("vA", "198.51.100.50/24");
    EXPECT_TRUE(waitFor([] { return hasAddress("vA", "198.51.100.50"); }, 2500));

    // A change through an interface object of the name that the list does not hold reaches the listed
    // one by its report.
    pb::Ref<IN_NW_INTERFACE> other(in___NwInterfaceCreate(str("vA").get(), nullptr));
    ASSERT_TRUE(in___NwInterfaceTrySetLayer3UnicastAddress(other.get(), addr("198.51.100.60").get(), n24.get()));
    EXPECT_TRUE(waitFor([] { return hasAddress("vA", "198.51.100.60"); }, 2500));

    // A request of ours that the kernel refuses leaves no expectation behind that would swallow the
    // same change made outside afterwards.
    {
        DroppedNetAdmin dropped;
        EXPECT_FALSE(in___NwInterfaceTrySetLayer3UnicastAddress(vA.get(), addr("203.0.113.50").get(), nullptr));
    }
    rig::addAddress("vA", "203.0.113.50/32");
    EXPECT_TRUE(waitFor([] { return hasAddress("vA", "203.0.113.50"); }, 2500));
}

TEST(InNwInterfaces, ModuleInformationListsEveryInterface)
{
    RIG_REQUIRE_NETNS();
    pb::Ref<PB_STORE> info(in___CsModuleInfoFunc());
    pb::Ref<PB_STORE> array(pbStoreStoreCstr(info.get(), "interfaces", -1));
    ASSERT_TRUE(array);
    pb::Ref<PB_VECTOR> all(inNwInterfacesVector());
    ASSERT_EQ(pbStoreLength(array.get()), pbVectorLength(all.get()));
    ASSERT_GE(pbStoreLength(array.get()), 1);
    pb::Ref<PB_STORE> first(pbStoreStoreAt(array.get(), 0));
    EXPECT_EQ(text(pb::Ref<PB_STRING>(pbStoreValueCstr(first.get(), "identifier", -1)).get()), "lo");
    pb::Ref<PB_STORE> state(pbStoreStoreCstr(first.get(), "state", -1));
    ASSERT_TRUE(state);
    EXPECT_EQ(text(pb::Ref<PB_STRING>(pbStoreValueCstr(state.get(), "displayName", -1)).get()), "lo");
}

} // namespace

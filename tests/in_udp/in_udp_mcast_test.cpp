// Multicast receivers joined on one veth and fed from the peer namespace: IPv4, IPv6 and link-local
// IPv6 groups, two receivers of one group, a second interface whose datagrams must not arrive, the
// filter, the final error when the interface goes down, and an interface renamed away.
#include "in_udp_test_support.hpp"

#include <net/if.h>
#include <sys/ioctl.h>

#include "in/filter/in_filter.h"
#include "in/filter/in_filter_entry.h"
#include "in/filter/in_filter_entry_flags.h"
#include "in/udp/in_udp_mcast.h"

namespace {

using namespace udptest;

class UdpMcast : public Net {
protected:
    // A sender in the peer namespace bound to source (port 0) that sends its multicast out of dev.
    static int mcastSender(const std::string &source, const std::string &dev)
    {
        std::string out;
        if (rig::sh("ip netns exec peer cat /sys/class/net/" + dev + "/ifindex", &out) != 0)
            return -1;
        const int index = std::stoi(out);
        const int fd = peerSocket(source, 0);
        if (fd < 0)
            return -1;
        if (source.find(':') != std::string::npos) {
            setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        } else {
            ip_mreqn m{};
            m.imr_ifindex = index;
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
        }
        return fd;
    }

    static bool sendToGroup(int fd, const std::string &group, int port, const std::string &payload)
    {
        sockaddr_storage sa{};
        const socklen_t len = sockaddrOf(group, port, &sa);
        return sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr *>(&sa), len) ==
               static_cast<ssize_t>(payload.size());
    }

    static pb::Ref<IN_UDP_MCAST> receiver(IN_STACK *stack, const std::string &group, PB_INT port, IN_FILTER *filter = nullptr)
    {
        return pb::Ref<IN_UDP_MCAST>(inUdpMcastTryCreate(stack, filter, udpAddr(group, port).get(), 0, nullptr));
    }

    static pb::Ref<IN_UDP_PACKET> receiveWithin(IN_UDP_MCAST *m, int ms = 5000)
    {
        return udptest::receiveWithin<IN_UDP_MCAST>(m, inUdpMcastReceive, inUdpMcastReceiveAddAlertable,
                                                    inUdpMcastReceiveDelAlertable, ms);
    }

    static PB_INT streamOf(IN_UDP_MCAST *m, const char *childName = nullptr)
    {
        return intest::streamBelow(m, inUdpMcastTraceCompleteAnchor, childName);
    }

    static bool waitError(IN_UDP_MCAST *m, int ms = 8000)
    {
        return waitUntil([&](PB_SIGNALABLE *s) { inUdpMcastErrorAddSignalable(m, s); },
                         [&](PB_SIGNALABLE *s) { inUdpMcastErrorDelSignalable(m, s); },
                         [&] { return inUdpMcastError(m) != 0; }, ms);
    }
};

struct Group {
    const char *group, *local, *peer;
};
const Group kGroups[] = {
    {"239.1.2.3", "192.0.2.1", "192.0.2.2"},
    {"ff05::1:3", "2001:db8::1", "2001:db8::2"},
    {"ff02::1:3", "2001:db8::1", "2001:db8::2"},
};

TEST_F(UdpMcast, GroupsJoinedOnTheInterfaceReachTwoReceiversOfOneGroup)
{
    for (const Group &g : kGroups) {
        SCOPED_TRACE(g.group);
        pb::Ref<IN_STACK> stack = makeStack(g.local);
        pb::Ref<IN_UDP_MCAST> first = receiver(stack.get(), g.group, 5004);
        ASSERT_TRUE(first);
        pb::Ref<IN_UDP_MCAST> second = receiver(stack.get(), g.group, 5004);
        ASSERT_TRUE(second) << "a second receiver of the same group and port";
        pb::Ref<IN_NW_INTERFACE> interface(inUdpMcastInterface(first.get()));
        EXPECT_EQ(text(pb::Ref<PB_STRING>(inNwInterfaceIdentifier(interface.get())).get()), "udp0");
        EXPECT_EQ(textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpMcastAddress(first.get())).get()),
                  textOf(udpAddr(g.group, 5004).get()));

        const int fd = mcastSender(g.peer, "udp0p");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendToGroup(fd, g.group, 5004, "to the group"));
        for (IN_UDP_MCAST *m : {first.get(), second.get()}) {
            pb::Ref<IN_UDP_PACKET> got = receiveWithin(m);
            ASSERT_TRUE(got);
            EXPECT_EQ(payloadOf(got.get()), "to the group");
            pb::Ref<IN_UDP_ADDRESS> from(inUdpPacketRemoteAddress(got.get()));
            EXPECT_EQ(textOf(pb::Ref<IN_ADDRESS>(inUdpAddressAddress(from.get())).get()),
                      textOf(addr(g.peer).get()));
        }
        EXPECT_FALSE(inUdpMcastError(first.get()));
        close(fd);
    }
}

TEST_F(UdpMcast, DatagramsOfAnotherInterfaceDoNotArrive)
{
    rig::addVeth("udp1", "udp1p", "peer");
    rig::addAddress("udp1", "198.51.100.1/24");
    rig::addAddress("udp1p", "198.51.100.2/24", "peer");
    rig::addAddress("udp1", "2001:db8:1::1/64");
    rig::addAddress("udp1p", "2001:db8:1::2/64", "peer");
    for (const Group &g : kGroups) {
        SCOPED_TRACE(g.group);
        const bool v6 = std::string(g.group).find(':') != std::string::npos;
        pb::Ref<IN_STACK> stack = makeStack(g.local);
        pb::Ref<IN_UDP_MCAST> m = receiver(stack.get(), g.group, 5006);
        ASSERT_TRUE(m);
        // Another socket of this host joins the group on the second interface, so its datagrams
        // do reach the host there.
        const int witness = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(witness, 0);
        const int one = 1;
        setsockopt(witness, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const unsigned index = if_nametoindex("udp1");
        sockaddr_storage sa{};
        const socklen_t len = sockaddrOf(g.group, 5006, &sa, v6 ? index : 0);
        ASSERT_EQ(bind(witness, reinterpret_cast<sockaddr *>(&sa), len), 0);
        group_req req{};
        req.gr_interface = index;
        memcpy(&req.gr_group, &sa, len);
        ASSERT_EQ(setsockopt(witness, v6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_GROUP, &req, sizeof req), 0);

        const int wrong = mcastSender(v6 ? "2001:db8:1::2" : "198.51.100.2", "udp1p");
        const int right = mcastSender(g.peer, "udp0p");
        ASSERT_GE(wrong, 0);
        ASSERT_GE(right, 0);
        ASSERT_TRUE(sendToGroup(wrong, g.group, 5006, "other interface"));
        EXPECT_EQ(recvWithin(witness), "other interface");
        ASSERT_TRUE(sendToGroup(right, g.group, 5006, "joined interface"));
        pb::Ref<IN_UDP_PACKET> got = receiveWithin(m.get());
        ASSERT_TRUE(got);
        EXPECT_EQ(payloadOf(got.get()), "joined interface");
        EXPECT_FALSE(pb::Ref<IN_UDP_PACKET>(inUdpMcastReceive(m.get(), -1)));
        close(wrong);
        close(right);
        close(witness);
    }
}

TEST_F(UdpMcast, FilterDropsARejectedSenderAndTheNextDatagramArrives)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str("192.0.2.2").get()));
    inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_ADDRESS);
    inFilterOptionsAppendEntry(&o, e.get());
    pb::Ref<IN_FILTER> filter(inFilterCreate(o.get(), nullptr));
    pb::Ref<IN_UDP_MCAST> m = receiver(stack.get(), "239.1.2.3", 5008, filter.get());
    ASSERT_TRUE(m);
    EXPECT_TRUE(inUdpMcastHasFilter(m.get()));
    const int bad = mcastSender("192.0.2.3", "udp0p"), good = mcastSender("192.0.2.2", "udp0p");
    ASSERT_GE(bad, 0);
    ASSERT_GE(good, 0);
    ASSERT_TRUE(sendToGroup(bad, "239.1.2.3", 5008, "rejected"));
    ASSERT_TRUE(sendToGroup(good, "239.1.2.3", 5008, "admitted"));
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(m.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(payloadOf(got.get()), "admitted");
    const std::string filtered = text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(streamOf(m.get()), "inFilteredUdpAddress", -1)).get());
    EXPECT_EQ(filtered.rfind("192.0.2.3:", 0), 0u) << filtered;
    close(bad);
    close(good);
}

TEST_F(UdpMcast, InterfaceGoingDownEndsTheReceiverWithOneFinalError)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_MCAST> m = receiver(stack.get(), "239.1.2.3", 5010);
    ASSERT_TRUE(m);
    EXPECT_FALSE(inUdpMcastError(m.get()));
    rig::must("ip link set udp0 down");
    in___NwInterfacesPollNow();
    ASSERT_TRUE(waitError(m.get()));
    rig::must("ip link set udp0 up");
    in___NwInterfacesPollNow();
    const PB_INT id = streamOf(m.get(), "IN___UDP_MCAST_UNIX");
    pb::Ref<PB_VECTOR> texts(trMemoryStreamTexts(id));
    int downs = 0;
    for (PB_INT i = 0; i < pbVectorLength(texts.get()); ++i)
        downs += text(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(texts.get(), i))).find("IN_NW_INTERFACE_STATUS_DOWN") != std::string::npos;
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(trMemoryStreamNotable(id));
    // Final: the interface is back, the group's datagrams reach the socket, nothing is delivered.
    const int fd = mcastSender("192.0.2.2", "udp0p");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendToGroup(fd, "239.1.2.3", 5010, "too late"));
    EXPECT_FALSE(receiveWithin(m.get(), 300));
    EXPECT_TRUE(inUdpMcastError(m.get()));
    m.reset();
    EXPECT_TRUE(newestHas("IN_UDP_MCAST", "[in___UdpMcastFreeFunc()] error: true"));
    close(fd);
}

TEST_F(UdpMcast, InterfaceRenamedAwayMakesCreationFail)
{
    // The monitor follows a rename as soon as the kernel reports it; until then the stack's primary
    // interface still carries the old name. Each round renames (one ioctl, no process started) and
    // creates at once; the race is the monitor's to win now and then, so a few rounds are allowed.
    pb::Ref<IN_STACK> stack = makeStack();
    const int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(ctl, 0);
    bool seen = false;
    for (int round = 0; round < 20 && !seen; ++round) {
        ifreq req{};
        strncpy(req.ifr_name, round % 2 ? "udpX" : "udp0", IFNAMSIZ - 1);
        strncpy(req.ifr_newname, round % 2 ? "udp0" : "udpX", IFNAMSIZ - 1);
        ASSERT_EQ(ioctl(ctl, SIOCSIFNAME, &req), 0) << strerror(errno);
        pb::Ref<IN_UDP_MCAST> m = receiver(stack.get(), "239.1.2.3", 5012);
        if (!m && newestHas("IN___UDP_MCAST_UNIX", "[in___UdpMcastUnixClosureTryCreateSocket()] if_nametoindex(): 0"))
            seen = true;
        in___NwInterfacesPollNow();
        waitStack(stack.get(), [&] { return inStackUp(stack.get()) && inStackHasPrimaryInterface(stack.get()); });
    }
    EXPECT_TRUE(seen);
    close(ctl);
}

} // namespace

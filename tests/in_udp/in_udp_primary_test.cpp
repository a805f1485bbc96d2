// The stack's primary interface as UDP channels use it. An up stack always has one (address
// selection takes the interfaces that carry the chosen address, and up needs one of them), so the
// channel's only use of it is the scope of a link-local stack address: datagrams to link-local
// destinations leave through the primary interface, also when the address sits on a second link.
// A stack on a global address gives link-local destinations no scope: the kernel's route decides.
#include "in_udp_test_support.hpp"

#include "in/nw/in_nw_interface.h"

namespace {

using namespace udptest;

class UdpPrimary : public Net {
protected:
    static std::string primaryName(IN_STACK *stack)
    {
        pb::Ref<IN_NW_INTERFACE> primary(inStackPrimaryInterface(stack));
        return primary ? text(pb::Ref<PB_STRING>(inNwInterfaceIdentifier(primary.get())).get()) : "(null)";
    }

    static void send(IN_UDP_CHANNEL *ch, IN_UDP_ADDRESS *to, const std::string &payload)
    {
        inUdpChannelSendBytes(ch, to, payload.data(), static_cast<PB_INT>(payload.size()));
    }
};

TEST_F(UdpPrimary, LinkLocalStackTalksThroughItsPrimaryInterfaceOnly)
{
    // fe80::1 on two links, each with a peer that owns fe80::2: only the scope tells them apart.
    rig::addVeth("udp1", "udp1p", "peer2");
    rig::addAddress("udp0", "fe80::1/64");
    rig::addAddress("udp1", "fe80::1/64");
    rig::addAddress("udp0p", "fe80::2/64", "peer");
    rig::addAddress("udp1p", "fe80::2/64", "peer2");
    in___NwInterfacesPollNow();
    pb::Ref<IN_STACK> stack = makeStack("fe80::1");
    ASSERT_TRUE(waitStack(stack.get(), [&] { return pbVectorLength(pb::Ref<PB_VECTOR>(inStackInterfacesVector(stack.get())).get()) == 2; }));
    const std::string primary = primaryName(stack.get());
    ASSERT_TRUE(primary == "udp0" || primary == "udp1") << primary;
    const std::string other = primary == "udp0" ? "udp1" : "udp0";
    const std::string onPrimary = primary == "udp0" ? "peer" : "peer2";
    const std::string onOther = primary == "udp0" ? "peer2" : "peer";

    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    const int near = peerSocket("::", 5301, onPrimary);
    const int far = peerSocket("::", 5301, onOther);
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);
    pb::Ref<IN_UDP_ADDRESS> dest = udpAddr("fe80::2", 5301);
    send(ch.get(), dest.get(), "out");
    std::string from;
    EXPECT_EQ(recvWithin(near, &from), "out");
    EXPECT_EQ(from, "[FE80::1]:" + std::to_string(localPort(ch.get())));
    EXPECT_EQ(recvWithin(far, nullptr, 300), "") << "left through " << other;

    // A sender on the primary link is heard and answered on its link; the reply goes by the sender's
    // address as the channel reports it (without scope).
    std::string index;
    ASSERT_EQ(rig::sh("ip netns exec " + onPrimary + " cat /sys/class/net/" + (primary == "udp0" ? "udp0p" : "udp1p") + "/ifindex", &index), 0);
    sockaddr_storage sa{};
    const socklen_t len = sockaddrOf("fe80::1", static_cast<int>(localPort(ch.get())), &sa, static_cast<unsigned>(std::stoul(index)));
    ASSERT_EQ(sendto(near, "in", 2, 0, reinterpret_cast<sockaddr *>(&sa), len), 2);
    pb::Ref<IN_UDP_PACKET> p = receiveWithin(ch.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(payloadOf(p.get()), "in");
    EXPECT_EQ(senderOf(p.get()), "[FE80::2]:5301");
    pb::Ref<IN_UDP_ADDRESS> back(inUdpPacketRemoteAddress(p.get()));
    send(ch.get(), back.get(), "back");
    EXPECT_EQ(recvWithin(near), "back");
    EXPECT_EQ(recvWithin(far, nullptr, 300), "");
    close(near);
    close(far);
}

TEST_F(UdpPrimary, GlobalStackSendsToLinkLocalDestinationsWithoutScope)
{
    // One link with fe80::/64: the datagram without scope takes that route, from the global address.
    rig::addAddress("udp0", "fe80::1/64");
    rig::addAddress("udp0p", "fe80::2/64", "peer");
    in___NwInterfacesPollNow();
    pb::Ref<IN_STACK> stack = makeStack("2001:db8::1");
    EXPECT_EQ(primaryName(stack.get()), "udp0");
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    const int peer = peerSocket("::", 5302);
    ASSERT_GE(peer, 0);
    const std::string self = "[2001:DB8::1]:" + std::to_string(localPort(ch.get()));
    pb::Ref<IN_UDP_ADDRESS> linkLocal = udpAddr("fe80::2", 5302);
    pb::Ref<IN_UDP_ADDRESS> global = udpAddr("2001:db8::2", 5302);
    send(ch.get(), linkLocal.get(), "link-local");
    send(ch.get(), global.get(), "global");
    std::string from;
    EXPECT_EQ(recvWithin(peer, &from), "link-local");
    EXPECT_EQ(from, self);
    EXPECT_EQ(recvWithin(peer, &from), "global");
    EXPECT_EQ(from, self);
    EXPECT_FALSE(inUdpChannelError(ch.get()));
    close(peer);
}

} // namespace

// UDP channels against plain sockets in the peer namespace: every send form both ways, the reused
// sender object, the cached destination, the filter (and its per-call drop bound), ICMP reports,
// unrepresentable senders, NO_RECEIVE, the receive area, port ranges, RTP/RTCP pairs and DSCP marks.
#include "in_udp_test_support.hpp"

#include <fstream>
#include <netinet/udp.h>
#include <sstream>
#include <vector>

#include "in/filter/in_filter.h"
#include "in/filter/in_filter_entry.h"
#include "in/filter/in_filter_entry_flags.h"
#include "in/qos/in_qos_options.h"
#include "in/qos/in_qos_stack.h"
#include "in/udp/in_udp_channel_unix.h"
#include "in/udp/in_udp_flags.h"

namespace {

using namespace udptest;

class UdpChannel : public Net {};

// A counter of /proc/net/snmp in this namespace ("Ip" "InDelivers", "Icmp" "InDestUnreachs").
long long snmpCounter(const std::string &group, const std::string &name)
{
    std::ifstream in("/proc/net/snmp");
    std::string header, values;
    while (std::getline(in, header) && std::getline(in, values)) {
        if (header.rfind(group + ":", 0) != 0)
            continue;
        std::istringstream h(header), v(values);
        std::string key, value;
        while (h >> key && v >> value)
            if (key == name)
                return std::stoll(value);
    }
    return -1;
}

// Polls the counter (bounded) until it reaches at least want.
bool counterReaches(const std::string &group, const std::string &name, long long want, int ms = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (snmpCounter(group, name) < want) {
        if (Clock::now() >= deadline)
            return false;
        pollfd none{};
        poll(&none, 0, 5);
    }
    return true;
}

std::string property(PB_INT stream, const char *key) { return text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(stream, key, -1)).get()); }

pb::Ref<IN_FILTER> filterAdmitting(const std::string &address)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str(address).get()));
    inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_ADDRESS);
    inFilterOptionsAppendEntry(&o, e.get());
    return pb::Ref<IN_FILTER>(inFilterCreate(o.get(), nullptr));
}

TEST_F(UdpChannel, EverySendFormReachesThePeerAndItsDatagramsComeBack)
{
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const std::string local = v6 ? "2001:db8::1" : "192.0.2.1";
        const std::string remote = v6 ? "2001:db8::2" : "192.0.2.2";
        pb::Ref<IN_STACK> stack = makeStack(local);
        pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
        ASSERT_TRUE(ch);
        pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
        EXPECT_EQ(textOf(pb::Ref<IN_ADDRESS>(inUdpAddressAddress(la.get())).get()), v6 ? "2001:DB8::1" : "192.0.2.1");
        EXPECT_TRUE(inUdpChannelMapped(ch.get()));
        EXPECT_EQ(textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpChannelMappedLocalAddress(ch.get())).get()), textOf(la.get()));
        EXPECT_EQ(property(streamOf(ch.get()), "inLocalUdpAddress"), textOf(la.get()));

        const int pfd = peerSocket(remote, 6000);
        ASSERT_GE(pfd, 0);
        pb::Ref<IN_UDP_ADDRESS> to = udpAddr(remote, 6000);
        pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy("0123456789", 10));
        pb::Ref<IN_UDP_PACKET> packet(inUdpPacketCreateWithPayloadBytes(to.get(), "packet", 6));
        inUdpChannelSendBytes(ch.get(), to.get(), "bytes", 5);
        inUdpChannelSend(ch.get(), packet.get());
        inUdpChannelSendBuffer(ch.get(), to.get(), buffer.get());
        inUdpChannelSendBufferInner(ch.get(), to.get(), buffer.get(), 2, 3);
        inUdpChannelSendBufferLeading(ch.get(), to.get(), buffer.get(), 4);
        inUdpChannelSendBufferTrailing(ch.get(), to.get(), buffer.get(), 3);
        inUdpChannelSendBufferOuter(ch.get(), to.get(), buffer.get(), 2, 3);
        inUdpChannelSendBytes(ch.get(), to.get(), nullptr, 0);
        for (const std::string want : {"bytes", "packet", "0123456789", "234", "0123", "789", "0156789", ""}) {
            std::string from;
            EXPECT_EQ(recvWithin(pfd, &from), want);
            EXPECT_EQ(from, textOf(la.get()));
        }

        // Back: a packet, then bytes into a caller's area; the sender object is reused while the
        // caller lets go of it, and copied when someone else still holds it.
        ASSERT_TRUE(sendTo(pfd, "reply one", la.get()));
        pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
        ASSERT_TRUE(got);
        EXPECT_EQ(payloadOf(got.get()), "reply one");
        EXPECT_EQ(senderOf(got.get()), textOf(to.get()));
        got.reset();

        pb::Ref<IN_UDP_ADDRESS> sender;
        char area[64];
        PB_INT n = -1;
        auto receiveBytes = [&]() {
            for (int i = 0; i < 50; ++i) {
                if (inUdpChannelReceiveBytes(ch.get(), &sender, area, sizeof area, &n))
                    return true;
                pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
                pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
                inUdpChannelReceiveAddAlertable(ch.get(), alertable.get());
                pbBarrierPassTimed(barrier.get(), 100);
                inUdpChannelReceiveDelAlertable(ch.get(), alertable.get());
            }
            return false;
        };
        ASSERT_TRUE(sendTo(pfd, "two", la.get()));
        ASSERT_TRUE(receiveBytes());
        EXPECT_EQ(std::string(area, static_cast<size_t>(n)), "two");
        IN_UDP_ADDRESS *first = sender.get();
        ASSERT_TRUE(sendTo(pfd, "three", la.get()));
        ASSERT_TRUE(receiveBytes());
        EXPECT_EQ(sender.get(), first);
        pb::Ref<IN_UDP_ADDRESS> held = sender;
        const int other = peerSocket(remote, 6001);
        ASSERT_GE(other, 0);
        ASSERT_TRUE(sendTo(other, "four", la.get()));
        ASSERT_TRUE(receiveBytes());
        EXPECT_EQ(textOf(sender.get()), textOf(udpAddr(remote, 6001).get()));
        EXPECT_EQ(textOf(held.get()), textOf(to.get()));
        EXPECT_FALSE(inUdpChannelError(ch.get()));
        close(other);
        close(pfd);
    }
}

TEST_F(UdpChannel, CachedDestinationIsNeverTakenForANewObjectAtTheSameAddress)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    const int even = peerSocket("192.0.2.2", 6200), odd = peerSocket("192.0.2.2", 6201);
    ASSERT_GE(even, 0);
    ASSERT_GE(odd, 0);
    // Each destination is freed right after its send, so the next one is likely made in its memory.
    for (int i = 0; i < 20; ++i) {
        pb::Ref<IN_UDP_ADDRESS> to = udpAddr("192.0.2.2", 6200 + (i % 2));
        const std::string payload = std::to_string(i);
        inUdpChannelSendBytes(ch.get(), to.get(), payload.data(), static_cast<PB_INT>(payload.size()));
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(recvWithin(i % 2 ? odd : even), std::to_string(i));
    close(even);
    close(odd);
}

TEST_F(UdpChannel, FilterDropsRejectedSendersAndDestinationsAndBoundsItsDropsPerCall)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_FILTER> filter = filterAdmitting("192.0.2.2");
    ASSERT_TRUE(filter);
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get(), IN_UDP_PORT_INVALID, 0, nullptr, filter.get());
    ASSERT_TRUE(ch);
    EXPECT_TRUE(inUdpChannelHasFilter(ch.get()));
    pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
    const int good = peerSocket("192.0.2.2", 6300), bad = peerSocket("192.0.2.3", 6300);
    ASSERT_GE(good, 0);
    ASSERT_GE(bad, 0);

    ASSERT_TRUE(sendTo(bad, "rejected", la.get()));
    ASSERT_TRUE(sendTo(good, "admitted", la.get()));
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(payloadOf(got.get()), "admitted");
    EXPECT_EQ(property(streamOf(ch.get()), "inFilteredUdpAddress"), "192.0.2.3:6300");

    inUdpChannelSendBytes(ch.get(), udpAddr("192.0.2.3", 6301).get(), "no", 2);
    inUdpChannelSendBytes(ch.get(), udpAddr("192.0.2.2", 6300).get(), "yes", 3);
    EXPECT_EQ(recvWithin(good), "yes");
    EXPECT_EQ(property(streamOf(ch.get()), "inFilteredUdpAddress"), "192.0.2.3:6301");
    EXPECT_TRUE(trMemoryStreamHasTextCstr(streamOf(ch.get()), "[inUdpChannelSendBytes()] inFilterCheckUdpAddress(): false", -1));
    pollfd p{bad, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "a datagram reached the rejected destination";

    // 70 rejected, then one admitted, all queued before the first receive: the first call gives up
    // after 64 drops, the next one drops the rest and returns the admitted datagram.
    // UDP counts its datagrams when they are read; IP counts them when it hands them over.
    const long long before = snmpCounter("Ip", "InDelivers");
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(sendTo(bad, "flood", la.get()));
    ASSERT_TRUE(sendTo(good, "through", la.get()));
    ASSERT_TRUE(counterReaches("Ip", "InDelivers", before + 71));
    pb::Ref<IN_UDP_ADDRESS> sender;
    char area[16];
    PB_INT n = 0;
    EXPECT_FALSE(inUdpChannelReceiveBytes(ch.get(), &sender, area, sizeof area, &n));
    EXPECT_FALSE(sender);
    ASSERT_TRUE(inUdpChannelReceiveBytes(ch.get(), &sender, area, sizeof area, &n));
    EXPECT_EQ(std::string(area, static_cast<size_t>(n)), "through");
    close(good);
    close(bad);
}

TEST_F(UdpChannel, BurstsReadAheadArriveInOrderAndReadinessFollowsTheSocket)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
    const int a = peerSocket("192.0.2.2", 6900), b = peerSocket("192.0.2.3", 6901);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // 40 datagrams of growing size from two senders, some longer than the read-ahead slots.
    auto payload = [](int i) { return std::string(static_cast<size_t>(1 + i * 77), static_cast<char>('A' + i % 26)); };
    const long long before = snmpCounter("Ip", "InDelivers");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(sendTo(i % 3 ? a : b, payload(i), la.get()));
    ASSERT_TRUE(counterReaches("Ip", "InDelivers", before + 40));
    pb::Ref<IN_UDP_ADDRESS> sender;
    std::vector<char> area(1500);
    PB_INT n = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(inUdpChannelReceiveBytes(ch.get(), &sender, area.data(), static_cast<PB_INT>(area.size()), &n));
        const std::string want = payload(i).substr(0, area.size());
        EXPECT_EQ(std::string(area.data(), static_cast<size_t>(n)), want);
        EXPECT_EQ(textOf(sender.get()), i % 3 ? "192.0.2.2:6900" : "192.0.2.3:6901");
    }
    EXPECT_FALSE(inUdpChannelReceiveBytes(ch.get(), &sender, area.data(), static_cast<PB_INT>(area.size()), &n));
    // Drained: a registration waits for the next datagram and is alerted by it.
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    inUdpChannelReceiveAddAlertable(ch.get(), alertable.get());
    EXPECT_TRUE(pbBarrierBlocked(barrier.get()));
    ASSERT_TRUE(sendTo(a, std::string(3000, 'z'), la.get()));
    EXPECT_TRUE(pbBarrierPassTimed(barrier.get(), 5000));
    inUdpChannelReceiveDelAlertable(ch.get(), alertable.get());
    // A large area reads directly: the whole datagram.
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(inUdpPacketPayloadLength(got.get()), 3000);
    close(a);
    close(b);
}

TEST_F(UdpChannel, IcmpPortUnreachableLeavesTheChannelWorking)
{
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        pb::Ref<IN_STACK> stack = makeStack(v6 ? "2001:db8::1" : "192.0.2.1");
        const std::string remote = v6 ? "2001:db8::2" : "192.0.2.2";
        pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
        ASSERT_TRUE(ch);
        const std::string group = v6 ? "Icmp6" : "Icmp";
        const std::string counter = v6 ? "Icmp6InDestUnreachs" : "InDestUnreachs";
        long long before = -1;
        if (v6) {
            std::ifstream in("/proc/net/snmp6");
            std::string k;
            long long val;
            while (in >> k >> val)
                if (k == counter)
                    before = val;
        } else {
            before = snmpCounter(group, counter);
        }
        // A peer that is gone: its host answers with port unreachable.
        inUdpChannelSendBytes(ch.get(), udpAddr(remote, 6999).get(), "anyone?", 7);
        if (!v6) {
            ASSERT_TRUE(counterReaches(group, counter, before + 1));
        } else {
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            long long now = before;
            while (now <= before && Clock::now() < deadline) {
                std::ifstream in("/proc/net/snmp6");
                std::string k;
                long long val;
                while (in >> k >> val)
                    if (k == counter)
                        now = val;
                pollfd none{};
                poll(&none, 0, 5);
            }
            ASSERT_GT(now, before);
        }
        EXPECT_FALSE(inUdpChannelError(ch.get()));
        pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
        const int pfd = peerSocket(remote, 6998);
        ASSERT_GE(pfd, 0);
        for (const char *payload : {"after one", "after two"}) {
            ASSERT_TRUE(sendTo(pfd, payload, la.get()));
            pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
            ASSERT_TRUE(got);
            EXPECT_EQ(payloadOf(got.get()), payload);
        }
        EXPECT_FALSE(inUdpChannelError(ch.get()));
        close(pfd);
    }
}

// The UDP checksum over the IPv4 pseudo header is optional: 0 means none.
TEST_F(UdpChannel, SenderWithPortZeroIsDroppedAndTheNextDatagramDelivered)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
    const int raw = rig::socketIn("peer", AF_INET, SOCK_RAW, IPPROTO_UDP);
    ASSERT_GE(raw, 0);
    struct {
        udphdr h;
        char data[4];
    } datagram{};
    datagram.h.source = 0;
    datagram.h.dest = htons(static_cast<uint16_t>(inUdpAddressPort(la.get())));
    datagram.h.len = htons(sizeof datagram);
    memcpy(datagram.data, "zero", 4);
    sockaddr_storage sa{};
    const socklen_t len = sockaddrOf("192.0.2.1", 0, &sa);
    ASSERT_EQ(sendto(raw, &datagram, sizeof datagram, 0, reinterpret_cast<sockaddr *>(&sa), len),
              static_cast<ssize_t>(sizeof datagram));
    const int pfd = peerSocket("192.0.2.2", 6400);
    ASSERT_GE(pfd, 0);
    ASSERT_TRUE(sendTo(pfd, "named", la.get()));
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(payloadOf(got.get()), "named");
    EXPECT_EQ(senderOf(got.get()), "192.0.2.2:6400");
    EXPECT_TRUE(trMemoryStreamHasTextCstr(streamOf(ch.get(), "IN___UDP_CHANNEL_UNIX"),
                                          "in___UdpAddressTryConvertFromSockaddr(): false", -1));
    close(pfd);
    close(raw);
}

TEST_F(UdpChannel, NoReceiveChannelSendsButNeverAlertsOrDelivers)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_CHANNEL> quiet = channel(stack.get(), IN_UDP_PORT_INVALID, IN_UDP_FLAG_NO_RECEIVE);
    pb::Ref<IN_UDP_CHANNEL> normal = channel(stack.get());
    ASSERT_TRUE(quiet);
    ASSERT_TRUE(normal);
    EXPECT_EQ(inUdpChannelFlags(quiet.get()), IN_UDP_FLAG_NO_RECEIVE);
    EXPECT_EQ(property(streamOf(quiet.get()), "inUdpFlags"), "IN_UDP_FLAG_NO_RECEIVE");
    auto rcvbuf = [](IN_UDP_CHANNEL *ch) {
        pb::Ref<IN_UDP_CHANNEL_PEER> peer(inUdpChannelPeer(ch));
        const int fd = static_cast<int>(in___UdpChannelUnixPeerDescriptor(peer.get()));
        int value = -1;
        socklen_t len = sizeof value;
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &len);
        return value;
    };
    // The kernel raises 0 to its minimum; the default is far above it.
    EXPECT_LE(rcvbuf(quiet.get()), 4608);
    EXPECT_GT(rcvbuf(normal.get()), 4608);

    const int pfd = peerSocket("192.0.2.2", 6500);
    ASSERT_GE(pfd, 0);
    inUdpChannelSendBytes(quiet.get(), udpAddr("192.0.2.2", 6500).get(), "out", 3);
    EXPECT_EQ(recvWithin(pfd), "out");
    pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(quiet.get()));
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    inUdpChannelReceiveAddAlertable(quiet.get(), alertable.get());
    ASSERT_TRUE(sendTo(pfd, "in", la.get()));
    EXPECT_FALSE(pbBarrierPassTimed(barrier.get(), 300));
    inUdpChannelReceiveDelAlertable(quiet.get(), alertable.get());
    EXPECT_FALSE(pb::Ref<IN_UDP_PACKET>(inUdpChannelReceive(quiet.get(), -1)));
    close(pfd);
}

TEST_F(UdpChannel, ReceiveAreaGrowsOnlyAndACapacityOfZeroIsPassedThrough)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
    ASSERT_TRUE(ch);
    pb::Ref<IN_UDP_ADDRESS> la(inUdpChannelLocalAddress(ch.get()));
    const int pfd = peerSocket("192.0.2.2", 6600);
    ASSERT_GE(pfd, 0);
    // Fresh channel, maximum 0: the datagram is taken, cut to nothing.
    ASSERT_TRUE(sendTo(pfd, "cut away", la.get()));
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get(), 5000, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(inUdpPacketPayloadLength(got.get()), 0);
    ASSERT_TRUE(sendTo(pfd, std::string(1000, 'a'), la.get()));
    got = receiveWithin(ch.get(), 5000, 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(inUdpPacketPayloadLength(got.get()), 100);
    // After a call with the full maximum, a smaller maximum still delivers the whole datagram.
    ASSERT_TRUE(sendTo(pfd, "x", la.get()));
    ASSERT_TRUE(receiveWithin(ch.get(), 5000, -1));
    ASSERT_TRUE(sendTo(pfd, std::string(1000, 'b'), la.get()));
    got = receiveWithin(ch.get(), 5000, 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(inUdpPacketPayloadLength(got.get()), 1000);
    close(pfd);
}

TEST_F(UdpChannel, PortRanges)
{
    struct Case {
        PB_INT first, count;
        int channels;       // made one after another, all kept
        int bound;          // how many succeed
        PB_INT low, high;   // where the bound ones lie
        const char *failure; // text of the first failure, if any
    };
    const Case cases[] = {
        {40000, 1, 2, 1, 40000, 40000, "[in___UdpChannelUnixClosureTryCreateSocket()] bind(): -1, portRange: 40000-40000"},
        {65000, 2000, 40, 40, 65000, 65535, nullptr},
        {64000, 3, 4, 3, 64000, 64002, "bind(): -1, portRange: 64000-64002"},
        {41000, 0, 1, 0, 0, 0, "bind(): -1, portRange: 41000-40999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.count));
        pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", c.first, c.count);
        std::vector<pb::Ref<IN_UDP_CHANNEL>> made;
        int bound = 0;
        for (int i = 0; i < c.channels; ++i) {
            pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get());
            if (!ch) {
                ASSERT_NE(c.failure, nullptr);
                EXPECT_TRUE(newestHas("IN___UDP_CHANNEL_UNIX", c.failure));
                EXPECT_TRUE(newestHas("IN_UDP_CHANNEL", "[in___UdpChannelTryCreate()] in___UdpChannelUnixTryCreate(): null"));
                continue;
            }
            ++bound;
            const PB_INT port = localPort(ch.get());
            EXPECT_GE(port, c.low);
            EXPECT_LE(port, c.high);
            made.push_back(ch);
        }
        EXPECT_EQ(bound, c.bound);
        // A given local port is used as it is, range or not.
        pb::Ref<IN_UDP_CHANNEL> fixed = channel(stack.get(), 39000);
        ASSERT_TRUE(fixed);
        EXPECT_EQ(localPort(fixed.get()), 39000);
    }
}

TEST_F(UdpChannel, RtpRtcpPairsTakeConsecutivePortsWithRtpOnTheEvenOne)
{
    {
        pb::Ref<IN_STACK> stack = makeStack();
        std::vector<pb::Ref<IN_UDP_CHANNEL>> keep;
        for (int i = 0; i < 8; ++i) {
            pb::Ref<IN_UDP_CHANNEL> rtp, rtcp;
            ASSERT_TRUE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, nullptr, nullptr, 0, nullptr));
            const PB_INT p = localPort(rtp.get());
            EXPECT_EQ(p % 2, 0);
            EXPECT_EQ(localPort(rtcp.get()), p + 1);
            keep.push_back(rtp);
            keep.push_back(rtcp);
        }
    }
    {
        // Whichever of the two ports the candidate lands on, the pair is 40000/40001.
        pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", 40000, 2);
        for (int i = 0; i < 6; ++i) {
            pb::Ref<IN_UDP_CHANNEL> rtp, rtcp;
            ASSERT_TRUE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, nullptr, nullptr,
                                                     IN_UDP_FLAG_NO_RECEIVE, nullptr));
            EXPECT_EQ(localPort(rtp.get()), 40000);
            EXPECT_EQ(localPort(rtcp.get()), 40001);
            EXPECT_EQ(inUdpChannelFlags(rtp.get()), IN_UDP_FLAG_NO_RECEIVE);
            EXPECT_EQ(inUdpChannelFlags(rtcp.get()), IN_UDP_FLAG_NO_RECEIVE);
        }
    }
    {
        // 40001 pairs only with 40000 and 40002 only with 40003, both outside: both are held and
        // the third candidate finds no port. A range of one port cannot hold a pair either.
        for (const PB_INT count : {2, 1}) {
            pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", 40001, count);
            pb::Ref<IN_UDP_CHANNEL> rtp(channel(stack.get())), rtcp(channel(stack.get()));
            ASSERT_FALSE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, nullptr, nullptr, 0, nullptr));
            EXPECT_FALSE(rtp);
            EXPECT_FALSE(rtcp);
            EXPECT_TRUE(newestHas("in___UdpChannelUnixTryCreateRtpRtcp()",
                                  "[in___UdpChannelUnixTryCreateRtpRtcp()] in___UdpChannelUnixTryCreate(): null"));
            EXPECT_TRUE(newestHas("inUdpChannelTryCreateRtpRtcp()",
                                  "[inUdpChannelTryCreateRtpRtcp()] in___UdpChannelUnixTryCreateRtpRtcp(): false"));
            // The held sockets were closed: the range is free again.
            pb::Ref<IN_UDP_CHANNEL> again = channel(stack.get());
            EXPECT_TRUE(again);
        }
    }
}

TEST_F(UdpChannel, StackDownMakesEveryCreationFail)
{
    pb::Ref<IN_OPTIONS> options(inOptionsCreate());
    inOptionsSetAddress(&options, addr("198.51.100.77").get()); // on no interface
    pb::Ref<IN_STACK> stack(inStackCreate(options.get(), nullptr));
    EXPECT_FALSE(channel(stack.get()));
    EXPECT_TRUE(newestHas("IN___UDP_CHANNEL_UNIX", "[in___UdpChannelUnixTryCreate()] inStackConfiguration(), up: false"));
    pb::Ref<IN_UDP_CHANNEL> rtp, rtcp;
    EXPECT_FALSE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(newestHas("in___UdpChannelUnixTryCreateRtpRtcp()",
                          "[in___UdpChannelUnixTryCreateRtpRtcp()] inStackConfiguration(), up: false"));
}

TEST_F(UdpChannel, DscpMarksIPv4AndIPv6DatagramsOnTheWire)
{
    pb::Ref<IN_QOS_OPTIONS> qo(inQosOptionsCreate());
    inQosOptionsSetLayer3Tos(&qo, 46 << 2); // EF
    pb::Ref<IN_QOS_STACK> qos(inQosStackCreate(qo.get(), nullptr));
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        pb::Ref<IN_STACK> stack = makeStack(v6 ? "2001:db8::1" : "192.0.2.1");
        pb::Ref<IN_UDP_CHANNEL> ch = channel(stack.get(), IN_UDP_PORT_INVALID, 0, qos.get());
        ASSERT_TRUE(ch);
        EXPECT_TRUE(inUdpChannelHasQosStack(ch.get()));
        rig::Capture capture("peer", "udp0p", "udp dst port 6700", {v6 ? "ipv6.tclass.dscp" : "ip.dsfield.dscp"});
        ASSERT_TRUE(capture.started());
        const std::string remote = v6 ? "2001:db8::2" : "192.0.2.2";
        for (int i = 0; i < 3; ++i)
            inUdpChannelSendBytes(ch.get(), udpAddr(remote, 6700).get(), "ef", 2);
        const auto lines = capture.stop(3);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto &l : lines)
            EXPECT_EQ(l, "46");
    }
}

} // namespace

// Channels created with a map stack that follows a static map stack: the wrapped peers report the
// mapped (public) local address while the configuration keeps the real one, and a failed mapping
// fails the channel; a failed TCP channel moves no bytes, though its socket is still connected.
#include <gtest/gtest.h>

#include <poll.h>

#include "in/map/in_map_stack.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_channel_listener.h"
#include "in/udp/in_udp_channel.h"
#include "in_tcp/in_tcp_test_support.hpp"
#include "pb/pb_store.h"

namespace {

using namespace tcptest;

pb::Ref<IN_UDP_ADDRESS> udpAddr(const std::string &a, PB_INT port)
{
    return pb::Ref<IN_UDP_ADDRESS>(inUdpAddressCreate(addr(a).get(), port));
}

bool same(const void *a, const void *b) { return a && b && pbObjCompare(a, b) == 0; }

class MapStaticChannels : public Net {
protected:
    // A map stack whose backend is a static map stack with these options (JSON store form).
    pb::Ref<IN_MAP_STACK> mapStack(const char *json)
    {
        PB_STRING *err = nullptr;
        pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonCstr(json, -1, &err));
        pbObjRelease(err);
        EXPECT_TRUE(store) << json;
        pb::Ref<IN_MAP_STATIC_OPTIONS> staticOptions(inMapStaticOptionsRestore(store.get()));
        staticStack_.reset(inMapStaticStackCreate(staticOptions.get(), nullptr));
        pb::Ref<IN_MAP_OPTIONS> options(inMapOptionsCreate());
        inMapOptionsSetBackendStack(&options, inMapStaticStackObj(staticStack_.get()));
        pb::Ref<IN_MAP_STACK> stack(inMapStackCreate(options.get(), nullptr));
        EXPECT_TRUE(inMapStackHasPeer(stack.get()));
        return stack;
    }

    pb::Ref<IN_MAP_STATIC_STACK> staticStack_;
};

template <class Add, class Del, class State>
bool waitState(Add add, Del del, State state, int ms = 8000)
{
    return waitUntil(add, del, state, ms);
}

bool waitMapped(IN_TCP_CHANNEL *ch)
{
    return waitState([&](PB_SIGNALABLE *s) { inTcpChannelMappedAddSignalable(ch, s); inTcpChannelEndAddSignalable(ch, s); },
                     [&](PB_SIGNALABLE *s) { inTcpChannelMappedDelSignalable(ch, s); inTcpChannelEndDelSignalable(ch, s); },
                     [&] { return inTcpChannelMapped(ch) || inTcpChannelEnd(ch); }) &&
           inTcpChannelMapped(ch);
}

bool waitMapped(IN_TCP_CHANNEL_LISTENER *l)
{
    return waitState(
               [&](PB_SIGNALABLE *s) { inTcpChannelListenerMappedAddSignalable(l, s); inTcpChannelListenerErrorAddSignalable(l, s); },
               [&](PB_SIGNALABLE *s) { inTcpChannelListenerMappedDelSignalable(l, s); inTcpChannelListenerErrorDelSignalable(l, s); },
               [&] { return inTcpChannelListenerMapped(l) || inTcpChannelListenerError(l); }) &&
           inTcpChannelListenerMapped(l);
}

bool waitMapped(IN_UDP_CHANNEL *u)
{
    return waitState([&](PB_SIGNALABLE *s) { inUdpChannelMappedAddSignalable(u, s); inUdpChannelErrorAddSignalable(u, s); },
                     [&](PB_SIGNALABLE *s) { inUdpChannelMappedDelSignalable(u, s); inUdpChannelErrorDelSignalable(u, s); },
                     [&] { return inUdpChannelMapped(u) || inUdpChannelError(u); }) &&
           inUdpChannelMapped(u);
}

// Whether an alertable registered now is alerted within ms (registering while ready alerts at once).
template <class Add, class Del>
bool alertedWithin(Add add, Del del, int ms)
{
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    add(alertable.get());
    const bool alerted = pbBarrierPassTimed(barrier.get(), ms) != 0;
    del(alertable.get());
    return alerted;
}

TEST_F(MapStaticChannels, EachKindReportsTheMappedLocalAddressAndKeepsItsOwn)
{
    const char *const options = R"({"host":"%s",
        "tcpPortMappings":[{"portRange":{"firstPort":"5060","count":"10"},"offset":"100"}],
        "udpPortMappings":[{"portRange":{"firstPort":"40000","count":"100"},"offset":"-30000"}]})";
    const struct {
        const char *local, *remote, *host;
    } cases[] = {
        {"192.0.2.1", "192.0.2.2", "203.0.113.5"},
        {"2001:db8::1", "2001:db8::2", "2001:db8:ffff::5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.local);
        const bool v6 = std::string(c.local).find(':') != std::string::npos;
        char json[512];
        snprintf(json, sizeof json, options, c.host);
        pb::Ref<IN_MAP_STACK> map(mapStack(json));
        pb::Ref<IN_STACK> stack(makeStack(c.local));

        // Listener on 5060 -> 5160.
        pb::Ref<IN_TCP_CHANNEL_LISTENER> listener(inTcpChannelListenerTryCreate(stack.get(), nullptr, map.get(), nullptr, 5060, 0, nullptr));
        ASSERT_TRUE(listener);
        ASSERT_TRUE(waitMapped(listener.get()));
        EXPECT_FALSE(inTcpChannelListenerError(listener.get()));
        pb::Ref<IN_TCP_ADDRESS> listenerMapped(inTcpChannelListenerMappedLocalAddress(listener.get()));
        pb::Ref<IN_TCP_ADDRESS> listenerLocal(inTcpChannelListenerLocalAddress(listener.get()));
        EXPECT_TRUE(same(listenerMapped.get(), tcpAddr(c.host, 5160).get())) << textOf(listenerMapped.get());
        EXPECT_TRUE(same(listenerLocal.get(), tcpAddr(c.local, 5060).get())) << textOf(listenerLocal.get());

        // Channel from local port 5061 -> 5161; data moves both ways once mapped.
        const int lfd = peerListen(c.remote, 7000, v6);
        ASSERT_GE(lfd, 0);
        pb::Ref<IN_TCP_CHANNEL> ch(inTcpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, 5061,
                                                         tcpAddr(c.remote, 7000).get(), 0, nullptr));
        ASSERT_TRUE(ch);
        ASSERT_TRUE(waitMapped(ch.get()));
        EXPECT_FALSE(inTcpChannelError(ch.get()));
        pb::Ref<IN_TCP_ADDRESS> chMapped(inTcpChannelMappedLocalAddress(ch.get()));
        pb::Ref<IN_TCP_ADDRESS> chLocal(inTcpChannelLocalAddress(ch.get()));
        EXPECT_TRUE(same(chMapped.get(), tcpAddr(c.host, 5161).get())) << textOf(chMapped.get());
        EXPECT_TRUE(same(chLocal.get(), tcpAddr(c.local, 5061).get())) << textOf(chLocal.get());
        const int afd = acceptWithin(lfd);
        ASSERT_GE(afd, 0);
        ASSERT_TRUE(waitActive(ch.get()));
        EXPECT_EQ(inTcpChannelSendBytes(ch.get(), "ping", 4), 4);
        char buf[16] = {};
        EXPECT_EQ(recv(afd, buf, sizeof buf, 0), 4);
        EXPECT_EQ(std::string(buf, 4), "ping");
        EXPECT_EQ(send(afd, "pong", 4, 0), 4);
        EXPECT_EQ(receiveAll(ch.get(), 4), "pong");
        close(afd);
        close(lfd);

        // UDP channel on 40010 -> 10010.
        pb::Ref<IN_UDP_CHANNEL> udp(inUdpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, 40010, 0, nullptr));
        ASSERT_TRUE(udp);
        ASSERT_TRUE(waitMapped(udp.get()));
        EXPECT_FALSE(inUdpChannelError(udp.get()));
        pb::Ref<IN_UDP_ADDRESS> udpMapped(inUdpChannelMappedLocalAddress(udp.get()));
        pb::Ref<IN_UDP_ADDRESS> udpLocal(inUdpChannelLocalAddress(udp.get()));
        EXPECT_TRUE(same(udpMapped.get(), udpAddr(c.host, 10010).get())) << textOf(udpMapped.get());
        EXPECT_TRUE(same(udpLocal.get(), udpAddr(c.local, 40010).get())) << textOf(udpLocal.get());
    }
}

TEST_F(MapStaticChannels, FailedMappingFailsEachKindAndStopsTheTcpChannel)
{
    const struct {
        const char *why, *options;
    } cases[] = {
        {"no host", R"({})"},
        {"host of the other IP version", R"({"host":"2001:db8:ffff::5"})"},
        {"no port range holds the local port",
         R"({"host":"203.0.113.5","tcpPortMappings":[{"portRange":{"firstPort":"6000","count":"1"},"offset":"1"}],
             "udpPortMappings":[{"portRange":{"firstPort":"6000","count":"1"},"offset":"1"}]})"},
    };
    PB_INT base = 5100; // fresh ports for each case: no connection of an earlier one is in the way
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        base += 10;
        pb::Ref<IN_MAP_STACK> map(mapStack(c.options));
        pb::Ref<IN_STACK> stack(makeStack("192.0.2.1"));

        const int lfd = peerListen("192.0.2.2", static_cast<int>(base));
        ASSERT_GE(lfd, 0);
        pb::Ref<IN_TCP_CHANNEL> ch(inTcpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, base + 1,
                                                         tcpAddr("192.0.2.2", base).get(), 0, nullptr));
        ASSERT_TRUE(ch);
        const int afd = acceptWithin(lfd);
        ASSERT_GE(afd, 0);
        ASSERT_TRUE(waitEnd(ch.get()));
        EXPECT_TRUE(inTcpChannelError(ch.get()));
        EXPECT_FALSE(inTcpChannelMapped(ch.get()));
        EXPECT_FALSE(pb::Ref<IN_TCP_ADDRESS>(inTcpChannelMappedLocalAddress(ch.get())));

        // The socket below is still connected and writable, and the peer's bytes have arrived in it.
        pb::Ref<IN_TCP_ADDRESS> local(inTcpChannelLocalAddress(ch.get()));
        const int fd = findSocket(local.get(), tcpAddr("192.0.2.2", base).get());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(afd, "late", 4, 0), 4);
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);

        char buf[16];
        EXPECT_EQ(inTcpChannelReceiveBytes(ch.get(), buf, sizeof buf), 0);
        EXPECT_EQ(inTcpChannelSendBytes(ch.get(), "data", 4), 0);
        EXPECT_FALSE(alertedWithin([&](PB_ALERTABLE *a) { inTcpChannelReceiveAddAlertable(ch.get(), a); },
                                   [&](PB_ALERTABLE *a) { inTcpChannelReceiveDelAlertable(ch.get(), a); }, 200));
        EXPECT_FALSE(alertedWithin([&](PB_ALERTABLE *a) { inTcpChannelSendAddAlertable(ch.get(), a); },
                                   [&](PB_ALERTABLE *a) { inTcpChannelSendDelAlertable(ch.get(), a); }, 200));
        // Nothing reached the peer; its bytes are still unread in the socket.
        EXPECT_EQ(recv(afd, buf, sizeof buf, MSG_DONTWAIT), -1);
        EXPECT_EQ(recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT), 4);
        close(afd);
        close(lfd);

        // Listener and UDP channel: error only (neither has an end).
        pb::Ref<IN_TCP_CHANNEL_LISTENER> listener(inTcpChannelListenerTryCreate(stack.get(), nullptr, map.get(), nullptr, base + 2, 0, nullptr));
        ASSERT_TRUE(listener);
        EXPECT_FALSE(waitMapped(listener.get()));
        EXPECT_TRUE(inTcpChannelListenerError(listener.get()));
        pb::Ref<IN_UDP_CHANNEL> udp(inUdpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, base + 3, 0, nullptr));
        ASSERT_TRUE(udp);
        EXPECT_FALSE(waitMapped(udp.get()));
        EXPECT_TRUE(inUdpChannelError(udp.get()));
    }
}

} // namespace

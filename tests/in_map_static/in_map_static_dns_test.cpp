// Static maps whose host is a domain name, resolved through the stack against the DNS rig's dnsmasq:
// the first address of the local address's version is the mapped one; a name that does not resolve,
// or resolves only to the other version, fails with its own result.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_map_result.h"
#include "in/map_static/in_map_static_map_tcp.h"
#include "in/map_static/in_map_static_map_udp.h"
#include "in/map_static/in_map_static_stack.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string take(PB_STRING *s)
{
    if (!s)
        return "(null)";
    char *c = pbStringConvertToCstr(s, nullptr);
    std::string r(c);
    pbMemFree(c);
    pbObjRelease(s);
    return r;
}

template <class T>
std::string text(T *object)
{
    return object ? take(pbObjToString(object)) : "(null)";
}

pb::Ref<IN_MAP_STATIC_STACK> staticStack(const std::string &json)
{
    PB_STRING *err = nullptr;
    pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonCstr(json.c_str(), -1, &err));
    pbObjRelease(err);
    EXPECT_TRUE(store) << json;
    pb::Ref<IN_MAP_STATIC_OPTIONS> options(inMapStaticOptionsRestore(store.get()));
    return pb::Ref<IN_MAP_STATIC_STACK>(inMapStaticStackCreate(options.get(), nullptr));
}

// Waits (bounded) for end, registering on the map's end signal between looks.
bool waitEnd(const std::function<PB_BOOL()> &ended, const std::function<void(PB_SIGNALABLE *)> &add,
             const std::function<void(PB_SIGNALABLE *)> &del, int ms = 8000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!ended()) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        add(signalable.get());
        if (!ended())
            pbBarrierPassTimed(barrier.get(), pbIntMin(left, 200));
        del(signalable.get());
    }
    return true;
}

struct Outcome {
    bool endedAtCreation = false;
    bool ended = false;
    PB_INT result = -1;
    std::string mapped;
};

Outcome mapTcp(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, const char *local, PB_INT port)
{
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromCstr(local, -1));
    pb::Ref<IN_TCP_ADDRESS> address(inTcpAddressCreate(a.get(), port));
    pb::Ref<IN_MAP_STATIC_MAP_TCP> map(inMapStaticMapTcpCreate(stack, inStack, address.get(), nullptr));
    Outcome o;
    o.endedAtCreation = inMapStaticMapTcpEnd(map.get());
    o.ended = waitEnd([&] { return inMapStaticMapTcpEnd(map.get()); },
                      [&](PB_SIGNALABLE *s) { inMapStaticMapTcpEndAddSignalable(map.get(), s); },
                      [&](PB_SIGNALABLE *s) { inMapStaticMapTcpEndDelSignalable(map.get(), s); });
    o.result = inMapStaticMapTcpResult(map.get());
    o.mapped = text(pb::Ref<IN_TCP_ADDRESS>(inMapStaticMapTcpMappedLocalAddress(map.get())).get());
    return o;
}

Outcome mapUdp(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, const char *local, PB_INT port)
{
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromCstr(local, -1));
    pb::Ref<IN_UDP_ADDRESS> address(inUdpAddressCreate(a.get(), port));
    pb::Ref<IN_MAP_STATIC_MAP_UDP> map(inMapStaticMapUdpCreate(stack, inStack, address.get(), nullptr));
    Outcome o;
    o.endedAtCreation = inMapStaticMapUdpEnd(map.get());
    o.ended = waitEnd([&] { return inMapStaticMapUdpEnd(map.get()); },
                      [&](PB_SIGNALABLE *s) { inMapStaticMapUdpEndAddSignalable(map.get(), s); },
                      [&](PB_SIGNALABLE *s) { inMapStaticMapUdpEndDelSignalable(map.get(), s); });
    o.result = inMapStaticMapUdpResult(map.get());
    o.mapped = text(pb::Ref<IN_UDP_ADDRESS>(inMapStaticMapUdpMappedLocalAddress(map.get())).get());
    return o;
}

class MapStaticDns : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        inStack_.reset(inStackCreate(options.get(), nullptr));
    }
    void TearDown() override { inStack_.reset(); }
    std::unique_ptr<rig::DnsRig> rig_;
    pb::Ref<IN_STACK> inStack_;
};

TEST_F(MapStaticDns, HostNamesResolveToTheMappedAddressOrFailAsDns)
{
    const struct {
        const char *host;
        bool tcp;
        const char *local;
        PB_INT port;
        PB_INT result;
        const char *mapped;
    } cases[] = {
        {"both.zone.test", true, "198.51.100.7", 5061, IN_MAP_STATIC_MAP_RESULT_MAPPED, "192.0.2.10:5161"},
        {"both.zone.test", false, "2001:db8:1::7", 40001, IN_MAP_STATIC_MAP_RESULT_MAPPED, "[2001:DB8::10]:10001"},
        {"alias.zone.test", true, "198.51.100.7", 5062, IN_MAP_STATIC_MAP_RESULT_MAPPED, "192.0.2.10:5162"},
        {"xn--bcher-kva.zone.test", false, "198.51.100.7", 40002, IN_MAP_STATIC_MAP_RESULT_MAPPED, "192.0.2.40:10002"},
        // A name of the other version only, and a port no mapping holds after a good answer.
        {"v6only.zone.test", true, "198.51.100.7", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION, nullptr},
        {"v6only.zone.test", true, "2001:db8:1::7", 5063, IN_MAP_STATIC_MAP_RESULT_MAPPED, "[2001:DB8::20]:5163"},
        {"both.zone.test", true, "198.51.100.7", 6000, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT, nullptr},
        // Names that do not resolve: no such name, and a server failure behind dnsmasq.
        {"missing.zone.test", true, "198.51.100.7", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_DNS, nullptr},
        {"missing.zone.test", false, "2001:db8:1::7", 40001, IN_MAP_STATIC_MAP_RESULT_ERROR_DNS, nullptr},
        {"servfail.fault.test", true, "198.51.100.7", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_DNS, nullptr},
    };
    for (const auto &c : cases) {
        const std::string label = std::string(c.host) + (c.tcp ? " tcp " : " udp ") + c.local + " " + std::to_string(c.port);
        SCOPED_TRACE(label);
        pb::Ref<IN_MAP_STATIC_STACK> stack = staticStack(std::string(R"({"host":")") + c.host + R"(",
            "tcpPortMappings":[{"portRange":{"firstPort":"5060","count":"10"},"offset":"100"}],
            "udpPortMappings":[{"portRange":{"firstPort":"40000","count":"100"},"offset":"-30000"}]})");
        const Outcome o = c.tcp ? mapTcp(stack.get(), inStack_.get(), c.local, c.port) : mapUdp(stack.get(), inStack_.get(), c.local, c.port);
        ASSERT_TRUE(o.ended);
        EXPECT_EQ(o.result, c.result) << take(inMapStaticMapResultToString(o.result));
        EXPECT_EQ(o.mapped, c.mapped ? c.mapped : "(null)");
    }
    // The names went to the rig's server, in their ASCII form.
    const std::string log = rig_->queryLog();
    for (const char *asked : {"query[A] both.zone.test", "query[AAAA] v6only.zone.test", "xn--bcher-kva.zone.test", "missing.zone.test"})
        EXPECT_NE(log.find(asked), std::string::npos) << asked << "\n" << log;
}

TEST_F(MapStaticDns, ASlowAnswerEndsTheMapLaterAndASecondMapTakesTheCachedAnswer)
{
    // The fault server answers this name after 700 ms: the map is still open when created.
    pb::Ref<IN_MAP_STATIC_STACK> stack = staticStack(R"({"host":"delay700-m.fault.test"})");
    const Outcome slow = mapTcp(stack.get(), inStack_.get(), "198.51.100.7", 5061);
    EXPECT_FALSE(slow.endedAtCreation);
    ASSERT_TRUE(slow.ended);
    EXPECT_EQ(slow.result, IN_MAP_STATIC_MAP_RESULT_MAPPED);
    EXPECT_EQ(slow.mapped, "203.0.113.1:5061");
    // With dnsmasq gone, a second map of the same name still gets the stack's cached answer.
    rig_->stopDnsmasq();
    const Outcome cached = mapUdp(stack.get(), inStack_.get(), "198.51.100.7", 7000);
    ASSERT_TRUE(cached.ended);
    EXPECT_EQ(cached.result, IN_MAP_STATIC_MAP_RESULT_MAPPED);
    EXPECT_EQ(cached.mapped, "203.0.113.1:7000");
}

} // namespace

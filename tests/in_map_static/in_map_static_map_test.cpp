// Static maps over literal hosts: what each computes from the stack's options, once.
#include <gtest/gtest.h>

#include <string>

#include "cs/cs_configuration.h"
#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_map_tcp.h"
#include "in/map_static/in_map_static_map_udp.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/map_static/in_map_static_tcp_port_mapping.h"
#include "in/map_static/in_map_static_udp_port_mapping.h"
#include "in/tcp/in_tcp_port_range.h"
#include "in/udp/in_udp_port_range.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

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

pb::Ref<PB_STORE> store(const char *json)
{
    PB_STRING *err = nullptr;
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(json, -1, &err));
    EXPECT_TRUE(s) << json;
    pbObjRelease(err);
    return s;
}

pb::Ref<IN_MAP_STATIC_STACK> staticStack(const char *json)
{
    pb::Ref<IN_MAP_STATIC_OPTIONS> options(inMapStaticOptionsRestore(store(json).get()));
    return pb::Ref<IN_MAP_STATIC_STACK>(inMapStaticStackCreate(options.get(), nullptr));
}

pb::Ref<IN_STACK> loopbackStack()
{
    pb::Ref<IN_OPTIONS> options(inOptionsRestore(store(R"({"flags":"IN_FLAG_LOOPBACK_ONLY"})").get()));
    return pb::Ref<IN_STACK>(inStackCreate(options.get(), nullptr));
}

template <class Address>
Address *address(Address *(*create)(IN_ADDRESS *, PB_INT), const char *ip, PB_INT port)
{
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromCstr(ip, -1));
    EXPECT_TRUE(a) << ip;
    return create(a.get(), port);
}

const char *const kMappings = R"({"host":"203.0.113.5",
    "tcpPortMappings":[{"portRange":{"firstPort":"5060","count":"10"},"offset":"100"},
                       {"portRange":{"firstPort":"5060","count":"20"},"offset":"7"},
                       {"portRange":{"firstPort":"1","count":"1"},"offset":"-1"}],
    "udpPortMappings":[{"portRange":{"firstPort":"40000","count":"100"},"offset":"-30000"}]})";

TEST(InMapStaticMap, LiteralHostsEndAtCreation)
{
    const struct {
        const char *options;
        bool tcp;
        const char *local;
        PB_INT port;
        PB_INT result;
        const char *mapped; // null: none
    } cases[] = {
        {R"({})", true, "192.0.2.10", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_HOST, nullptr},
        {R"({})", false, "192.0.2.10", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_HOST, nullptr},
        {R"({"host":"203.0.113.5"})", true, "192.0.2.10", 5061, IN_MAP_STATIC_MAP_RESULT_MAPPED, "203.0.113.5:5061"},
        {R"({"host":"203.0.113.5"})", true, "2001:db8::10", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION, nullptr},
        {R"({"host":"2001:db8::5"})", false, "2001:db8::10", 9, IN_MAP_STATIC_MAP_RESULT_MAPPED, "[2001:DB8::5]:9"},
        // The first mapping whose range holds the port, not the best one.
        {kMappings, true, "192.0.2.10", 5061, IN_MAP_STATIC_MAP_RESULT_MAPPED, "203.0.113.5:5161"},
        {kMappings, true, "192.0.2.10", 5075, IN_MAP_STATIC_MAP_RESULT_MAPPED, "203.0.113.5:5082"},
        {kMappings, true, "192.0.2.10", 1, IN_MAP_STATIC_MAP_RESULT_MAPPED, "203.0.113.5:65535"},
        {kMappings, true, "192.0.2.10", 6000, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT, nullptr},
        // The TCP list plays no part for UDP.
        {kMappings, false, "192.0.2.10", 5061, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT, nullptr},
        {kMappings, false, "192.0.2.10", 40099, IN_MAP_STATIC_MAP_RESULT_MAPPED, "203.0.113.5:10099"},
        {kMappings, false, "192.0.2.10", 40100, IN_MAP_STATIC_MAP_RESULT_ERROR_PORT, nullptr},
    };
    pb::Ref<IN_STACK> inStack = loopbackStack();
    for (const auto &c : cases) {
        pb::Ref<IN_MAP_STATIC_STACK> stack = staticStack(c.options);
        const std::string label = std::string(c.options) + " " + c.local + " " + std::to_string(c.port);
        if (c.tcp) {
            pb::Ref<IN_TCP_ADDRESS> local(address(inTcpAddressCreate, c.local, c.port));
            pb::Ref<IN_MAP_STATIC_MAP_TCP> map(inMapStaticMapTcpCreate(stack.get(), inStack.get(), local.get(), nullptr));
            ASSERT_TRUE(inMapStaticMapTcpEnd(map.get())) << label;
            EXPECT_EQ(inMapStaticMapTcpResult(map.get()), c.result) << label;
            pb::Ref<IN_TCP_ADDRESS> mapped(inMapStaticMapTcpMappedLocalAddress(map.get()));
            EXPECT_EQ(text(mapped.get()), c.mapped ? c.mapped : "(null)") << label;
            EXPECT_EQ(inMapStaticMapTcpHasMappedLocalAddress(map.get()), c.mapped != nullptr) << label;
            EXPECT_EQ(text(pb::Ref<IN_TCP_ADDRESS>(inMapStaticMapTcpLocalAddress(map.get())).get()), text(local.get()));
        } else {
            pb::Ref<IN_UDP_ADDRESS> local(address(inUdpAddressCreate, c.local, c.port));
            pb::Ref<IN_MAP_STATIC_MAP_UDP> map(inMapStaticMapUdpCreate(stack.get(), inStack.get(), local.get(), nullptr));
            ASSERT_TRUE(inMapStaticMapUdpEnd(map.get())) << label;
            EXPECT_EQ(inMapStaticMapUdpResult(map.get()), c.result) << label;
            pb::Ref<IN_UDP_ADDRESS> mapped(inMapStaticMapUdpMappedLocalAddress(map.get()));
            EXPECT_EQ(text(mapped.get()), c.mapped ? c.mapped : "(null)") << label;
        }
    }
}

TEST(InMapStaticMap, AnEndedMapKeepsItsResultWhenTheStackChanges)
{
    pb::Ref<IN_STACK> inStack = loopbackStack();
    pb::Ref<IN_MAP_STATIC_STACK> stack = staticStack(R"({"host":"203.0.113.5"})");
    pb::Ref<IN_TCP_ADDRESS> local(address(inTcpAddressCreate, "192.0.2.10", 5061));
    pb::Ref<IN_MAP_STATIC_MAP_TCP> before(inMapStaticMapTcpCreate(stack.get(), inStack.get(), local.get(), nullptr));
    pb::Ref<IN_MAP_STATIC_OPTIONS> changed(inMapStaticOptionsRestore(store(R"({"host":"198.51.100.1"})").get()));
    inMapStaticStackSetOptions(stack.get(), changed.get());
    pb::Ref<IN_MAP_STATIC_MAP_TCP> after(inMapStaticMapTcpCreate(stack.get(), inStack.get(), local.get(), nullptr));
    EXPECT_EQ(text(pb::Ref<IN_TCP_ADDRESS>(inMapStaticMapTcpMappedLocalAddress(before.get())).get()), "203.0.113.5:5061");
    EXPECT_EQ(text(pb::Ref<IN_TCP_ADDRESS>(inMapStaticMapTcpMappedLocalAddress(after.get())).get()), "198.51.100.1:5061");
}

TEST(InMapStaticStack, ConfigurationBackendRestoresAndNormalizes)
{
    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("public", "IN_MAP_STATIC_STACK",
                                                store(R"({"host":"bad..host","tcpPortMappings":[{"offset":"5"}]})").get(), &err))
        << take(err);
    pb::Ref<PB_STRING> name(pbStringCreateFromCstr("public", -1));
    EXPECT_EQ(take(pbStoreEncodeJson(pb::Ref<PB_STORE>(csConfigurationObjectConfig(name.get(), 0)).get(), PB_FALSE)),
              R"({"tcpPortMappings":{},"udpPortMappings":{}})");
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("public", "IN_MAP_STATIC_STACK", store(R"({"host":"example.org"})").get(), &err));
    pb::Ref<PB_OBJ> object(csConfigurationObjectCstr("public"));
    ASSERT_TRUE(object);
    pb::Ref<IN_MAP_STATIC_OPTIONS> options(inMapStaticStackOptions(inMapStaticStackFrom(object.get())));
    EXPECT_EQ(take(inMapStaticOptionsHost(options.get())), "example.org");
    EXPECT_TRUE(csConfigurationDelObjectCstr("public"));
}

} // namespace

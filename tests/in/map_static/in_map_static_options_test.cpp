// Static mapping options: the port formula, offsets and hosts accepted or refused, store forms and
// restores that skip what they cannot use.
#include <gtest/gtest.h>

#include "../base/in_values_support.hpp"
#include "in/map_static/in_map_static_options.h"

using invalues::objText;
using invalues::str;

namespace {

pb::Ref<IN_MAP_STATIC_TCP_PORT_MAPPING> tcpMapping(PB_INT first, PB_INT count, PB_INT offset)
{
    pb::Ref<IN_TCP_PORT_RANGE> range(inTcpPortRangeCreate(first, count));
    pb::Ref<IN_MAP_STATIC_TCP_PORT_MAPPING> m(inMapStaticTcpPortMappingCreate(range.get()));
    inMapStaticTcpPortMappingSetOffset(&m, offset);
    return m;
}

pb::Ref<PB_STORE> json(const char *text)
{
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(text, -1, nullptr));
    EXPECT_TRUE(s) << text;
    return s;
}

TEST(InMapStaticPortMapping, PublishedPortsWrapWithin1To65535)
{
    const struct {
        PB_INT port, offset, published;
    } cases[] = {
        {5065, 10000, 15065}, {1, -1, 65535}, {65535, 1, 1}, {1, 0, 1}, {65535, 0, 65535},
        {100, 65535, 100},    {100, -65535, 100}, {65535, 65535, 65535}, {2, -65535, 2}, {40000, 30000, 4465},
    };
    for (const auto &c : cases) {
        pb::Ref<IN_MAP_STATIC_TCP_PORT_MAPPING> m = tcpMapping(1, 65535, c.offset);
        EXPECT_EQ(in___MapStaticTcpPortMappingMapPort(m.get(), c.port), c.published) << c.port << " + " << c.offset;
    }
    EXPECT_EQ(objText(tcpMapping(5060, 10, 10000).get()), "firstPort=5060, count=10, offset=10000");
}

TEST(InMapStaticPortMapping, StoredOffsetsOutOfRangeRestoreAsZero)
{
    const struct {
        const char *offset;
        PB_INT restored;
    } cases[] = {
        {"70000", 0}, {"-70000", 0}, {"65535", 65535}, {"-65535", -65535}, {"-9223372036854775808", 0},
        {"65536", 0}, {"x", 0},      {"-1", -1},
    };
    for (const auto &c : cases) {
        pb::Ref<PB_STORE> s = json((std::string(R"({"portRange":{"firstPort":"5060","count":"10"},"offset":")") + c.offset + "\"}").c_str());
        pb::Ref<IN_MAP_STATIC_UDP_PORT_MAPPING> m(inMapStaticUdpPortMappingTryRestore(s.get()));
        ASSERT_TRUE(m) << c.offset;
        EXPECT_EQ(inMapStaticUdpPortMappingOffset(m.get()), c.restored) << c.offset;
    }
    EXPECT_FALSE(pb::Ref<IN_MAP_STATIC_UDP_PORT_MAPPING>(inMapStaticUdpPortMappingTryRestore(json(R"({"offset":"1"})").get())));
}

TEST(InMapStaticOptions, StoreRestoreKeepsOrderAndSkipsWhatIsUnusable)
{
    pb::Ref<IN_MAP_STATIC_OPTIONS> fresh(inMapStaticOptionsCreate());
    EXPECT_EQ(objText(fresh.get()), R"({"tcpPortMappings":{},"udpPortMappings":{}})");

    pb::Ref<IN_MAP_STATIC_OPTIONS> o(inMapStaticOptionsCreate());
    inMapStaticOptionsSetHost(&o, str("public.example.test").get());
    inMapStaticOptionsAppendTcpPortMapping(&o, tcpMapping(5060, 10, 10000).get());
    inMapStaticOptionsPrependTcpPortMapping(&o, tcpMapping(1, 100, -1).get());
    inMapStaticOptionsInsertTcpPortMapping(&o, 1, tcpMapping(200, 1, 5).get());
    ASSERT_EQ(inMapStaticOptionsTcpPortMappingsLength(o.get()), 3);
    pb::Ref<PB_STORE> store(inMapStaticOptionsStore(o.get()));
    pb::Ref<IN_MAP_STATIC_OPTIONS> back(inMapStaticOptionsRestore(store.get()));
    pb::Ref<PB_STORE> again(inMapStaticOptionsStore(back.get()));
    EXPECT_EQ(objText(store.get()), objText(again.get()));
    EXPECT_EQ(objText(pb::Ref<IN_MAP_STATIC_TCP_PORT_MAPPING>(inMapStaticOptionsTcpPortMappingAt(back.get(), 1)).get()),
              "firstPort=200, count=1, offset=5");

    // Not a host; a mapping without range between two good ones; a text element.
    pb::Ref<IN_MAP_STATIC_OPTIONS> r(inMapStaticOptionsRestore(json(
        R"({"host":"bad..name","udpPortMappings":{"0":{"portRange":{"firstPort":"10","count":"1"},"offset":"1"},)"
        R"("1":{"offset":"2"},"2":"text","3":{"portRange":{"firstPort":"20","count":"1"},"offset":"3"}}})").get()));
    EXPECT_FALSE(inMapStaticOptionsHasHost(r.get()));
    ASSERT_EQ(inMapStaticOptionsUdpPortMappingsLength(r.get()), 2);
    EXPECT_EQ(inMapStaticUdpPortMappingOffset(pb::Ref<IN_MAP_STATIC_UDP_PORT_MAPPING>(inMapStaticOptionsUdpPortMappingAt(r.get(), 1)).get()), 3);
    // Address texts are hosts too; copies do not see later changes.
    EXPECT_TRUE(in___MapStaticOptionsHostOk(str("2001:db8::1").get()));
    pb::Ref<IN_MAP_STATIC_OPTIONS> copy = o;
    inMapStaticOptionsClearTcpPortMappings(&o);
    EXPECT_EQ(inMapStaticOptionsTcpPortMappingsLength(copy.get()), 3);
    EXPECT_EQ(inMapStaticOptionsTcpPortMappingsLength(o.get()), 0);
}

} // namespace

// Interface value types: MAC text rules, layer-2 addresses, snapshot comparison and the store form.
#include <gtest/gtest.h>

#include "../base/in_values_support.hpp"
#include "in/nw/in_nw_interface_state.h"

using invalues::objText;
using invalues::str;
using invalues::take;

namespace {

pb::Ref<IN_NW_MAC_ADDRESS> mac(const char *text) { return pb::Ref<IN_NW_MAC_ADDRESS>(inNwMacAddressTryCreateFromString(str(text).get())); }
pb::Ref<IN_ADDRESS> addr(const char *text) { return pb::Ref<IN_ADDRESS>(inAddressTryCreateFromString(str(text).get())); }
pb::Ref<IN_NETWORK> net(const char *text) { return pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str(text).get())); }

TEST(InNwMacAddress, TextForms)
{
    const struct {
        const char *in;
        const char *out; // null: refused
    } cases[] = {
        {"00:1a:2B:3c:4D:5e", "00:1A:2B:3C:4D:5E"},
        {"00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E"},
        {"0:1:2:3:4:5", "00:01:02:03:04:05"},
        {"ff:ff:ff:ff:ff:ff", "FF:FF:FF:FF:FF:FF"},
        {"00:11:22:33:44", nullptr},          // five pieces
        {"00:11:22:33:44:55:66", nullptr},    // seven
        {"00:11:22:33:44:155", nullptr},      // 0x155 is above 255
        {"-1:00:00:00:00:00", nullptr},       // a sign is no digit
        {"+1:00:00:00:00:00", nullptr},
        {"00:11:22:33:44:", nullptr},         // empty piece
        {"00:11:22:33:44:0g", nullptr},
        {"000:11:22:33:44:55", nullptr},      // three digits, even with value below 256
        {"00:11-22:33:44:55", nullptr},       // mixed separators
        {" 0:11:22:33:44:55", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        pb::Ref<IN_NW_MAC_ADDRESS> m = mac(c.in);
        if (!c.out) {
            EXPECT_FALSE(m) << c.in;
            continue;
        }
        ASSERT_TRUE(m) << c.in;
        EXPECT_EQ(objText(m.get()), c.out) << c.in;
    }
}

TEST(InNwMacAddress, BytesBufferCompareAndCopyOnWrite)
{
    const uint8_t bytes[6] = {0x02, 0, 0, 0, 0, 0xfe};
    pb::Ref<IN_NW_MAC_ADDRESS> a(inNwMacAddressCreateFromBytes(bytes));
    pb::Ref<IN_NW_MAC_ADDRESS> shared = a;
    inNwMacAddressSetByteAt(&a, 5, 0xff);
    EXPECT_EQ(inNwMacAddressByteAt(shared.get(), 5), 0xfe); // the other holder kept its bytes
    EXPECT_EQ(inNwMacAddressByteAt(a.get(), 5), 0xff);
    EXPECT_EQ(inNwMacAddressCompare(shared.get(), a.get()), -1);
    EXPECT_EQ(inNwMacAddressCompare(a.get(), shared.get()), 1);

    pb::Ref<PB_BUFFER> buf(inNwMacAddressToBuffer(a.get()));
    pb::Ref<IN_NW_MAC_ADDRESS> back(inNwMacAddressTryCreateFromBuffer(buf.get()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(inNwMacAddressEquals(back.get(), a.get()));
    pb::Ref<PB_BUFFER> shortBuf(pbBufferCreateFromBytesCopy(bytes, 5));
    EXPECT_FALSE(pb::Ref<IN_NW_MAC_ADDRESS>(inNwMacAddressTryCreateFromBuffer(shortBuf.get())));
    EXPECT_EQ(objText(pb::Ref<IN_NW_MAC_ADDRESS>(inNwMacAddressCreate()).get()), "00:00:00:00:00:00");
}

TEST(InNwAddress, StoreAndRestore)
{
    pb::Ref<IN_NW_ADDRESS> a(inNwAddressCreateMac(mac("02:00:00:00:00:01").get()));
    pb::Ref<PB_STORE> store(inNwAddressStore(a.get()));
    EXPECT_EQ(objText(store.get()), R"({"type":"IN_NW_ADDRESS_TYPE_MAC","mac":"02:00:00:00:00:01"})");
    pb::Ref<IN_NW_ADDRESS> back(inNwAddressTryRestore(store.get()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(inNwAddressEquals(a.get(), back.get()));

    const char *refused[] = {
        R"({"mac":"02:00:00:00:00:01"})",
        R"({"type":"IN_NW_ADDRESS_TYPE_OTHER","mac":"02:00:00:00:00:01"})",
        R"({"type":"IN_NW_ADDRESS_TYPE_MAC"})",
        R"({"type":"IN_NW_ADDRESS_TYPE_MAC","mac":"02:00:00:00:00"})",
    };
    for (const char *json : refused) {
        pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(json, -1, nullptr));
        ASSERT_TRUE(s) << json;
        EXPECT_FALSE(pb::Ref<IN_NW_ADDRESS>(inNwAddressTryRestore(s.get()))) << json;
    }
}

TEST(InNwInterfaceFlags, NormalizeAndText)
{
    EXPECT_EQ(inNwInterfaceFlagsNormalize(7), 3);
    EXPECT_EQ(inNwInterfaceFlagsNormalize(-1), 3);
    EXPECT_EQ(take(inNwInterfaceFlagsToString(IN_NW_INTERFACE_FLAG_HIDE | 8)), "IN_NW_INTERFACE_FLAG_HIDE");
    pb::Ref<PB_STRING> both(inNwInterfaceFlagsToString(3));
    EXPECT_EQ(inNwInterfaceFlagsFromString(both.get()), 3);
    pb::Ref<IN_NW_INTERFACE_STATE> s(inNwInterfaceStateCreate());
    inNwInterfaceStateSetFlags(&s, 7);
    EXPECT_EQ(inNwInterfaceStateFlags(s.get()), 3);
    EXPECT_EQ(inNwInterfaceStatusFromString(str("IN_NW_INTERFACE_STATUS_UP").get()), IN_NW_INTERFACE_STATUS_UP);
    EXPECT_EQ(inNwInterfaceStatusFromString(str("UP").get()), -1);
}

TEST(InNwInterfaceState, FreshStoreHasOnlyTheAlwaysKeys)
{
    pb::Ref<IN_NW_INTERFACE_STATE> s(inNwInterfaceStateCreate());
    pb::Ref<PB_STORE> store(inNwInterfaceStateStore(s.get()));
    EXPECT_EQ(objText(store.get()),
              R"({"end":"false","flags":"","layer2Addresses":{},"layer3UnicastAddresses":{},"layer3Networks":{}})");
}

// A snapshot with every field set, for the comparison and round-trip cases.
pb::Ref<IN_NW_INTERFACE_STATE> fullState()
{
    pb::Ref<IN_NW_INTERFACE_STATE> s(inNwInterfaceStateCreate());
    inNwInterfaceStateSetDisplayName(&s, str("vA").get());
    inNwInterfaceStateSetStatus(&s, IN_NW_INTERFACE_STATUS_UP);
    inNwInterfaceStateSetFlags(&s, IN_NW_INTERFACE_FLAG_HIDE);
    inNwInterfaceStateLayer2SetAddress(&s, pb::Ref<IN_NW_ADDRESS>(inNwAddressCreateMac(mac("02:00:00:00:00:01").get())).get());
    inNwInterfaceStateLayer2SetMtu(&s, 1500);
    inNwInterfaceStateLayer2SetSpeedReceive(&s, 10000000000);
    inNwInterfaceStateLayer2SetSpeedTransmit(&s, 10000000000);
    inNwInterfaceStateLayer3SetUnicastAddress(&s, addr("198.51.100.2").get());
    inNwInterfaceStateLayer3SetUnicastAddress(&s, addr("2001:db8::2").get());
    inNwInterfaceStateLayer3SetUnicastAddress(&s, addr("198.51.100.2").get()); // a set holds it once
    inNwInterfaceStateLayer3SetNetwork(&s, net("198.51.100.0/24").get());
    return s;
}

TEST(InNwInterfaceState, StoreRestoreRoundTripAndSets)
{
    pb::Ref<IN_NW_INTERFACE_STATE> s = fullState();
    EXPECT_EQ(inNwInterfaceStateLayer3UnicastAddressesLength(s.get()), 2);
    EXPECT_TRUE(inNwInterfaceStateLayer3HasUnicastAddress(s.get(), addr("2001:db8::2").get()));
    pb::Ref<PB_STORE> store(inNwInterfaceStateStore(s.get()));
    EXPECT_EQ(invalues::storeValue(store.get(), "status"), "IN_NW_INTERFACE_STATUS_UP");
    EXPECT_EQ(invalues::storeValue(store.get(), "layer2SpeedTransmit"), "10000000000");
    pb::Ref<IN_NW_INTERFACE_STATE> back(inNwInterfaceStateRestore(store.get()));
    EXPECT_TRUE(inNwInterfaceStateEquals(s.get(), back.get())) << objText(store.get()) << "\n" << objText(back.get());

    pb::Ref<PB_VECTOR> v(inNwInterfaceStateLayer3UnicastAddressesVector(s.get()));
    ASSERT_EQ(pbVectorLength(v.get()), 2);
    pb::Ref<IN_ADDRESS> first(inNwInterfaceStateLayer3UnicastAddressAt(s.get(), 0));
    EXPECT_EQ(pbObjCompare(pbVectorPeekAt(v.get(), 0), first.get()), 0);

    inNwInterfaceStateLayer3DelUnicastAddress(&s, addr("198.51.100.2").get());
    EXPECT_FALSE(inNwInterfaceStateLayer3HasUnicastAddress(s.get(), addr("198.51.100.2").get()));
    EXPECT_TRUE(inNwInterfaceStateLayer3HasUnicastAddress(back.get(), addr("198.51.100.2").get())); // copy on write
}

TEST(InNwInterfaceState, RestoreSkipsInvalidElements)
{
    pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonCstr(
        R"({"end":"yes","status":"IN_NW_INTERFACE_STATUS_SIDEWAYS","flags":"IN_NW_INTERFACE_FLAG_HIDE",)"
        R"("layer2Addresses":{"0":{"type":"IN_NW_ADDRESS_TYPE_MAC","mac":"bad"},"1":"text"},"layer2Mtu":"-5",)"
        R"("layer2SpeedReceive":"x","layer3UnicastAddresses":{"0":"224.0.0.1","1":"nonsense","2":"203.0.113.9","3":{}},)"
        R"("layer3Networks":{"0":"203.0.113.0/24","1":"203.0.113.0/99"}})",
        -1, nullptr));
    ASSERT_TRUE(store);
    pb::Ref<IN_NW_INTERFACE_STATE> s(inNwInterfaceStateRestore(store.get()));
    EXPECT_FALSE(inNwInterfaceStateEnd(s.get()));
    EXPECT_FALSE(inNwInterfaceStateHasStatus(s.get()));
    EXPECT_EQ(inNwInterfaceStateFlags(s.get()), IN_NW_INTERFACE_FLAG_HIDE);
    EXPECT_EQ(inNwInterfaceStateLayer2AddressesLength(s.get()), 0);
    EXPECT_FALSE(inNwInterfaceStateLayer2HasMtu(s.get()));
    EXPECT_FALSE(inNwInterfaceStateLayer2HasSpeedReceive(s.get()));
    ASSERT_EQ(inNwInterfaceStateLayer3UnicastAddressesLength(s.get()), 1);
    EXPECT_EQ(objText(pb::Ref<IN_ADDRESS>(inNwInterfaceStateLayer3UnicastAddressAt(s.get(), 0)).get()), "203.0.113.9");
    EXPECT_EQ(inNwInterfaceStateLayer3NetworksLength(s.get()), 1);
}

TEST(InNwInterfaceState, ComparisonFieldByField)
{
    pb::Ref<IN_NW_INTERFACE_STATE> base = fullState();
    // Each change makes a snapshot unequal; "absent" sorts before every present value.
    pb::Ref<IN_NW_INTERFACE_STATE> noMtu(inNwInterfaceStateCreateFrom(base.get()));
    inNwInterfaceStateLayer2DelMtu(&noMtu);
    pb::Ref<IN_NW_INTERFACE_STATE> mtu0(inNwInterfaceStateCreateFrom(base.get()));
    inNwInterfaceStateLayer2SetMtu(&mtu0, 0);
    EXPECT_EQ(inNwInterfaceStateCompare(noMtu.get(), mtu0.get()), -1);

    pb::Ref<IN_NW_INTERFACE_STATE> tx(inNwInterfaceStateCreateFrom(base.get()));
    inNwInterfaceStateLayer2SetSpeedTransmit(&tx, 1000000000);
    EXPECT_FALSE(inNwInterfaceStateEquals(base.get(), tx.get()));
    EXPECT_EQ(inNwInterfaceStateCompare(tx.get(), base.get()), -1);

    pb::Ref<IN_NW_INTERFACE_STATE> ended(inNwInterfaceStateCreateFrom(base.get()));
    inNwInterfaceStateSetEnd(&ended, PB_TRUE);
    EXPECT_EQ(inNwInterfaceStateCompare(base.get(), ended.get()), -1); // end is the first field
    pb::Ref<IN_NW_INTERFACE_STATE> noName(inNwInterfaceStateCreateFrom(base.get()));
    inNwInterfaceStateDelDisplayName(&noName);
    EXPECT_EQ(inNwInterfaceStateCompare(noName.get(), base.get()), -1);
    pb::Ref<IN_NW_INTERFACE_STATE> same(inNwInterfaceStateCreateFrom(base.get()));
    EXPECT_TRUE(inNwInterfaceStateEquals(base.get(), same.get()));
}

} // namespace

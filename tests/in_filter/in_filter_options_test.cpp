// Filter entries and options: initial values, flags, store and restore with the values that restore
// drops, copy on write.
#include <gtest/gtest.h>

#include <string>

#include "in/filter/in_filter_options.h"
#include "pb/pb_ref.hpp"
#include "../in/base/in_values_support.hpp"

namespace {

using invalues::str;
using invalues::take;

std::string jsonOf(PB_STORE *s) { return take(pbStoreEncodeJson(s, PB_FALSE)); }

pb::Ref<PB_STORE> json(const char *text)
{
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(text, -1, nullptr));
    EXPECT_TRUE(s) << text;
    return s;
}

TEST(InFilterEntry, FreshEntriesStoreHostFlagsAndPrefixesOnly)
{
    for (const char *host : {"sip.example.com", "192.0.2.7", "2001:db8::7"}) {
        pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str(host).get()));
        EXPECT_EQ(inFilterEntryAddressVersion(e.get()), -1);
        EXPECT_FALSE(inFilterEntryHasAddressVersion(e.get()));
        EXPECT_EQ(inFilterEntryAddressMatchingBits(e.get()), -1);
        EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterEntryStore(e.get())).get()),
                  std::string(R"({"host":")") + host + R"(","flags":"","dnsSrvPrefixes":{}})");
    }
    EXPECT_FALSE(in___FilterEntryHostOk(str("no host!").get()));
    EXPECT_FALSE(in___FilterEntryHostOk(nullptr));
}

TEST(InFilterEntry, FlagsKeepTheirThreeBits)
{
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str("example.com").get()));
    inFilterEntrySetFlags(&e, 0xFF);
    EXPECT_EQ(inFilterEntryFlags(e.get()), 7);
    pb::Ref<PB_STRING> t(inFilterEntryFlagsToString(0xF2));
    EXPECT_EQ(inFilterEntryFlagsFromString(t.get()), IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES);
    EXPECT_EQ(inFilterEntryFlagsFromString(str("IN_FILTER_ENTRY_FLAG_ADDRESS|IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV").get()),
              IN_FILTER_ENTRY_FLAG_ADDRESS | IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV);
    EXPECT_EQ(take(inFilterEntryFlagsToString(0)), "");
}

TEST(InFilterEntry, StoreRestoreAndWhatRestoreDrops)
{
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str("example.com").get()));
    inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES | IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV);
    inFilterEntrySetAddressVersion(&e, IN_ADDRESS_VERSION_6);
    inFilterEntrySetAddressMatchingBits(&e, 200); // no upper bound here
    inFilterEntryAppendDnsSrvPrefix(&e, str("_sip._udp").get());
    inFilterEntryPrependDnsSrvPrefix(&e, str("_sips._tcp").get());
    inFilterEntryInsertDnsSrvPrefix(&e, 1, str("_sip._tcp").get());
    pb::Ref<PB_STORE> s(inFilterEntryStore(e.get()));
    EXPECT_EQ(jsonOf(s.get()),
              R"({"host":"example.com","flags":"IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES|IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV",)"
              R"("addressVersion":"IN_ADDRESS_VERSION_6","addressMatchingBits":"200",)"
              R"("dnsSrvPrefixes":{"0":"_sips._tcp","1":"_sip._tcp","2":"_sip._udp"}})");
    pb::Ref<IN_FILTER_ENTRY> back(inFilterEntryTryRestore(s.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterEntryStore(back.get())).get()), jsonOf(s.get()));

    // Negative bits and unknown versions are ignored, 0 bits are taken, bad prefixes skipped.
    pb::Ref<IN_FILTER_ENTRY> r(inFilterEntryTryRestore(
        json(R"({"host":"192.0.2.1","addressVersion":"IN_ADDRESS_VERSION_5","addressMatchingBits":"-5",)"
             R"("dnsSrvPrefixes":{"0":"_sip._udp","1":"_sip.._udp","2":{"x":"y"},"3":""}})").get()));
    ASSERT_TRUE(r);
    EXPECT_FALSE(inFilterEntryHasAddressVersion(r.get()));
    EXPECT_FALSE(inFilterEntryHasAddressMatchingBits(r.get()));
    EXPECT_EQ(inFilterEntryFlags(r.get()), 0);
    ASSERT_EQ(inFilterEntryDnsSrvPrefixesLength(r.get()), 1);
    EXPECT_EQ(take(inFilterEntryDnsSrvPrefixAt(r.get(), 0)), "_sip._udp");
    pb::Ref<IN_FILTER_ENTRY> zero(inFilterEntryTryRestore(json(R"({"host":"192.0.2.1","addressMatchingBits":"0"})").get()));
    EXPECT_EQ(inFilterEntryAddressMatchingBits(zero.get()), 0);

    for (const char *bad : {R"({"host":"bad host !"})", R"({"flags":"IN_FILTER_ENTRY_FLAG_ADDRESS"})", R"({"host":{"a":"b"}})"})
        EXPECT_FALSE(pb::Ref<IN_FILTER_ENTRY>(inFilterEntryTryRestore(json(bad).get()))) << bad;
}

TEST(InFilterOptions, DefaultsAndStoreForms)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    EXPECT_TRUE(inFilterOptionsStackAddressPermitted(o.get()));
    EXPECT_TRUE(inFilterOptionsStackAddressPermittedDefault(o.get()));
    EXPECT_EQ(inFilterOptionsRebuildInterval(o.get()), 600000);
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterOptionsStore(o.get(), PB_FALSE)).get()), R"({"entries":{}})");
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterOptionsStore(o.get(), PB_TRUE)).get()),
              R"({"entries":{},"stackAddressPermitted":"true","rebuildInterval":"600000"})");

    // An explicit true is not the default any more.
    inFilterOptionsSetStackAddressPermitted(&o, PB_TRUE);
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterOptionsStore(o.get(), PB_FALSE)).get()),
              R"({"entries":{},"stackAddressPermitted":"true"})");
    inFilterOptionsSetStackAddressPermittedDefault(&o);
    inFilterOptionsSetRebuildInterval(&o, 250);
    inFilterOptionsSetStackName(&o, str("stackA").get());
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str("192.0.2.0").get()));
    inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_ADDRESS);
    inFilterOptionsAppendEntry(&o, e.get());
    pb::Ref<PB_STORE> s(inFilterOptionsStore(o.get(), PB_FALSE));
    EXPECT_EQ(jsonOf(s.get()),
              R"({"entries":{"0":{"host":"192.0.2.0","flags":"IN_FILTER_ENTRY_FLAG_ADDRESS","dnsSrvPrefixes":{}}},)"
              R"("stackName":"stackA","rebuildInterval":"250"})");
    pb::Ref<IN_FILTER_OPTIONS> back(inFilterOptionsRestore(s.get()));
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inFilterOptionsStore(back.get(), PB_TRUE)).get()),
              jsonOf(pb::Ref<PB_STORE>(inFilterOptionsStore(o.get(), PB_TRUE)).get()));
}

TEST(InFilterOptions, RestoreSkipsWhatItCannotUse)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsRestore(json(
        R"({"entries":{"0":{"host":"a b!"},"1":"text","2":{"host":"example.org"}},"stackName":"bad name",)"
        R"("stackAddressPermitted":"maybe","rebuildInterval":"0"})").get()));
    ASSERT_EQ(inFilterOptionsEntriesLength(o.get()), 1);
    EXPECT_EQ(take(inFilterEntryHost(pb::Ref<IN_FILTER_ENTRY>(inFilterOptionsEntryAt(o.get(), 0)).get())), "example.org");
    EXPECT_FALSE(inFilterOptionsHasStackName(o.get()));
    EXPECT_TRUE(inFilterOptionsStackAddressPermittedDefault(o.get()));
    EXPECT_TRUE(inFilterOptionsRebuildIntervalDefault(o.get()));
    EXPECT_EQ(inFilterOptionsRebuildInterval(o.get()), 600000);
    pb::Ref<IN_FILTER_OPTIONS> f(inFilterOptionsRestore(json(R"({"stackAddressPermitted":"false","rebuildInterval":"-3"})").get()));
    EXPECT_FALSE(inFilterOptionsStackAddressPermitted(f.get()));
    EXPECT_FALSE(inFilterOptionsStackAddressPermittedDefault(f.get()));
    EXPECT_EQ(inFilterOptionsRebuildInterval(f.get()), 600000);
}

TEST(InFilterOptions, CopyOnWriteLeavesOtherHoldersAlone)
{
    pb::Ref<IN_FILTER_OPTIONS> a(inFilterOptionsCreate());
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(str("example.com").get()));
    inFilterOptionsAppendEntry(&a, e.get());
    pb::Ref<IN_FILTER_OPTIONS> b = a;
    inFilterOptionsSetRebuildInterval(&b, 1000);
    inFilterOptionsDelEntryAt(&b, 0);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(inFilterOptionsEntriesLength(a.get()), 1);
    EXPECT_EQ(inFilterOptionsRebuildInterval(a.get()), 600000);
    EXPECT_EQ(inFilterOptionsEntriesLength(b.get()), 0);

    pb::Ref<IN_FILTER_ENTRY> shared = e;
    inFilterEntrySetHost(&shared, str("example.net").get());
    EXPECT_EQ(take(inFilterEntryHost(e.get())), "example.com");
    // The options still hold the entry as it was appended.
    EXPECT_EQ(take(inFilterEntryHost(pb::Ref<IN_FILTER_ENTRY>(inFilterOptionsEntryAt(a.get(), 0)).get())), "example.com");
}

} // namespace

// The six migrations of the in module, run through the configuration system's update mechanism.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cs/cs_update.h"
#include "cs/cs_update_object.h"
#include "in/csupdate/in_csupdate_20130104.h"
#include "in/csupdate/in_csupdate_20171013.h"
#include "in/csupdate/in_csupdate_20180703.h"
#include "in/csupdate/in_csupdate_20190306.h"
#include "in/csupdate/in_csupdate_20200204.h"
#include "in/csupdate/in_csupdate_20200219.h"
#include "in/in_module.h"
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

std::string json(PB_STORE *s) { return s ? take(pbStoreEncodeJson(s, PB_FALSE)) : "(null)"; }

pb::Ref<PB_STORE> store(const std::string &text)
{
    PB_STRING *err = nullptr;
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(text.c_str(), -1, &err));
    EXPECT_TRUE(s) << text << ": " << take(err);
    if (!s)
        pbObjRelease(err);
    return s;
}

void putObject(pb::Ref<CS_UPDATE> &u, const char *name, const char *sort, const std::string &config)
{
    pb::Ref<PB_STRING> s(pbStringCreateFromCstr(sort, -1));
    pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectCreate(s.get(), store(config).get()));
    csUpdateSetObjectCstr(&u, name, -1, o.get());
}

std::string configOf(CS_UPDATE *u, const char *name)
{
    pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectCstr(u, name, -1));
    return o ? json(pb::Ref<PB_STORE>(csUpdateObjectConfig(o.get())).get()) : "(none)";
}

std::string versionOf(CS_UPDATE *u)
{
    pb::Ref<PB_MODULE_VERSION> v(csUpdateModuleVersion(u, inModule()));
    return v ? take(pbModuleVersionToString(v.get())) : "(none)";
}

void setVersion(pb::Ref<CS_UPDATE> &u, const char *version)
{
    pb::Ref<PB_MODULE_VERSION> v(pbModuleVersionTryCreateFromCstr(version, -1));
    ASSERT_TRUE(v) << version;
    csUpdateSetModuleVersion(&u, inModule(), v.get());
}

const char *const kOldInterfaces =
    R"({"modules":{"in":{"info":{"interfaces":[{"identifier":"eth0","state":"IN_SYSTEM_INTERFACE_STATE_UP"}]}}}})";

// One stored configuration with something for each migration to change.
pb::Ref<CS_UPDATE> oldConfiguration()
{
    pb::Ref<CS_UPDATE> u(csUpdateCreate());
    putObject(u, "dns", "IN_STACK", R"({"disableReverseDnsLookup":"true"})");
    putObject(u, "ipcAccessToolInitializeInStack", "IN_STACK", R"({"interface":"eth0"})");
    putObject(u, "tls", "IN_TLS_STACK", R"({"rsaPrivateKey":{"pem":"x"},"flags":"IN_TLS_FLAG_DISABLE_TLS_V1"})");
    putObject(u, "filter", "IN_FILTER", R"({"entries":[{"host":"192.0.2.1"}]})");
    putObject(u, "net", "IN_STACK", R"({"address":"192.0.2.9","addressMatchingBits":"24"})");
    csUpdateSetCurrent(&u, store(kOldInterfaces).get());
    return u;
}

// What each migration leaves behind, read from the migrated configuration.
const struct {
    const char *date;
    PB_INT maxMajor;
    std::function<bool(CS_UPDATE *)> ran;
} kMigrations[] = {
    {"2013-01-04", 2, [](CS_UPDATE *u) { return configOf(u, "dns") != R"({"disableReverseDnsLookup":"true"})"; }},
    {"2017-10-13", 7,
     [](CS_UPDATE *u) { return configOf(u, "ipcAccessToolInitializeInStack") == R"({"flags":"IN_FLAG_LOOPBACK_ONLY"})"; }},
    {"2018-07-03", 8, [](CS_UPDATE *u) { return configOf(u, "tls").find("\"privateKey\"") != std::string::npos; }},
    {"2019-03-06", 10, [](CS_UPDATE *u) { return configOf(u, "filter").find("\"flags\"") != std::string::npos; }},
    {"2020-02-04", 11, [](CS_UPDATE *u) { return configOf(u, "tls").find("\"certificateFlags\"") != std::string::npos; }},
    {"2020-02-19", 12,
     [](CS_UPDATE *u) {
         const bool network = configOf(u, "net") == R"({"network":"192.0.2.0/24"})";
         const bool interfaces = json(pb::Ref<PB_STORE>(csUpdateCurrent(u)).get()) != json(store(kOldInterfaces).get());
         EXPECT_EQ(network, interfaces) << "both steps run together";
         return network;
     }},
};

TEST(InCsupdate, StoredVersionsDecideWhichMigrationsRun)
{
    const struct {
        const char *stored; // null: none stored
        const char *finalVersion;
    } cases[] = {
        {nullptr, "13.0"}, {"0.0", "13.0"}, {"2.9", "13.0"},  {"3.0", "13.0"},  {"7.0", "13.0"},
        {"8.0", "13.0"},   {"9.0", "13.0"}, {"10.5", "13.0"}, {"11.0", "13.0"}, {"12.0", "13.0"},
        {"13.0", "13.0"},  {"13.7", "13.7"}, {"20.0", "20.0"},
    };
    for (const auto &c : cases) {
        pb::Ref<CS_UPDATE> u = oldConfiguration();
        if (c.stored)
            setVersion(u, c.stored);
        const PB_INT major = c.stored ? pbModuleVersionMajor(pb::Ref<PB_MODULE_VERSION>(csUpdateModuleVersion(u.get(), inModule())).get()) : -1;
        csUpdateRun(&u);
        const std::string label = c.stored ? c.stored : "none";
        for (const auto &m : kMigrations)
            EXPECT_EQ(m.ran(u.get()), major <= m.maxMajor) << label << " / " << m.date;
        EXPECT_EQ(versionOf(u.get()), c.finalVersion) << label;

        // The result is current: a second run changes nothing.
        pb::Ref<CS_UPDATE> again(csUpdateCreateFrom(u.get()));
        csUpdateRun(&again);
        for (const char *name : {"dns", "ipcAccessToolInitializeInStack", "tls", "filter", "net"})
            EXPECT_EQ(configOf(again.get(), name), configOf(u.get(), name)) << label << " / " << name;
        EXPECT_EQ(json(pb::Ref<PB_STORE>(csUpdateCurrent(again.get())).get()),
                  json(pb::Ref<PB_STORE>(csUpdateCurrent(u.get())).get()));
    }
}

TEST(InCsupdate, EachMigrationSetsItsTargetVersionAlsoWithNothingToChange)
{
    const struct {
        void (*func)(CS_UPDATE **);
        const char *stored, *expected;
    } cases[] = {
        {in___Csupdate20130104Func, nullptr, "3.0"},  {in___Csupdate20171013Func, "2.0", "8.0"},
        {in___Csupdate20180703Func, "8.3", "9.0"},    {in___Csupdate20190306Func, nullptr, "11.0"},
        {in___Csupdate20200204Func, "11.0", "12.0"},  {in___Csupdate20200219Func, "12.9", "13.0"},
        {in___Csupdate20130104Func, "3.0", "3.0"},    {in___Csupdate20200219Func, "13.0", "13.0"},
    };
    for (const auto &c : cases) {
        pb::Ref<CS_UPDATE> u(csUpdateCreate());
        if (c.stored)
            setVersion(u, c.stored);
        c.func(&u);
        EXPECT_EQ(versionOf(u.get()), c.expected) << (c.stored ? c.stored : "none");
    }
}

TEST(InCsupdate, ObjectRewrites)
{
    const struct {
        void (*func)(CS_UPDATE **);
        const char *name, *sort, *before, *after; // after null: unchanged
    } cases[] = {
        {in___Csupdate20130104Func, "s", "IN_STACK", R"({"disableReverseDnsLookup":"true"})",
         R"({"dnsOptions":{"disableQueryDomainNames":"true"}})"},
        {in___Csupdate20130104Func, "s", "IN_STACK", R"({"disableReverseDnsLookup":"false","dnsOptions":{"cacheTimeout":"5"}})",
         R"({"dnsOptions":{"cacheTimeout":"5","disableQueryDomainNames":"false"}})"},
        {in___Csupdate20130104Func, "s", "IN_STACK", R"({"disableReverseDnsLookup":"maybe"})", nullptr},
        {in___Csupdate20130104Func, "s", "IN_FILTER", R"({"disableReverseDnsLookup":"true"})", nullptr},

        {in___Csupdate20171013Func, "ipcAccessToolInitializeInStack", "IN_STACK", R"({"interface":"lo"})",
         R"({"flags":"IN_FLAG_LOOPBACK_ONLY"})"},
        {in___Csupdate20171013Func, "ipcAccessToolInitializeInStack", "IN_STACK", R"({"interface":"lo","flags":""})", nullptr},
        {in___Csupdate20171013Func, "ipcAccessToolInitializeInStack", "IN_STACK", R"({"interface":{"name":"lo"}})", nullptr},
        {in___Csupdate20171013Func, "ipcAccessToolInitializeInStack", "IN_STACK", R"({"network":"192.0.2.0/24"})", nullptr},
        {in___Csupdate20171013Func, "otherStack", "IN_STACK", R"({"interface":"lo"})", nullptr},

        {in___Csupdate20180703Func, "t", "IN_TLS_STACK", R"({"a":"1","rsaPrivateKey":{"pem":"k"}})", R"({"a":"1","privateKey":{"pem":"k"}})"},
        {in___Csupdate20180703Func, "t", "IN_TLS_STACK", R"({"rsaPrivateKey":{"pem":"old"},"privateKey":{"pem":"new"}})", nullptr},
        {in___Csupdate20180703Func, "t", "IN_TLS_STACK", R"({"rsaPrivateKey":"not a store"})", nullptr},
        {in___Csupdate20180703Func, "t", "IN_STACK", R"({"rsaPrivateKey":{"pem":"k"}})", nullptr},

        {in___Csupdate20190306Func, "f", "IN_FILTER", R"({"entries":[{"host":"a"},"text",{"host":"b","flags":""},{"flags":{"x":"1"}}]})",
         R"({"entries":{"0":{"host":"a","flags":"IN_FILTER_ENTRY_FLAG_ADDRESS|IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES"},)"
         R"("1":"text","2":{"host":"b","flags":""},)"
         R"("3":{"flags":"IN_FILTER_ENTRY_FLAG_ADDRESS|IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES"}}})"},
        {in___Csupdate20190306Func, "f", "IN_FILTER", R"({"allowStackAddress":"true"})", nullptr},

        {in___Csupdate20200204Func, "t", "IN_TLS_STACK", R"({"flags":"IN_TLS_FLAG_DISABLE_TLS_V1|IN_TLS_FLAG_DONT_VALIDATE_HOSTNAME"})",
         R"({"flags":"IN_TLS_FLAG_DISABLE_TLS_V1","certificateFlags":"IN_TLS_CERTIFICATE_FLAG_DISABLE_SUBJECT_CHECKS"})"},
        {in___Csupdate20200204Func, "t", "IN_TLS_STACK",
         R"({"flags":"IN_TLS_FLAG_GENERATE_AD_HOC_CERTIFICATE|IN_TLS_FLAG_INCLUDE_INSECURE_CIPHER_SUITES|IN_TLS_FLAG_DONT_VALIDATE_HOSTNAME|)"
         R"(IN_TLS_FLAG_DONT_VALIDATE_SERVER_CERTIFICATE|IN_TLS_FLAG_DONT_VALIDATE_CLIENT_CERTIFICATE|IN_TLS_FLAG_DONT_DEMAND_CLIENT_CERTIFICATE|)"
         R"(IN_TLS_FLAG_DISABLE_DTLS_V1_2|IN_TLS_FLAG_DISABLE_DTLS_V1|IN_TLS_FLAG_DISABLE_TLS_V1_3|IN_TLS_FLAG_DISABLE_TLS_V1_2|)"
         R"(IN_TLS_FLAG_DISABLE_TLS_V1_1|IN_TLS_FLAG_DISABLE_TLS_V1"})",
         R"({"flags":"IN_TLS_FLAG_DISABLE_TLS_V1|IN_TLS_FLAG_DISABLE_TLS_V1_1|IN_TLS_FLAG_DISABLE_TLS_V1_2|IN_TLS_FLAG_DISABLE_TLS_V1_3|)"
         R"(IN_TLS_FLAG_DISABLE_DTLS_V1|IN_TLS_FLAG_DISABLE_DTLS_V1_2|IN_TLS_FLAG_INCLUDE_INSECURE_CIPHER_SUITES",)"
         R"("certificateFlags":"IN_TLS_CERTIFICATE_FLAG_DONT_DEMAND_CLIENT|IN_TLS_CERTIFICATE_FLAG_DONT_VALIDATE_CLIENT|)"
         R"(IN_TLS_CERTIFICATE_FLAG_DONT_VALIDATE_SERVER|IN_TLS_CERTIFICATE_FLAG_DISABLE_SUBJECT_CHECKS|IN_TLS_CERTIFICATE_FLAG_GENERATE_AD_HOC"})"},
        {in___Csupdate20200204Func, "t", "IN_TLS_STACK", R"({"flags":"IN_TLS_FLAG_NOT_A_FLAG|IN_TLS_FLAG_DISABLE_DTLS_V1"})",
         R"({"flags":"IN_TLS_FLAG_DISABLE_DTLS_V1","certificateFlags":""})"},
        {in___Csupdate20200204Func, "t", "IN_TLS_STACK", R"({"flags":""})", R"({"flags":"","certificateFlags":""})"},
        {in___Csupdate20200204Func, "t", "IN_TLS_STACK", R"({"flags":"IN_TLS_FLAG_DONT_VALIDATE_HOSTNAME","certificateFlags":""})", nullptr},
        {in___Csupdate20200204Func, "t", "IN_TLS_STACK", R"({"certificateFlags":"x"})", nullptr},

        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"198.51.100.77","addressMatchingBits":"16","flags":""})",
         R"({"flags":"","network":"198.51.0.0/16"})"},
        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"2001:db8:1:2::7","addressMatchingBits":"32"})",
         R"({"network":"2001:DB8::/32"})"},
        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"192.0.2.1","addressMatchingBits":"33"})", nullptr},
        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"no address","addressMatchingBits":"8"})", nullptr},
        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"192.0.2.1","addressMatchingBits":"8","network":"192.0.2.0/24"})", nullptr},
        {in___Csupdate20200219Func, "s", "IN_STACK", R"({"address":"192.0.2.1"})", nullptr},
    };
    for (const auto &c : cases) {
        pb::Ref<CS_UPDATE> u(csUpdateCreate());
        putObject(u, c.name, c.sort, c.before);
        c.func(&u);
        EXPECT_EQ(configOf(u.get(), c.name), json(store(c.after ? c.after : c.before).get())) << c.before;
    }
}

TEST(InCsupdate, OldInterfaceRecordsOfTheModuleInformationTakeTheStateForm)
{
    pb::Ref<CS_UPDATE> u(csUpdateCreate());
    csUpdateSetCurrent(&u, store(R"({"other":"kept","modules":{"in":{"info":{"interfaces":[
        {"identifier":"eth0","displayName":"LAN","state":"IN_SYSTEM_INTERFACE_STATE_UP","eui48Address":"02:00:00:00:00:01",
         "mtu":"1500","linkSpeedReceive":"1000","linkSpeedTransmit":"100",
         "unicastAddresses":["192.0.2.77/24","fe80::1","not an address","2001:db8::5/64","192.0.2.1/99"]},
        {"identifier":"eth1","state":{"status":"IN_NW_INTERFACE_STATUS_UP"}},
        {"identifier":"eth2","state":"IN_SYSTEM_INTERFACE_STATE_DOWN","unicastAddresses":[]},
        {"identifier":"eth3","state":"IN_SYSTEM_INTERFACE_STATE_UNKNOWN"},
        "not a record"
    ]},"more":"kept"},"cert":{"info":{}}}})").get());
    in___Csupdate20200219Func(&u);
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csUpdateCurrent(u.get())).get()),
              json(store(R"({"other":"kept","modules":{"in":{"info":{"interfaces":{
        "0":{"identifier":"eth0","state":{"displayName":"LAN","status":"IN_NW_INTERFACE_STATUS_UP",
             "layer2Addresses":{"0":{"mac":"02:00:00:00:00:01","type":"IN_NW_ADDRESS_TYPE_MAC"}},
             "layer2Mtu":"1500","layer2SpeedReceive":"1000","layer2SpeedTransmit":"100",
             "layer3UnicastAddresses":["192.0.2.77","FE80::1","2001:DB8::5"],
             "layer3Networks":["192.0.2.0/24","2001:DB8::/64"]}},
        "1":{"identifier":"eth1","state":{"status":"IN_NW_INTERFACE_STATUS_UP"}},
        "2":{"identifier":"eth2","state":{"status":"IN_NW_INTERFACE_STATUS_DOWN"}},
        "3":{"identifier":"eth3","state":{}},
        "4":"not a record"
    }},"more":"kept"},"cert":{"info":{}}}})").get()));

    // Without stored module information nothing is made up.
    pb::Ref<CS_UPDATE> empty(csUpdateCreate());
    in___Csupdate20200219Func(&empty);
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csUpdateCurrent(empty.get())).get()), "{}");
}

} // namespace

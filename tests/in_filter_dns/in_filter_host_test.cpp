// The host's filter command against the rig: literal and DNS entries, a filter that the configuration
// makes before its named stack (objects are made in name order), and the usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";

class FilterHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    // Exit status; stdout and stderr together in out.
    int run(const std::string &args, std::string &out) { return rig::sh(host + " " + args + " 2>&1", &out, 30); }
    std::string config(const std::string &objects)
    {
        // Per process: test cases may run side by side.
        file_ = std::string(::testing::TempDir()) + "/filter-host-config-" + std::to_string(getpid()) + ".json";
        std::ofstream(file_) << R"({"objects": [)" << objects << "]}";
        return file_;
    }
    void TearDown() override
    {
        if (!file_.empty())
            std::remove(file_.c_str());
    }
    std::unique_ptr<rig::DnsRig> rig_;
    std::string file_;
};

const char *const literalAndDns =
    R"({"host": "203.0.113.0", "flags": "IN_FILTER_ENTRY_FLAG_ADDRESS", "addressMatchingBits": "30"},)"
    R"({"host": "both.zone.test", "flags": "IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES"},)"
    R"({"host": "srv.zone.test", "flags": "IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV", "addressVersion": "IN_ADDRESS_VERSION_6",)"
    R"( "dnsSrvPrefixes": ["_sip._tcp"]})";

TEST_F(FilterHost, AnswersOnceTheNamedStackTookPart)
{
    struct Case {
        const char *what;
        const char *filterName, *stackName; // the filter is made first when its name sorts first
    };
    const Case cases[] = {
        {"filter made before its stack", "aFilter", "zStack"},
        {"filter made after its stack", "zFilter", "aStack"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            config(std::string(R"({"name": ")") + c.filterName + R"(", "sort": "IN_FILTER", "config": {"stackName": ")" + c.stackName +
                   R"(", "entries": [)" + literalAndDns + "]}}," + R"({"name": ")" + c.stackName +
                   R"(", "sort": "IN_STACK", "config": {"addressVersion": "IN_ADDRESS_VERSION_4"}})");
        std::string out;
        EXPECT_EQ(run(std::string("filter --config ") + file + " " + c.filterName +
                          " 203.0.113.3 203.0.113.4 192.0.2.10 2001:db8::20 2001:db8::10 198.51.100.1 198.51.100.2",
                      out),
                  0)
            << out;
        EXPECT_EQ(out, "203.0.113.0/30\n192.0.2.10/-1\n2001:DB8::10/-1\n2001:DB8::20/-1\n"
                       "203.0.113.3 allow\n203.0.113.4 refuse\n192.0.2.10 allow\n2001:db8::20 allow\n2001:db8::10 allow\n"
                       "198.51.100.1 allow\n198.51.100.2 refuse\n");
    }
}

TEST_F(FilterHost, WithoutAStackOnlyLiteralsCount)
{
    struct Case {
        const char *what;
        const char *filterConfig;
        const char *out;
    };
    const Case cases[] = {
        {"no stack configured", R"({"entries": [)", "203.0.113.0/30\n203.0.113.1 allow\n192.0.2.10 refuse\n"},
        {"the named stack does not exist", R"({"stackName": "missing", "entries": [)",
         "brivanteq: filter: no IN_STACK object named missing: DNS entries contribute nothing\n"
         "203.0.113.0/30\n203.0.113.1 allow\n192.0.2.10 refuse\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = config(std::string(R"({"name": "f", "sort": "IN_FILTER", "config": )") + c.filterConfig + literalAndDns + "]}}");
        std::string out;
        EXPECT_EQ(run("filter --config " + file + " f 203.0.113.1 192.0.2.10", out), 0) << out;
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(FilterHost, Errors)
{
    const std::string file = config(R"({"name": "f", "sort": "IN_FILTER", "config": {"entries": []}},)"
                                    R"({"name": "s", "sort": "IN_STACK", "config": {}})");
    struct Case {
        std::string args;
        int status;
        const char *out;
    };
    const Case cases[] = {
        {"filter --config " + file + " nosuch", 1, "brivanteq: filter: no IN_FILTER object named nosuch\n"},
        {"filter --config " + file + " s", 1, "brivanteq: filter: no IN_FILTER object named s\n"},
        {"filter --config " + file + " f 192.0.2.300", 1, "brivanteq: filter: not an address: 192.0.2.300\n"},
        {"filter f", 2, "brivanteq: usage: brivanteq filter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(run(c.args, out), c.status) << out;
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    }
}

} // namespace

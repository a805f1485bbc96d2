// The host's dns command against the rig, with a default stack and with a configured one, and the
// stack's status in the output of the config command.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    // Exit status; stdout and stderr together in out.
    int run(const std::string &args, std::string &out) { return rig::sh(host + " " + args + " 2>&1", &out, 30); }
    std::unique_ptr<rig::DnsRig> rig_;
};

TEST_F(Host, AnswersFromTheRig)
{
    struct Case {
        const char *args;
        int status;
        const char *out;
    };
    const Case cases[] = {
        {"dns addresses both.zone.test", 0, "192.0.2.10\n2001:DB8::10\nbest 192.0.2.10\n"},
        {"dns names 192.0.2.10", 0, "both.zone.test\n"},
        {"dns srv _sip._udp.dup.fault.test", 0, "1 1 5061 b.fault.test\n5 1 5060 a.fault.test\n"},
        {"dns addresses nx.zone.test", 1, "brivanteq: dns: getaddrinfo(): EAI_NONAME"},
        {"dns srv _cname._tcp.zone.test", 1, "brivanteq: dns: result: null\n"},
        {"dns addresses delay900-h.fault.test --timeout 100", 1, "brivanteq: dns: no answer within the time allowed"},
        {"dns addresses", 2, "brivanteq: usage: brivanteq dns"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(run(c.args, out), c.status) << out;
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    }
}

// The call gives up after 100 ms; module shutdown then waits for the lookup still in flight (about
// 900 ms) instead of releasing what it uses under it.
TEST_F(Host, ShutdownWaitsForLookupsInFlight)
{
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("dns addresses delay900-w.fault.test --timeout 100", out), 1) << out;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 850);
    EXPECT_LT(took, 5000);
}

TEST_F(Host, ConfiguredStackAndItsStatus)
{
    const std::string file = std::string(::testing::TempDir()) + "/dns-host-config.json";
    std::ofstream(file) << R"({"objects": [{"name": "v6", "sort": "IN_STACK", "config": {"addressVersion": "IN_ADDRESS_VERSION_6", "network": "2001:db8:1::/64"}}]})";
    std::string out;
    // The default stack takes the IPv4 address (see above); this one is IPv6, and so is its best answer.
    EXPECT_EQ(run("dns addresses both.zone.test --config " + file + " --stack v6", out), 0) << out;
    EXPECT_NE(out.find("best 2001:DB8::10\n"), std::string::npos) << out;
    EXPECT_EQ(run("dns addresses both.zone.test --config " + file + " --stack nosuch", out), 1) << out;
    EXPECT_EQ(run("config " + file, out), 0) << out;
    EXPECT_NE(out.find("\"inStackAddress\": \"2001:DB8:1::1\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"up\": \"true\""), std::string::npos) << out;
}

} // namespace

// brivanteq map-static: one static map of a configured static map stack, its result and mapped address.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tools_test_support.hpp"

namespace {

using toolstest::runHost;

TEST(HostMapStatic, PrintsTheResultAndTheMappedAddress)
{
    const std::string dir = toolstest::makeTempDir("host_map_static_");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/nat.json";
    std::ofstream(file) << R"({"objects": [
        {"name": "nat", "sort": "IN_MAP_STATIC_STACK", "config": {"host": "203.0.113.5",
          "tcpPortMappings": [{"portRange": {"firstPort": "5060", "count": "10"}, "offset": "100"}],
          "udpPortMappings": [{"portRange": {"firstPort": "40000", "count": "100"}, "offset": "-30000"}]}},
        {"name": "nat6", "sort": "IN_MAP_STATIC_STACK", "config": {"host": "2001:db8:ffff::5"}},
        {"name": "bare", "sort": "IN_MAP_STATIC_STACK"},
        {"name": "local", "sort": "IN_STACK", "config": {"flags": "IN_FLAG_LOOPBACK_ONLY"}}]})";
    const struct {
        const char *stack, *transport, *address;
        int code;
        const char *out;
    } cases[] = {
        {"nat", "--tcp", "192.0.2.1:5061", 0, "IN_MAP_STATIC_MAP_RESULT_MAPPED\n203.0.113.5:5161\n"},
        {"nat", "--udp", "192.0.2.1:40010", 0, "IN_MAP_STATIC_MAP_RESULT_MAPPED\n203.0.113.5:10010\n"},
        // The UDP list does not hold TCP ports, and without a TCP list the port stays.
        {"nat", "--tcp", "192.0.2.1:6000", 1, "IN_MAP_STATIC_MAP_RESULT_ERROR_PORT\n"},
        {"nat6", "--udp", "[2001:db8::1]:6000", 0, "IN_MAP_STATIC_MAP_RESULT_MAPPED\n[2001:DB8:FFFF::5]:6000\n"},
        {"nat", "--tcp", "[2001:db8::1]:5061", 1, "IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION\n"},
        {"bare", "--udp", "198.51.100.7:5060", 1, "IN_MAP_STATIC_MAP_RESULT_ERROR_HOST\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stack) + " " + c.transport + " " + c.address);
        auto r = runHost({"map-static", "--config", file, "--stack", c.stack, c.transport, c.address});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }

    const struct {
        std::vector<std::string> args;
        int code;
        const char *err;
    } bad[] = {
        {{"--config", file, "--stack", "local", "--tcp", "192.0.2.1:5061"}, 1, "no IN_MAP_STATIC_STACK object named local"},
        {{"--config", file, "--stack", "nat", "--tcp", "2001:db8::1:5061"}, 1, "not an ADDRESS:PORT"},
        {{"--config", file, "--stack", "nat", "--udp", "192.0.2.1:0"}, 1, "not an ADDRESS:PORT"},
        {{"--config", dir + "/missing.json", "--stack", "nat", "--udp", "192.0.2.1:1"}, 1, ""},
        {{"--config", file, "--stack", "nat"}, 2, "usage: brivanteq map-static"},
        {{"--config", file, "--stack", "nat", "--tcp", "192.0.2.1:1", "--udp", "192.0.2.1:1"}, 2, "usage: brivanteq map-static"},
    };
    for (const auto &b : bad) {
        std::vector<std::string> args{"map-static"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        auto r = runHost(args);
        SCOPED_TRACE(b.args.back());
        EXPECT_EQ(r.code, b.code) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(b.err), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace

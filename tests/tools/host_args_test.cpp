// The arguments of the commands over configured objects (filter, map-static, dns, udp): the forms
// each takes and the usage faults, one parser serving them all with rules of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tools_test_support.hpp"

namespace {

using toolstest::runHost;

TEST(HostArgs, EachCommandKeepsItsOwnForms)
{
    const std::string dir = toolstest::makeTempDir("host_args_");
    ASSERT_FALSE(dir.empty());
    const std::string filters = dir + "/filters.json", nat = dir + "/nat.json";
    std::ofstream(filters) << R"({"objects": [{"name": "f", "sort": "IN_FILTER", "config": {"entries": [
        {"host": "203.0.113.0", "flags": "IN_FILTER_ENTRY_FLAG_ADDRESS", "addressMatchingBits": "30"}]}}]})";
    std::ofstream(nat) << R"({"objects": [{"name": "nat", "sort": "IN_MAP_STATIC_STACK", "config": {"host": "203.0.113.5"}}]})";
    const std::string a = "192.0.2.1:5061", b = "192.0.2.1:5062";
    const struct {
        std::vector<std::string> args;
        int code;
        const char *out;
        const char *err; // the start of the one line on standard error, or "" for none
    } cases[] = {
        // filter: --config FILE or --config=FILE anywhere, the first word names the filter; no --stack.
        {{"filter", "--config=" + filters, "f", "203.0.113.1"}, 0, "203.0.113.0/30\n203.0.113.1 allow\n", ""},
        {{"filter", "f", "--config", filters, "192.0.2.1"}, 0, "203.0.113.0/30\n192.0.2.1 refuse\n", ""},
        {{"filter", "--config", filters, "-x"}, 1, "", "brivanteq: filter: no IN_FILTER object named -x"},
        {{"filter", "--config", filters}, 2, "", "brivanteq: usage: brivanteq filter"},
        {{"filter", "--config"}, 2, "", "brivanteq: usage: brivanteq filter"},
        {{"filter", "--config", filters, "--stack", "s", "f"}, 2, "", "brivanteq: usage: brivanteq filter"},
        // map-static: exactly one transport, no words, --config and --stack together, no NAME=VALUE.
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp", a}, 0, "IN_MAP_STATIC_MAP_RESULT_MAPPED\n203.0.113.5:5061\n", ""},
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp", a, "--tcp", b}, 2, "", "brivanteq: usage: brivanteq map-static"},
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp", a, "extra"}, 2, "", "brivanteq: usage: brivanteq map-static"},
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp"}, 2, "", "brivanteq: usage: brivanteq map-static"},
        {{"map-static", "--stack", "nat", "--udp", a}, 2, "", "brivanteq: usage: brivanteq map-static"},
        {{"map-static", "--config=" + nat, "--stack", "nat", "--udp", a}, 2, "", "brivanteq: usage: brivanteq map-static"},
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp", "[192.0.2.1]:5061"}, 0, "IN_MAP_STATIC_MAP_RESULT_MAPPED\n203.0.113.5:5061\n", ""},
        {{"map-static", "--config", nat, "--stack", "nat", "--tcp", "5061"}, 1, "", "brivanteq: map-static: not an ADDRESS:PORT: 5061"},
        // dns: --timeout takes a whole number of at least 0; --config needs --stack.
        {{"dns", "addresses", "192.0.2.1", "--timeout", "x"}, 2, "", "brivanteq: usage: brivanteq dns"},
        {{"dns", "addresses", "192.0.2.1", "--timeout", "-1"}, 2, "", "brivanteq: usage: brivanteq dns"},
        {{"dns", "addresses", "192.0.2.1", "--config", nat}, 2, "", "brivanteq: usage: brivanteq dns"},
        {{"dns", "addresses", "192.0.2.1", "--config=" + nat, "--stack", "s"}, 2, "", "brivanteq: usage: brivanteq dns"},
        // udp: only "--" starts an option after the verb.
        {{"udp", "recv", "--count", "x", "5"}, 2, "", "brivanteq: usage: brivanteq udp"},
        {{"udp", "recv", "--for"}, 2, "", "brivanteq: usage: brivanteq udp"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const auto &arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        auto r = runHost(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), *c.err ? 1 : 0) << r.err;
    }
}

} // namespace

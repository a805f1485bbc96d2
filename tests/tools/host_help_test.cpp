// brivanteq help COMMAND: every command's full usage.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools_test_support.hpp"

namespace {

using toolstest::runHost;

// The command words of the listing that "help" prints (the lines under "commands:").
std::vector<std::string> listedCommands(const std::string &listing)
{
    std::vector<std::string> names;
    std::istringstream in(listing);
    std::string line;
    bool inCommands = false;
    while (std::getline(in, line)) {
        if (line == "commands:") {
            inCommands = true;
        } else if (inCommands && line.compare(0, 2, "  ") == 0) {
            const std::string word = line.substr(2, line.find(' ', 2) - 2);
            if (word != "MODULE")
                names.push_back(word);
        } else if (inCommands) {
            break;
        }
    }
    return names;
}

TEST(HostHelp, EveryCommandHasItsUsageSummaryAndDescription)
{
    auto listing = runHost({"help"});
    ASSERT_EQ(listing.code, 0) << listing.err;
    const std::vector<std::string> names = listedCommands(listing.out);
    // The commands whose long text must be there; the listing may hold more.
    const std::set<std::string> described = {"help", "modules", "config", "dns", "interfaces", "run"};
    std::set<std::string> seen;
    for (const std::string &name : names) {
        auto r = runHost({"help", name});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        // "usage: ... USAGE", a blank line, the summary: the same two texts as the listing's line.
        const std::string prefix = "usage: brivanteq [GLOBAL OPTION]... ";
        std::istringstream in(r.out);
        std::string first, blank, summary;
        std::getline(in, first);
        std::getline(in, blank);
        std::getline(in, summary);
        ASSERT_EQ(first.compare(0, prefix.size() + name.size(), prefix + name), 0) << r.out;
        EXPECT_EQ(blank, "") << r.out;
        const std::string usage = first.substr(prefix.size());
        char listed[512];
        std::snprintf(listed, sizeof listed, "\n  %-24s %s\n", usage.c_str(), summary.c_str());
        EXPECT_NE(listing.out.find(listed), std::string::npos) << name << ": " << listed << "\n" << listing.out;
        const std::string head = first + "\n\n" + summary + "\n";
        if (described.count(name)) {
            seen.insert(name);
            // A paragraph after a blank line, longer than the summary.
            EXPECT_GT(r.out.size(), head.size() + 1 + summary.size()) << name << ":\n" << r.out;
            EXPECT_EQ(r.out.compare(head.size(), 1, "\n"), 0) << name << ":\n" << r.out;
        }
    }
    EXPECT_EQ(seen, described) << listing.out;
}

TEST(HostHelp, ModulesUnknownNamesAndExtraArguments)
{
    auto module = runHost({"help", "cert"});
    EXPECT_EQ(module.code, 0) << module.err;
    EXPECT_EQ(module.out.rfind("usage: brivanteq [GLOBAL OPTION]... cert [ARGS]...\n", 0), 0u) << module.out;

    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"help", "nosuch"}, "brivanteq: help: no command or module 'nosuch'\n"},
        {{"help", "dns", "more"}, "brivanteq: usage: brivanteq help [COMMAND]\n"},
    };
    for (const auto &c : refused) {
        auto r = runHost(c.args);
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace

// The brivanteq host, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "in/in_module.h"
#include "tools_test_support.hpp"

namespace {

using toolstest::fixtures;

using toolstest::runHost;

// The build date is the one in the library the host loads (the same file this test links).
const std::string inRecordBlock = std::string("module in\n"
                                              "  description:     Internetworking\n"
                                              "  module version:  20.0\n"
                                              "  product:         brivanteq (kolvane frontend)\n"
                                              "  product version: 4.14.19\n"
                                              "  build date:      ") +
                                  inModule()->record->buildDate +
                                  "\n"
                                  "  company:         brivanteq developers\n"
                                  "  rights:          Copyright (c) 2026 brivanteq developers. All rights reserved.\n"
                                  "  dependencies:    cs iri pb rfc tr unix\n";

bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(Host, ModulesPrintsTheInRecord)
{
    auto r = runHost({"modules"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // in comes first; the records of other module libraries present follow after a blank line.
    ASSERT_TRUE(startsWith(r.out, inRecordBlock)) << r.out;
    const std::string rest = r.out.substr(inRecordBlock.size());
    EXPECT_TRUE(rest.empty() || startsWith(rest, "\nmodule ")) << rest;
}

TEST(Host, UnknownModuleIsOneErrorLine)
{
    auto r = runHost({"nosuch", "arg"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brivanteq: unknown module 'nosuch' (known modules: in, cert, mime, isdn, j_main)\n");
}

TEST(Host, LibraryThatWillNotLoad)
{
    const std::string dir = toolstest::makeTempDir("host_badlib_");
    ASSERT_FALSE(dir.empty());
    const std::string lib = dir + "/libbrivanteq-in.so";
    // Long enough to be read as a header, so the loader says what is wrong with it.
    toolstest::writeFile(lib, std::string(256, 'x'));
    // A real library that lacks the module function.
    toolstest::writeFile(dir + "/libbrivanteq-mime.so", toolstest::readFile(fixtures("order") + "/libbrivanteq-isdn.so"));

    auto listing = runHost({"modules"}, {{"BRIVANTEQ_MODULE_PATH", dir}});
    EXPECT_EQ(listing.code, 1);
    const std::string cannotLoad = "brivanteq: module 'in': cannot load " + lib + ": ";
    const std::string noFunction = "brivanteq: module 'mime': " + dir + "/libbrivanteq-mime.so has no function mimeModule\n";
    ASSERT_TRUE(startsWith(listing.err, cannotLoad)) << listing.err;
    const std::string afterIn = listing.err.substr(listing.err.find('\n') + 1);
    EXPECT_EQ(afterIn, noFunction);
    const std::string firstLine = listing.err.substr(0, listing.err.find('\n'));
    EXPECT_TRUE(endsWith(firstLine, "invalid ELF header")) << firstLine;

    auto run = runHost({"in"}, {{"BRIVANTEQ_MODULE_PATH", dir}});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, firstLine + "\n");
}

TEST(Host, BadDescriptorsAreReportedAndTheRestListed)
{
    const struct {
        const char *set;
        const char *reason;
    } cases[] = {
        {"badkind", "bad descriptor: kind 1, not a module (2)"},
        {"badformat", "bad descriptor: record format 1, expected 2"},
        {"badname", "bad descriptor: record names module 'mime', expected 'isdn'"},
    };
    for (const auto &c : cases) {
        auto r = runHost({"modules"}, {{"BRIVANTEQ_MODULE_PATH", fixtures(c.set)}});
        EXPECT_EQ(r.code, 1) << c.set;
        EXPECT_EQ(r.err, "brivanteq: module 'isdn': " + fixtures(c.set) + "/libbrivanteq-isdn.so: " + c.reason + "\n");
        EXPECT_TRUE(startsWith(r.out, inRecordBlock)) << c.set;
        EXPECT_EQ(r.out.find("module isdn"), std::string::npos) << c.set;
    }
}

TEST(Host, RunsThePersonalityAfterItsDependenciesAndStopsInReverse)
{
    const std::string log = toolstest::makeTempDir("host_order_") + "/log";
    auto r = runHost({"mime", "a", "b c"}, {{"BRIVANTEQ_MODULE_PATH", fixtures("order")}, {"BRIVANTEQ_TEST_MODULE_LOG", log}});
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_EQ(r.out, "mime personality: a b c\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(toolstest::readFile(log), "startup isdn\nstartup mime\npersonality mime\n"
                                        "shutdown mime\nshutdown-wait mime\nshutdown isdn\nshutdown-wait isdn\n");
}

TEST(Host, ModuleWithoutPersonalityIsNotStarted)
{
    const std::string log = toolstest::makeTempDir("host_nopers_") + "/log";
    auto r = runHost({"isdn"}, {{"BRIVANTEQ_MODULE_PATH", fixtures("order")}, {"BRIVANTEQ_TEST_MODULE_LOG", log}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "brivanteq: module 'isdn' cannot be run as a tool\n");
    EXPECT_EQ(toolstest::readFile(log), "");
}

TEST(Host, FailedStartupStopsWhatDidStart)
{
    const std::string log = toolstest::makeTempDir("host_fail_") + "/log";
    auto r = runHost({"mime"}, {{"BRIVANTEQ_MODULE_PATH", fixtures("failstart")}, {"BRIVANTEQ_TEST_MODULE_LOG", log}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "brivanteq: module 'mime': startup failed\n");
    EXPECT_EQ(toolstest::readFile(log), "startup isdn\nstartup mime\nshutdown isdn\nshutdown-wait isdn\n");
}

TEST(Host, GlobalOptionsAndUsage)
{
    auto unknown = runHost({"--nope", "modules"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "brivanteq: unknown option '--nope'\n");
    EXPECT_EQ(unknown.out, "");

    auto none = runHost({});
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(startsWith(none.err, "usage: brivanteq")) << none.err;
    EXPECT_NE(none.err.find("\n  modules "), std::string::npos) << none.err;
}

} // namespace

namespace {

TEST(Host, InterfacesListsLoopback)
{
    auto r = runHost({"interfaces", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"identifier\": \"lo\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"layer3UnicastAddresses\""), std::string::npos) << r.out;
    auto text = runHost({"interfaces"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("lo: status up  mac -  mtu 65536"), std::string::npos) << text.out;
    auto bad = runHost({"interfaces", "--bogus"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "brivanteq: interfaces: unknown argument '--bogus'\n");
}

} // namespace

namespace {

TEST(Host, RunShowsTheDefaultStackAndStopsAfterItsTime)
{
    auto r = runHost({"run", "--for", "0.5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(startsWith(r.out, "started: in")) << r.out;
    EXPECT_NE(r.out.find(R"("object":"stack","sort":"IN_STACK","created":"true")"), std::string::npos) << r.out;
    EXPECT_TRUE(endsWith(r.out, "halted\n")) << r.out;
}

TEST(Host, RunWithAConfigurationFile)
{
    const std::string dir = toolstest::makeTempDir("host_run_");
    ASSERT_FALSE(dir.empty());
    // Written by hand: a boolean and a number where stores hold text.
    const std::string good = dir + "/good.json";
    std::ofstream(good) << R"({"objects": [{"name": "local", "sort": "IN_STACK", "config": {"flags": "IN_FLAG_LOOPBACK_ONLY"}},)"
                        << R"( {"name": "wire", "sort": "IN_NW_STACK", "config": {"status": false}}]})";
    auto r = runHost({"run", "--config", good, "--for", "0.3", "--write"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(R"("object":"local","sort":"IN_STACK","created":"true")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("object":"wire","sort":"IN_NW_STACK","created":"true")"), std::string::npos) << r.out;
    std::stringstream saved;
    saved << std::ifstream(good).rdbuf();
    EXPECT_NE(saved.str().find("\"status\": \"false\""), std::string::npos) << saved.str();

    const std::string bad = dir + "/bad.json";
    // (An unknown sort is another module's object and loads; a repeated name does not.)
    std::ofstream(bad) << R"({"objects": [{"name": "x", "sort": "IN_STACK"}, {"name": "x", "sort": "IN_STACK"}]})";
    auto b = runHost({"run", "--config", bad, "--for", "5"});
    EXPECT_EQ(b.code, 1);
    EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), 1) << b.err;
    EXPECT_NE(b.err.find(R"(duplicate object name "x")"), std::string::npos) << b.err;
    EXPECT_EQ(runHost({"run", "--write"}).code, 2);
}

} // namespace

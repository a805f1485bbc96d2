// The example configurations in examples/config: each loads with "brivanteq config" and creates
// every object it names.
#include <gtest/gtest.h>

#include <sched.h>

#include <dirent.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pb/pb_mem.h"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "tools_test_support.hpp"

namespace {

const std::string configDir = std::string(BRIVANTEQ_SOURCE_DIR) + "/examples/config";

// Runs the host in a network namespace of its own with only a loopback that is down, so that the
// lookups of a filter's DNS entries cannot leave the machine and an NW stack changes no interface
// of the host; code 77 when no namespace can be made.
toolstest::Result runIsolated(const std::vector<std::string> &args)
{
    const std::string dir = toolstest::makeTempDir("host_isolated_");
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(77);
        unsetenv("BRIVANTEQ_MODULE_PATH");
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
        std::vector<char *> argv{const_cast<char *>(host.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(host.c_str(), argv.data());
        _exit(127);
    }
    toolstest::Result r;
    if (pid > 0)
        r.code = toolstest::waitBounded(pid, 60000);
    r.out = toolstest::readFile(outPath);
    r.err = toolstest::readFile(errPath);
    return r;
}

std::string value(PB_STORE *store, const std::string &name, const char *key)
{
    PB_STORE *record = pbStoreStoreCstr(store, name.c_str(), -1);
    PB_STRING *v = record ? pbStoreValueCstr(record, key, -1) : nullptr;
    std::string out;
    if (v) {
        char *c = pbStringConvertToCstr(v, nullptr);
        out = c;
        pbMemFree(c);
    }
    pbObjRelease(v);
    pbObjRelease(record);
    return out;
}

struct Object {
    const char *name, *sort;
};

TEST(HostExampleConfig, EveryFileLoadsAndCreatesItsObjects)
{
    const struct {
        const char *file;
        std::vector<Object> objects;
        // Changes interfaces or asks DNS: run where neither reaches the host's interfaces or network.
        bool isolated;
    } cases[] = {
        {"loopback_stack.json", {{"local", "IN_STACK"}}, false},
        {"interface_stack.json", {{"lan", "IN_STACK"}}, false},
        {"qos_voice.json", {{"stack", "IN_STACK"}, {"voice", "IN_QOS_STACK"}}, false},
        {"nw_condition.json", {{"serviceAddress", "IN_NW_STACK"}}, true},
        {"filter.json", {{"stack", "IN_STACK"}, {"admitted", "IN_FILTER"}}, true},
        {"map_static.json", {{"stack", "IN_STACK"}, {"natRules", "IN_MAP_STATIC_STACK"}, {"nat", "IN_MAP_STACK"}},
         false},
    };
    std::set<std::string> listed;
    for (const auto &c : cases) {
        listed.insert(c.file);
        const std::vector<std::string> args = {"config", configDir + "/" + c.file};
        const toolstest::Result r = c.isolated ? runIsolated(args) : toolstest::runHost(args);
        if (r.code == 77) {
            std::printf("skipped: %s needs a network namespace of its own (root)\n", c.file);
            continue;
        }
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        PB_STRING *why = nullptr;
        PB_STORE *doc = pbStoreTryDecodeJsonCstr(r.out.c_str(), -1, &why);
        ASSERT_NE(doc, nullptr) << c.file << ": " << r.out;
        PB_STORE *status = pbStoreStoreCstr(doc, "status", -1);
        ASSERT_NE(status, nullptr) << r.out;
        EXPECT_EQ(pbStoreLength(status), static_cast<PB_INT>(c.objects.size())) << c.file << ": " << r.out;
        for (const Object &o : c.objects) {
            EXPECT_EQ(value(status, o.name, "sort"), o.sort) << c.file << " " << o.name;
            EXPECT_EQ(value(status, o.name, "created"), "true") << c.file << " " << o.name << ": " << r.out;
        }
        pbObjRelease(status);
        pbObjRelease(doc);
    }
    // A file added to the folder without a line above would go untested.
    DIR *dir = opendir(configDir.c_str());
    ASSERT_NE(dir, nullptr) << configDir;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
            EXPECT_TRUE(listed.count(name)) << name << " is not loaded by this test";
        }
    }
    closedir(dir);
}

} // namespace

// An old configuration file taken through the host's "config --write": migrated, created, saved, and
// equal to the expected current file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

std::string slurp(const std::string &path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

std::string take(PB_STRING *s)
{
    char *c = pbStringConvertToCstr(s, nullptr);
    std::string r(c);
    pbMemFree(c);
    pbObjRelease(s);
    return r;
}

pb::Ref<PB_STORE> decode(const std::string &text)
{
    PB_STRING *err = nullptr;
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(text.c_str(), (PB_INT)text.size(), &err));
    EXPECT_TRUE(s) << (err ? take(err) : std::string()) << "\n" << text;
    if (!s && err)
        pbObjRelease(err);
    return s;
}

// The module information records the live interfaces of this machine when the file is saved, so it is
// checked for presence and then left out of the comparison.
std::string withoutLiveInformation(const std::string &text)
{
    pb::Ref<PB_STORE> whole = decode(text);
    if (!whole)
        return text;
    pb::Ref<PB_STORE> current(pbStoreStoreCstr(whole.get(), "current", -1));
    pb::Ref<PB_STORE> modules(current ? pbStoreStoreCstr(current.get(), "modules", -1) : nullptr);
    pb::Ref<PB_STORE> in(modules ? pbStoreStoreCstr(modules.get(), "in", -1) : nullptr);
    pb::Ref<PB_STORE> info(in ? pbStoreStoreCstr(in.get(), "info", -1) : nullptr);
    EXPECT_TRUE(info && pb::Ref<PB_STORE>(pbStoreStoreCstr(info.get(), "interfaces", -1))) << text;
    if (!info)
        return text;
    pbStoreDelCstr(&in, "info", -1);
    pbStoreSetStoreCstr(&modules, "in", -1, in.get());
    pbStoreSetStoreCstr(&current, "modules", -1, modules.get());
    pbStoreSetStoreCstr(&whole, "current", -1, current.get());
    return take(pbStoreEncodeJson(whole.get(), PB_TRUE));
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/in_csupdate_test_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
        ASSERT_EQ(access(host.c_str(), X_OK), 0) << host;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Bounded: timeout ends the host by its pid if it does not end by itself.
    int configWrite(const std::string &path, std::string *out)
    {
        const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        const int status = std::system(("timeout 120 '" + host + "' config '" + path + "' --write >'" + outPath +
                                        "' 2>'" + errPath + "'")
                                           .c_str());
        *out = slurp(outPath) + slurp(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir, host;
};

TEST_F(ConfigFile, AnOldFileBecomesTheCurrentOneAndStaysItOnTheNextLoad)
{
    const std::string path = dir + "/configuration.json";
    std::ofstream(path) << slurp(std::string(IN_CSUPDATE_FIXTURES) + "/old.json");
    std::string out;
    ASSERT_EQ(configWrite(path, &out), 0) << out;
    // The TLS stack belongs to a module that is not loaded here: kept, shown as not created.
    EXPECT_NE(out.find("\"tls\": {\n      \"sort\": \"IN_TLS_STACK\",\n      \"created\": \"false\""), std::string::npos)
        << out;
    const std::string expected = slurp(std::string(IN_CSUPDATE_FIXTURES) + "/expected.json");
    const std::string written = slurp(path);
    EXPECT_EQ(withoutLiveInformation(written) + "\n", expected);

    // The saved file carries the current version, so nothing migrates again.
    ASSERT_EQ(configWrite(path, &out), 0) << out;
    EXPECT_EQ(withoutLiveInformation(slurp(path)) + "\n", expected);
}

} // namespace

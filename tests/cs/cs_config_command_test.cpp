// The host's "config" command, run as a program on files of this test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

std::string slurp(const std::string &path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

class ConfigCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cs_command_test_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
        if (access(host.c_str(), X_OK) != 0)
            GTEST_SKIP() << "host not built: " << host;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string &name, const std::string &content)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

    Outcome run(const std::string &args)
    {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const int status = std::system((host + " config " + args + " >'" + out + "' 2>'" + err + "'").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    std::string dir, host;
};

TEST_F(ConfigCommand, PrintsTheNormalizedConfigurationAndLeavesTheFileAlone)
{
    const std::string content =
        R"({"modules": {"in": {"version": "12.0"}}, "conditions": [{"name": "online", "value": "true"}]})";
    const std::string path = file("good.json", content);
    Outcome r = run("'" + path + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The running in module writes its own version; the condition is kept.
    EXPECT_NE(r.out.find("\"version\": \"20.0\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"online\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"status\""), std::string::npos) << r.out;
    EXPECT_EQ(slurp(path), content);
}

TEST_F(ConfigCommand, WriteStoresTheNormalizedFormWhichLoadsToTheSameOutput)
{
    const std::string path = file("w.json", R"({"conditions": [{"name": "b", "value": "false"}, {"name": "a", "value": "yes"}]})");
    Outcome first = run("'" + path + "' --write");
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string written = slurp(path);
    EXPECT_NE(written.find("\"20.0\""), std::string::npos) << written;
    Outcome second = run("'" + path + "'");
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
}

TEST_F(ConfigCommand, BadFilesGiveOneLineAndChangeNothingOnDisk)
{
    const struct {
        const char *name, *content, *expected;
    } cases[] = {
        {"name.json", R"({"objects": [{"name": "s 0", "sort": "IN_STACK"}]})", R"(invalid object name "s 0")"},
        {"dup.json", R"({"conditions": [{"name": "c"}, {"name": "c"}]})", R"(duplicate condition name "c")"},
        {"syntax.json", R"({"objects": [)", "line "},
    };
    for (const auto &c : cases) {
        const std::string path = file(c.name, c.content);
        Outcome r = run("'" + path + "' --write");
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err.rfind("brivanteq: " + path + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        EXPECT_EQ(slurp(path), c.content) << c.name;
    }
    Outcome missing = run("'" + dir + "/absent.json'");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
    EXPECT_EQ(run("").code, 2);
}

} // namespace

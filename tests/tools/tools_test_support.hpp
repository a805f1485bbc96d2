// Running the built host and reading what it wrote.
#ifndef TOOLS_TEST_SUPPORT_HPP
#define TOOLS_TEST_SUPPORT_HPP

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace toolstest {

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A fresh folder under the test temp folder.
inline std::string makeTempDir(const char *stem)
{
    std::string templ = std::string(::testing::TempDir()) + stem + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const char *dir = mkdtemp(buf.data());
    return dir ? std::string(dir) : std::string();
}

inline std::string fixtures(const char *set)
{
    return std::string(BRIVANTEQ_TOOLS_FIXTURES) + "/" + set;
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Waits for pid at most limitMs; a child still running then is killed, so a hanging host fails its
// test instead of the whole run. The exit code, or -1 when killed or not exited normally.
inline int waitBounded(pid_t pid, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000); // polling the child's exit, not synchronising on time
    }
}

// Runs the host with args; env entries are set (an empty value unsets). The module search path
// and module log are unset unless env gives them. A host that runs longer than limitMs is killed.
inline Result runHost(const std::vector<std::string> &args, std::map<std::string, std::string> env = {},
                      int limitMs = 60000)
{
    const std::string dir = makeTempDir("host_run_");
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    env.emplace("BRIVANTEQ_MODULE_PATH", "");
    env.emplace("BRIVANTEQ_TEST_MODULE_LOG", "");
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto &e : env) {
            if (e.second.empty())
                unsetenv(e.first.c_str());
            else
                setenv(e.first.c_str(), e.second.c_str(), 1);
        }
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char *> argv;
        const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
        argv.push_back(const_cast<char *>(host.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(host.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    if (pid > 0)
        r.code = waitBounded(pid, limitMs);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

} // namespace toolstest

#endif

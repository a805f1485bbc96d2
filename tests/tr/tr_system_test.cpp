// High-volume switch and the trace file, from calls and from the environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pb/pb_buffer.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_anchor.h"
#include "tr/tr_memory.h"
#include "tr/tr_system.h"

namespace {

std::vector<std::string> readLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The part of a trace file line after the time stamp: "#ID NAME what".
std::string event(const std::string &line)
{
    size_t z = line.find("Z ");
    return z == std::string::npos ? line : line.substr(z + 2);
}

std::string tempPath(const char *stem)
{
    return std::string(::testing::TempDir()) + stem + std::to_string(getpid());
}

TEST(TrSystem, HighVolumeSwitch)
{
    if (std::getenv("BRIVANTEQ_TRACE_HIGH_VOLUME"))
        GTEST_SKIP() << "environment sets high volume";
    EXPECT_FALSE(trSystemAcceptsHighVolumeMessages());
    trSystemSetAcceptsHighVolumeMessages(PB_TRUE);
    EXPECT_TRUE(trSystemAcceptsHighVolumeMessages());
    trSystemSetAcceptsHighVolumeMessages(PB_FALSE);
    EXPECT_FALSE(trSystemAcceptsHighVolumeMessages());
}

// The lines of the file that belong to one stream ("#ID NAME "), without that prefix.
std::vector<std::string> streamEvents(const std::vector<std::string> &lines, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        const std::string e = event(line);
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e.substr(prefix.size()));
    }
    return out;
}

TEST(TrSystem, FileGetsOneLinePerEventInStreamOrder)
{
    const std::string path = tempPath("tr_file_");
    std::remove(path.c_str());
    ASSERT_TRUE(trSystemSetFileCstr(path.c_str(), -1));
    PB_INT parentId, childId;
    {
        pb::Ref<TR_STREAM> parent(trStreamCreateCstr("TEST_FILE_PARENT", -1));
        parentId = trMemoryStreamId(parent.get());
        trStreamTextCstr(parent.get(), "[f()] two\nlines", -1);
        // A flush puts it in the file while the stream lives.
        ASSERT_TRUE(trSystemFlush());
        ASSERT_FALSE(readLines(path).empty());
        EXPECT_EQ(event(readLines(path).back()), "#" + std::to_string(parentId) + " TEST_FILE_PARENT text [f()] two\\nlines");
        trStreamTextCstr(parent.get(), "[g()] tab\tback\\slash\x01" "end", -1);
        pb::Ref<PB_STRING> v(pbStringCreateFromCstr("x", -1));
        trStreamSetPropertyCstrString(parent.get(), "name", -1, v.get());
        trStreamSetNotable(parent.get());
        const uint8_t bytes[] = {0xde, 0xad};
        pb::Ref<PB_BUFFER> b(pbBufferCreateFromBytesCopy(bytes, 2));
        trStreamMessageCstr(parent.get(), 1, pbBufferObj(b.get()), "[s()] sent", -1);
        pb::Ref<TR_ANCHOR> a(trAnchorCreateWithAnnotationCstr(parent.get(), 10, "sub", -1));
        pb::Ref<TR_STREAM> child(trStreamCreateCstr("TEST_FILE_CHILD", -1));
        childId = trMemoryStreamId(child.get());
        trAnchorComplete(a.get(), child.get());
    }
    // Closing writes what is still buffered.
    ASSERT_TRUE(trSystemSetFileCstr(nullptr, 0));
    const std::string p = "#" + std::to_string(parentId) + " TEST_FILE_PARENT ";
    const std::string c = "#" + std::to_string(childId) + " TEST_FILE_CHILD ";
    const std::vector<std::string> lines = readLines(path);
    EXPECT_EQ(streamEvents(lines, p), (std::vector<std::string>{
                                          "create",
                                          "text [f()] two\\nlines",
                                          "text [g()] tab\\tback\\\\slash\\x01end",
                                          "property name=\"x\"",
                                          "notable set",
                                          "message kind=1 payload=PB_BUFFER 2 bytes dead [s()] sent",
                                          "end",
                                      }));
    EXPECT_EQ(streamEvents(lines, c), (std::vector<std::string>{
                                          "create",
                                          "link parent=" + p + "kind=10 at=3 annotation=\"sub\"",
                                          "end",
                                      }));
    EXPECT_EQ(lines.size(), 10u);
    // Lines begin with a UTC time stamp.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].find(" #"), std::string("2026-12-22 17:19:06.123Z").size());
    std::remove(path.c_str());
}

TEST(TrSystem, FileThatCannotBeOpenedIsRefused)
{
    EXPECT_FALSE(trSystemSetFileCstr("/nonexistent-dir/trace.log", -1));
}

// Runs this test binary again as a child with one test and the given environment; the child's
// report goes to /dev/null. Returns the wait status, or -1.
int runChild(const char *test, const std::vector<std::pair<std::string, std::string>> &env)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setenv("BRIVANTEQ_TR_TEST_CHILD", test, 1);
        for (const auto &e : env)
            setenv(e.first.c_str(), e.second.c_str(), 1);
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        const std::string filter = std::string("--gtest_filter=TrSystemChild.") + test;
        execl("/proc/self/exe", "test_tr", filter.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

bool isChild(const char *test)
{
    const char *v = std::getenv("BRIVANTEQ_TR_TEST_CHILD");
    return v && std::strcmp(v, test) == 0;
}

TEST(TrSystemChild, EnvironmentSettings)
{
    if (!isChild("EnvironmentSettings"))
        GTEST_SKIP() << "runs only as the child of EnvironmentTurnsOnHighVolumeAndFile";
    ASSERT_TRUE(trSystemAcceptsHighVolumeMessages());
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_FROM_ENVIRONMENT", -1));
    trStreamTextCstr(s.get(), "[env()] written", -1);
}

TEST(TrSystem, EnvironmentTurnsOnHighVolumeAndFile)
{
    if (std::getenv("BRIVANTEQ_TR_TEST_CHILD"))
        GTEST_SKIP();
    const std::string path = tempPath("tr_env_");
    std::remove(path.c_str());
    const int status = runChild("EnvironmentSettings", {{"BRIVANTEQ_TRACE_HIGH_VOLUME", "1"}, {"BRIVANTEQ_TRACE_FILE", path}});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bool found = false;
    for (const std::string &line : readLines(path))
        found = found || event(line).find("TEST_FROM_ENVIRONMENT text [env()] written") != std::string::npos;
    EXPECT_TRUE(found);
    std::remove(path.c_str());
}

constexpr int kChildThreads = 4, kChildLines = 5000;

// Writers on their own threads and streams, plus one stream that all threads write in turn.
void writeFromThreads()
{
    pb::Ref<TR_STREAM> shared(trStreamCreateCstr("TEST_CHILD_SHARED", -1));
    std::mutex turn;
    int next = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kChildThreads; ++t) {
        workers.emplace_back([&, t] {
            const std::string name = "TEST_CHILD_" + std::to_string(t);
            pb::Ref<TR_STREAM> own(trStreamCreateCstr(name.c_str(), -1));
            for (int i = 0; i < kChildLines; ++i) {
                trStreamTextFormatCstr(own.get(), "[w()] %i", -1, static_cast<PB_INT>(i));
                if (i % 50 == 0) {
                    // The shared stream's numbers are taken under a lock, so they are its order.
                    std::lock_guard<std::mutex> lock(turn);
                    trStreamTextFormatCstr(shared.get(), "[s()] %i", -1, static_cast<PB_INT>(next++));
                }
            }
            // Freed before the end: its lines still reach the file.
        });
    }
    for (std::thread &w : workers)
        w.join();
}

TEST(TrSystemChild, WritesFromThreadsAndExits)
{
    if (!isChild("WritesFromThreadsAndExits"))
        GTEST_SKIP() << "runs only as the child of FileHasEveryLineInOrderAfterExitAndAbort";
    writeFromThreads();
}

TEST(TrSystemChild, WritesFromThreadsAndAborts)
{
    if (!isChild("WritesFromThreadsAndAborts"))
        GTEST_SKIP() << "runs only as the child of FileHasEveryLineInOrderAfterExitAndAbort";
    writeFromThreads();
    PB_ABORT("the test aborts on purpose");
}

// Text numbers of one stream's "text [x()] N" lines in file order.
std::vector<int> numbers(const std::vector<std::string> &lines, const std::string &name)
{
    std::vector<int> out;
    const std::string key = " " + name + " text [";
    for (const std::string &line : lines) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        const size_t close = line.find("] ", at + key.size());
        if (close != std::string::npos)
            out.push_back(std::atoi(line.c_str() + close + 2));
    }
    return out;
}

TEST(TrSystem, FileHasEveryLineInOrderAfterExitAndAbort)
{
    if (std::getenv("BRIVANTEQ_TR_TEST_CHILD"))
        GTEST_SKIP();
    for (const char *test : {"WritesFromThreadsAndExits", "WritesFromThreadsAndAborts"}) {
        SCOPED_TRACE(test);
        const bool aborts = std::string(test).find("Aborts") != std::string::npos;
        const std::string path = tempPath("tr_child_");
        std::remove(path.c_str());
        const int status = runChild(test, {{"BRIVANTEQ_TRACE_FILE", path}});
        if (aborts) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGABRT);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        const std::vector<std::string> lines = readLines(path);
        std::vector<int> want(kChildLines);
        for (int i = 0; i < kChildLines; ++i)
            want[static_cast<size_t>(i)] = i;
        for (int t = 0; t < kChildThreads; ++t)
            EXPECT_EQ(numbers(lines, "TEST_CHILD_" + std::to_string(t)), want) << t;
        std::vector<int> shared(static_cast<size_t>(kChildThreads * kChildLines / 50));
        for (size_t i = 0; i < shared.size(); ++i)
            shared[i] = static_cast<int>(i);
        EXPECT_EQ(numbers(lines, "TEST_CHILD_SHARED"), shared);
        std::remove(path.c_str());
    }
}

} // namespace

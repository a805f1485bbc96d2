// The trace file writer. Callers append finished lines to their record's pending buffer (one small
// lock per record, so threads on their own streams do not meet) and a writer thread moves the
// buffers to the file in large writes. Lines of one stream keep their order; lines of different
// streams are ordered by their time stamps. What is pending reaches the file at exit, on abort
// (SIGABRT) and when trSystemFlush or trSystemSetFileCstr asks.
#ifndef TR_FILE_HPP
#define TR_FILE_HPP

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pb/pb_base.h"

struct iovec;

namespace tr {

struct Pending {
    std::mutex mutex;
    std::string bytes;
    size_t counted = 0;    // part of bytes added to the writer's pending total
    bool queued = false;   // in the writer's list
};

class FileWriter {
public:
    static FileWriter &instance();

    // Whether a trace file is open; writers skip building line texts when not.
    bool writing() const { return open_.load(std::memory_order_relaxed); }
    // Hands over one event line: "TIME #id name what\n", what being head and then tail with its
    // control characters escaped (tr::appendOneLine).
    void line(const std::shared_ptr<Pending> &pending, PB_INT id, std::string_view name, std::string_view head,
              std::string_view tail = {});
    // Flushes, then writes to the file at path from now on (appending); null stops writing.
    bool setFile(const char *path);
    // Waits (bounded) until every line handed over so far is in the file.
    bool flush();

private:
    FileWriter();
    void start();
    void run();
    // Moves what the pending buffers hold to the file.
    void pass(std::vector<std::shared_ptr<Pending>> &work);
    void writeOut(const char *data, size_t n);
    void writeOutv(struct iovec *iov, int count);
    void wake();
    void shutdown();
    void waitForRoom();
    static void atExit();
    static void onAbort(int sig);
    static void beforeFork();
    static void afterForkParent();
    static void afterForkChild();

    std::mutex setMutex_;       // one setFile at a time
    std::mutex writeMutex_;     // the file descriptor and writes to it
    int fd_ = -1;
    std::atomic<bool> open_{false};

    std::mutex stateMutex_;     // the fields below
    std::condition_variable passDone_;
    std::vector<std::shared_ptr<Pending>> dirty_;
    uint64_t requested_ = 0;    // flush requests
    uint64_t done_ = 0;         // requests served by a finished pass
    bool stop_ = false;
    std::thread *thread_ = nullptr;   // left behind, not joined, in a forked child
    bool exiting_ = false;      // after the exit flush no thread starts again
    std::atomic<bool> running_{false};   // the writer thread takes the buffers
    std::atomic<long> writerTid_{0};
    std::atomic<int64_t> pendingBytes_{0};

    int wakeFd_ = -1;           // eventfd the writer thread polls
    int ackFd_ = -1;            // eventfd the abort handler waits on
    std::atomic<bool> abortRequested_{false};
};

} // namespace tr

#endif

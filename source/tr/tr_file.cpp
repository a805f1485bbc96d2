#include "tr/tr_file.hpp"

#include <sys/uio.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tr/tr_registry.hpp"

namespace tr {

namespace {

constexpr int kPassMs = 20;                       // how long a line may wait for the writer
constexpr size_t kBlock = 256 * 1024;             // bytes per write
constexpr size_t kCountStep = 64 * 1024;          // pending bytes are counted in steps this large
constexpr int64_t kMaxPending = 64 * 1024 * 1024; // writers wait for the file above this

std::atomic<FileWriter *> abortWriter{nullptr};
struct sigaction previousAbortAction;

long currentTid()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// "2026-12-22 17:19:06.123Z"; the part up to the second is formatted once a second per thread.
void appendStamp(std::string &out)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Small: the library's thread-local storage is kept within 64 bytes.
    thread_local time_t cachedSecond = -1;
    thread_local char prefix[20];
    if (ts.tv_sec != cachedSecond) {
        struct tm tm;
        gmtime_r(&ts.tv_sec, &tm);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        std::memcpy(prefix, text, sizeof prefix - 1);
        prefix[sizeof prefix - 1] = '\0';
        cachedSecond = ts.tv_sec;
    }
    out += prefix;
    const int ms = static_cast<int>(ts.tv_nsec / 1000000) % 1000;
    const char tail[5] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                          static_cast<char>('0' + ms % 10), 'Z'};
    out.append(tail, 5);
}

void appendLine(std::string &out, PB_INT id, std::string_view name, std::string_view head, std::string_view tail)
{
    appendStamp(out);
    char num[24];
    num[0] = ' ';
    num[1] = '#';
    char *end = std::to_chars(num + 2, num + sizeof num - 1, static_cast<long long>(id)).ptr;
    *end++ = ' ';
    out.append(num, static_cast<size_t>(end - num));
    out += name;
    out += ' ';
    out += head;
    appendOneLine(out, tail.data(), tail.size());
    out += '\n';
}

void writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

FileWriter &FileWriter::instance()
{
    // Never destroyed: streams may be freed by static destructors after the exit flush.
    static FileWriter *writer = new FileWriter;
    return *writer;
}

FileWriter::FileWriter()
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ackFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const char *path = std::getenv("BRIVANTEQ_TRACE_FILE");
    if (path && *path)
        setFile(path);
}

void FileWriter::line(const std::shared_ptr<Pending> &pending, PB_INT id, std::string_view name,
                      std::string_view head, std::string_view tail)
{
    Pending &p = *pending;
    if (!running_.load(std::memory_order_acquire)) {
        // No writer thread (after the exit flush, or in a forked child): straight to the file,
        // after whatever this stream still had waiting.
        std::lock_guard<std::mutex> lock(p.mutex);
        appendLine(p.bytes, id, name, head, tail);
        pendingBytes_.fetch_sub(static_cast<int64_t>(p.counted), std::memory_order_relaxed);
        p.counted = 0;
        writeOut(p.bytes.data(), p.bytes.size());
        p.bytes.clear();
        return;
    }
    bool queue = false, full = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        appendLine(p.bytes, id, name, head, tail);
        if (!p.queued) {
            p.queued = true;
            queue = true;
        }
        if (p.bytes.size() - p.counted >= kCountStep) {
            const int64_t add = static_cast<int64_t>(p.bytes.size() - p.counted);
            p.counted = p.bytes.size();
            full = pendingBytes_.fetch_add(add, std::memory_order_relaxed) + add > kMaxPending;
        }
    }
    if (queue) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        dirty_.push_back(pending);
    }
    if (full)
        waitForRoom();
}

void FileWriter::waitForRoom()
{
    // The file is slower than the writers: they wait for it rather than let memory grow, each
    // wait bounded so that a stuck file cannot stop the program.
    wake();
    std::unique_lock<std::mutex> lock(stateMutex_);
    for (int i = 0; i < 50 && running_.load() && pendingBytes_.load(std::memory_order_relaxed) > kMaxPending / 2; ++i)
        passDone_.wait_for(lock, std::chrono::milliseconds(100));
}

void FileWriter::wake()
{
    const uint64_t one = 1;
    ssize_t r = ::write(wakeFd_, &one, sizeof one);
    (void)r;
}

bool FileWriter::setFile(const char *path)
{
    std::lock_guard<std::mutex> set(setMutex_);
    flush();
    int fd = -1;
    if (path)
        fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
        open_ = fd >= 0;
    }
    if (fd >= 0)
        start();
    return !path || fd >= 0;
}

bool FileWriter::flush()
{
    if (!running_.load(std::memory_order_acquire)) {
        std::vector<std::shared_ptr<Pending>> work;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            work.swap(dirty_);
        }
        pass(work);
        return true;
    }
    uint64_t want;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        want = ++requested_;
    }
    wake();
    std::unique_lock<std::mutex> lock(stateMutex_);
    return passDone_.wait_for(lock, std::chrono::seconds(10), [&] { return done_ >= want || !running_.load(); });
}

void FileWriter::start()
{
    if (running_.load())
        return;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (exiting_)
            return;
        stop_ = false;
    }
    thread_ = new std::thread(&FileWriter::run, this);
    running_.store(true, std::memory_order_release);
    static std::once_flag hooks;
    std::call_once(hooks, [this] {
        abortWriter = this;
        std::atexit(atExit);
        pthread_atfork(beforeFork, afterForkParent, afterForkChild);
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onAbort;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGABRT, &sa, &previousAbortAction);
    });
}

void FileWriter::run()
{
    writerTid_ = currentTid();
    for (;;) {
        struct pollfd pfd = {wakeFd_, POLLIN, 0};
        // Idle without a file: flush requests and the exit still wake it.
        ::poll(&pfd, 1, open_.load(std::memory_order_relaxed) ? kPassMs : 1000);
        uint64_t value;
        ssize_t r = ::read(wakeFd_, &value, sizeof value);
        (void)r;
        const bool abortPass = abortRequested_.exchange(false);
        std::vector<std::shared_ptr<Pending>> work;
        uint64_t serves;
        bool stop;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            work.swap(dirty_);
            serves = requested_;
            stop = stop_;
        }
        pass(work);
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            if (serves > done_)
                done_ = serves;
        }
        passDone_.notify_all();
        if (abortPass) {
            const uint64_t one = 1;
            r = ::write(ackFd_, &one, sizeof one);
        }
        if (stop)
            return;
    }
}

void FileWriter::pass(std::vector<std::shared_ptr<Pending>> &work)
{
    // Each stream's bytes go out as they are, many streams to one writev.
    constexpr size_t kBatch = 64;
    std::vector<std::string> taken;
    taken.reserve(std::min(work.size(), kBatch));
    size_t bytes = 0;
    auto writeBatch = [&] {
        struct iovec iov[kBatch];
        for (size_t i = 0; i < taken.size(); ++i)
            iov[i] = {taken[i].data(), taken[i].size()};
        writeOutv(iov, static_cast<int>(taken.size()));
        taken.clear();
        bytes = 0;
    };
    for (const std::shared_ptr<Pending> &p : work) {
        std::string t;
        size_t counted;
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            t.swap(p->bytes);
            // A busy stream gets room for as much again, so that it does not grow its buffer anew
            // after every pass.
            p->bytes.reserve(std::min<size_t>(t.size(), kBlock));
            p->queued = false;
            counted = p->counted;
            p->counted = 0;
        }
        pendingBytes_.fetch_sub(static_cast<int64_t>(counted), std::memory_order_relaxed);
        if (t.empty())
            continue;
        bytes += t.size();
        taken.push_back(std::move(t));
        if (taken.size() == kBatch || bytes >= kBlock)
            writeBatch();
    }
    if (!taken.empty())
        writeBatch();
    work.clear();
}

void FileWriter::writeOutv(struct iovec *iov, int count)
{
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (fd_ < 0)
        return;
    while (count > 0) {
        const ssize_t w = ::writev(fd_, iov, count);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Past what was written: whole buffers, then part of one.
        size_t left = static_cast<size_t>(w);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
}

void FileWriter::writeOut(const char *data, size_t n)
{
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (fd_ >= 0)
        writeAll(fd_, data, n);
}

void FileWriter::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        exiting_ = true;
        stop_ = true;
    }
    if (running_.load()) {
        wake();
        if (thread_) {
            thread_->join();
            delete thread_;
            thread_ = nullptr;
        }
        running_ = false;
        passDone_.notify_all();
    }
    // Lines handed over while the thread was stopping.
    flush();
}

void FileWriter::atExit()
{
    instance().shutdown();
}

void FileWriter::onAbort(int sig)
{
    // Only async-signal-safe calls: the writer thread does the flushing, this waits a bounded time
    // for it (it cannot help when the aborting thread holds a lock the writer needs).
    FileWriter *w = abortWriter.load();
    if (w && w->running_.load() && w->writerTid_.load() != currentTid()) {
        w->abortRequested_.store(true);
        const uint64_t one = 1;
        ssize_t r = ::write(w->wakeFd_, &one, sizeof one);
        (void)r;
        struct pollfd pfd = {w->ackFd_, POLLIN, 0};
        ::poll(&pfd, 1, 2000);
    }
    sigaction(SIGABRT, &previousAbortAction, nullptr);
    raise(sig);
}

void FileWriter::beforeFork()
{
    FileWriter &w = instance();
    w.stateMutex_.lock();
    w.writeMutex_.lock();
}

void FileWriter::afterForkParent()
{
    FileWriter &w = instance();
    w.writeMutex_.unlock();
    w.stateMutex_.unlock();
}

void FileWriter::afterForkChild()
{
    // The writer thread stayed in the parent, which also writes what was pending: the child
    // forgets it and writes its own lines directly.
    FileWriter &w = instance();
    for (const std::shared_ptr<Pending> &p : w.dirty_) {
        if (p->mutex.try_lock()) {
            p->bytes.clear();
            p->counted = 0;
            p->queued = false;
            p->mutex.unlock();
        }
    }
    w.dirty_.clear();
    w.pendingBytes_ = 0;
    w.running_ = false;
    w.thread_ = nullptr;
    w.writeMutex_.unlock();
    w.stateMutex_.unlock();
}

} // namespace tr

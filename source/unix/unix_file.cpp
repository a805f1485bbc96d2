#include "unix/unix_file.h"
#include "unix/unix_reactor.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "pb/pb_alertable.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"

using unix_imp::FileCore;

struct UNIX_FILE {
    PB___OBJ_HEADER header;
    std::shared_ptr<FileCore> core;
    PB_INT flags = 0;
    uint64_t token = 0;
};

static void fileFree(PB_OBJ *obj)
{
    auto *f = reinterpret_cast<UNIX_FILE *>(obj);
    FileCore &c = *f->core;
    const int fd = c.fd;
    // Out of the reactor first, then closed: the descriptor number may be reused at once.
    if (c.watch == unix_imp::Watch::Kernel)
        unix_imp::reactorRemove(f->token, fd);
    std::vector<PB_ALERTABLE *> waiters;
    std::vector<PB_SIGNALABLE *> errorWatchers;
    {
        // The reactor may still hold the core for an event in flight: it must not read the
        // descriptor after this, and the waiters are ours to drop now rather than whenever it lets go.
        std::lock_guard<std::mutex> lock(c.mutex);
        c.closed = true;
        waiters.swap(c.readWaiters);
        waiters.insert(waiters.end(), c.writeWaiters.begin(), c.writeWaiters.end());
        c.writeWaiters.clear();
        errorWatchers.swap(c.errorWatchers);
    }
    close(fd);
    for (auto *a : waiters)
        pbObjRelease(a);
    for (auto *s : errorWatchers)
        pbObjRelease(s);
    f->~UNIX_FILE();
}

PB_EXPORT extern const PB_SORT unix___sort_UNIX_FILE = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "UNIX_FILE", fileFree, nullptr, nullptr, {}};
PB_TYPE_DEFINE(unixFile, UNIX_FILE, unix___sort_UNIX_FILE)

namespace {

// Registers the descriptor; on a refusal other than EPERM returns null with *error set and keeps
// the descriptor open, unless keepFailed asks for a file in the failed state instead.
UNIX_FILE *create(PB_INT descriptor, PB_INT flags, bool keepFailed, PB_INT *error)
{
    PB_ASSERT(descriptor >= 0 && descriptor <= INT32_MAX);
    const int fd = (int)descriptor;
    if (!(flags & UNIX_FILE_FLAG_NONBLOCKING)) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl >= 0 && !(fl & O_NONBLOCK))
            fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        const int fdfl = fcntl(fd, F_GETFD);
        if (fdfl >= 0 && !(fdfl & FD_CLOEXEC))
            fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC);
    }

    auto core = std::make_shared<FileCore>();
    FileCore &c = *core;
    c.fd = fd;
    c.datagram = flags & UNIX_FILE_FLAG_DATAGRAM;
    if (flags & UNIX_FILE_FLAG_POLL_READ)
        c.interest |= EPOLLIN;
    if (flags & UNIX_FILE_FLAG_POLL_WRITE)
        c.interest |= EPOLLOUT;
    uint64_t token = 0;
    int failure = 0;
    if (!unix_imp::reactorAdd(core, &token)) {
        failure = errno;
        if (failure == EPERM) {
            failure = 0;
            c.watch = unix_imp::Watch::AlwaysReady;
        } else if (!keepFailed) {
            if (error)
                *error = failure;
            errno = failure;
            return nullptr;
        } else {
            c.watch = unix_imp::Watch::Failed;
            c.errorStays = true;
        }
    }
    if (c.watch != unix_imp::Watch::Kernel) {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.readReady = c.writeReady = true;
        c.errorAsserted = c.watch == unix_imp::Watch::Failed;
    }

    UNIX_FILE *f = pb::create<UNIX_FILE>(&unix___sort_UNIX_FILE);
    f->flags = flags;
    f->core = std::move(core);
    f->token = token;
    if (error)
        *error = 0;
    return f;
}

} // namespace

UNIX_FILE *unixFileCreate(PB_INT descriptor, PB_INT flags) { return create(descriptor, flags, true, nullptr); }

UNIX_FILE *unixFileTryCreate(PB_INT descriptor, PB_INT flags, PB_INT *error)
{
    return create(descriptor, flags, false, error);
}

PB_INT unixFileDescriptor(UNIX_FILE *f)
{
    PB_ASSERT(f);
    return f->core->fd;
}

PB_INT unixFileFlags(UNIX_FILE *f)
{
    PB_ASSERT(f);
    return f->flags;
}

namespace {

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

// After EAGAIN: the direction is no longer ready, unless a report arrived since the operation began.
void clearReady(FileCore &c, bool read, uint64_t seqBefore)
{
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.watch == unix_imp::Watch::AlwaysReady)
        return;
    if (read && c.readSeq.load(std::memory_order_relaxed) == seqBefore)
        c.readReady = false;
    if (!read && c.writeSeq.load(std::memory_order_relaxed) == seqBefore)
        c.writeReady = false;
}

// A datagram file's pending poll error, taken for the receive that reports it (0: none). The
// error signal is cleared, so that the next error asserts it again.
int takePendingError(FileCore &c)
{
    std::lock_guard<std::mutex> lock(c.mutex);
    const int e = c.pendingError;
    if (!e)
        return 0;
    c.pendingError = 0;
    c.hasPendingError.store(false, std::memory_order_relaxed);
    if (!c.errorStays)
        c.errorAsserted = false;
    return e;
}

PB_BOOL fail(int e, PB_INT *error)
{
    if (error)
        *error = e;
    errno = e;
    return PB_FALSE;
}

// Runs one non-blocking call; maintains readiness, hands the error code back through *error and
// leaves it in errno.
template <class Call>
PB_BOOL io(UNIX_FILE *f, bool read, PB_INT *count, PB_INT *error, Call call)
{
    FileCore &c = *f->core;
    std::atomic<uint64_t> &seq = read ? c.readSeq : c.writeSeq;
    const uint64_t before = seq.load(std::memory_order_acquire);
    ssize_t r;
    do
        r = call(c.fd);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        int e = errno;
        if (wouldBlock(e)) {
            clearReady(c, read, before);
            e = EAGAIN;
        }
        return fail(e, error);
    }
    if (count)
        *count = r;
    if (error)
        *error = 0;
    return PB_TRUE;
}

// A receive on a datagram file reports a pending poll error before it reads anything.
PB_BOOL receive(UNIX_FILE *f, PB_INT *count, PB_INT flags, PB_INT *error, const auto &call)
{
    FileCore &c = *f->core;
    if (c.datagram && !(flags & MSG_ERRQUEUE) && c.hasPendingError.load(std::memory_order_acquire))
        if (const int e = takePendingError(c))
            return fail(e, error);
    return io(f, true, count, error, call);
}

void addWaiter(UNIX_FILE *f, bool read, PB_ALERTABLE *a)
{
    PB_ASSERT(a);
    FileCore &c = *f->core;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const bool ready = read ? c.readReady : c.writeReady;
        if (!ready) {
            auto &list = read ? c.readWaiters : c.writeWaiters;
            if (std::find(list.begin(), list.end(), a) == list.end()) {
                pbObjRetain(a);
                list.push_back(a);
            }
            const uint32_t want = read ? EPOLLIN : EPOLLOUT;
            if (c.watch == unix_imp::Watch::Kernel && !(c.interest & want)) {
                c.interest |= want;
                unix_imp::reactorModify(c, f->token);
            }
            return;
        }
    }
    pb___AlertableAlert(a);
}

void delWaiter(UNIX_FILE *f, bool read, PB_ALERTABLE *a)
{
    PB_ASSERT(a);
    FileCore &c = *f->core;
    PB_ALERTABLE *removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto &list = read ? c.readWaiters : c.writeWaiters;
        auto it = std::find(list.begin(), list.end(), a);
        if (it != list.end()) {
            removed = *it;
            list.erase(it);
        }
    }
    pbObjRelease(removed);
}

} // namespace

PB_BOOL unixFileTrySend(UNIX_FILE *f, const void *bytes, PB_INT byteCount, PB_INT *bytesSent, PB_INT flags,
                        PB_INT *error)
{
    PB_ASSERT(f);
    PB_ASSERT(byteCount >= 0 && (bytes || byteCount == 0));
    return io(f, false, bytesSent, error,
              [&](int fd) { return send(fd, bytes, (size_t)byteCount, (int)flags | MSG_NOSIGNAL | MSG_DONTWAIT); });
}

PB_BOOL unixFileTryRecv(UNIX_FILE *f, void *bytes, PB_INT capacity, PB_INT *bytesReceived, PB_INT flags,
                        PB_INT *error)
{
    PB_ASSERT(f);
    PB_ASSERT(capacity >= 0 && (bytes || capacity == 0));
    return receive(f, bytesReceived, flags, error, [&](int fd) {
        ssize_t r = recv(fd, bytes, (size_t)capacity, (int)flags | MSG_DONTWAIT);
        // Not a socket (a pipe, a terminal): the same with read().
        if (r < 0 && errno == ENOTSOCK && flags == 0)
            r = read(fd, bytes, (size_t)capacity);
        return r;
    });
}

PB_BOOL unixFileTrySendto(UNIX_FILE *f, const void *bytes, PB_INT byteCount, PB_INT *bytesSent,
                          const struct sockaddr *address, PB_INT addressLength, PB_INT flags, PB_INT *error)
{
    PB_ASSERT(f);
    PB_ASSERT(byteCount >= 0 && (bytes || byteCount == 0));
    PB_ASSERT(addressLength >= 0 && (address || addressLength == 0));
    return io(f, false, bytesSent, error, [&](int fd) {
        return sendto(fd, bytes, (size_t)byteCount, (int)flags | MSG_NOSIGNAL | MSG_DONTWAIT, address,
                      (socklen_t)addressLength);
    });
}

PB_BOOL unixFileTryRecvfrom(UNIX_FILE *f, void *bytes, PB_INT capacity, PB_INT *bytesReceived,
                            struct sockaddr *address, PB_INT *addressLength, PB_INT flags, PB_INT *error)
{
    PB_ASSERT(f);
    PB_ASSERT(capacity >= 0 && (bytes || capacity == 0));
    PB_ASSERT(!address || (addressLength && *addressLength >= 0));
    socklen_t len = address ? (socklen_t)*addressLength : 0;
    PB_BOOL ok = receive(f, bytesReceived, flags, error, [&](int fd) {
        return recvfrom(fd, bytes, (size_t)capacity, (int)flags | MSG_DONTWAIT, address, address ? &len : nullptr);
    });
    if (ok && address)
        *addressLength = len;
    return ok;
}

PB_BOOL unixFileTryAccept(UNIX_FILE *f, PB_INT *descriptor, struct sockaddr *address, PB_INT *addressLength,
                          PB_INT *error)
{
    PB_ASSERT(f);
    PB_ASSERT(descriptor);
    PB_ASSERT(!address || (addressLength && *addressLength >= 0));
    socklen_t len = address ? (socklen_t)*addressLength : 0;
    PB_INT fd = -1;
    PB_BOOL ok = io(f, true, &fd, error, [&](int lfd) {
        return (ssize_t)accept4(lfd, address, address ? &len : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    });
    if (ok) {
        *descriptor = fd;
        if (address)
            *addressLength = len;
    }
    return ok;
}

PB_BOOL unixFileSend(UNIX_FILE *f, const void *bytes, PB_INT byteCount, PB_INT *bytesSent, PB_INT flags)
{
    return unixFileTrySend(f, bytes, byteCount, bytesSent, flags, nullptr);
}

PB_BOOL unixFileRecv(UNIX_FILE *f, void *bytes, PB_INT capacity, PB_INT *bytesReceived, PB_INT flags)
{
    return unixFileTryRecv(f, bytes, capacity, bytesReceived, flags, nullptr);
}

PB_BOOL unixFileSendto(UNIX_FILE *f, const void *bytes, PB_INT byteCount, PB_INT *bytesSent,
                       const struct sockaddr *address, PB_INT addressLength, PB_INT flags)
{
    return unixFileTrySendto(f, bytes, byteCount, bytesSent, address, addressLength, flags, nullptr);
}

PB_BOOL unixFileRecvfrom(UNIX_FILE *f, void *bytes, PB_INT capacity, PB_INT *bytesReceived,
                         struct sockaddr *address, PB_INT *addressLength, PB_INT flags)
{
    return unixFileTryRecvfrom(f, bytes, capacity, bytesReceived, address, addressLength, flags, nullptr);
}

PB_BOOL unixFileAccept(UNIX_FILE *f, PB_INT *descriptor, struct sockaddr *address, PB_INT *addressLength)
{
    return unixFileTryAccept(f, descriptor, address, addressLength, nullptr);
}

PB_BOOL unixFilePollRead(UNIX_FILE *f)
{
    PB_ASSERT(f);
    std::lock_guard<std::mutex> lock(f->core->mutex);
    return f->core->readReady;
}

PB_BOOL unixFilePollWrite(UNIX_FILE *f)
{
    PB_ASSERT(f);
    std::lock_guard<std::mutex> lock(f->core->mutex);
    return f->core->writeReady;
}

PB_BOOL unixFilePollError(UNIX_FILE *f)
{
    PB_ASSERT(f);
    FileCore &c = *f->core;
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.errorStays || c.pendingError != 0;
}

void unixFilePollReadAddAlertable(UNIX_FILE *f, PB_ALERTABLE *a) { PB_ASSERT(f); addWaiter(f, true, a); }
void unixFilePollReadDelAlertable(UNIX_FILE *f, PB_ALERTABLE *a) { PB_ASSERT(f); delWaiter(f, true, a); }
void unixFilePollWriteAddAlertable(UNIX_FILE *f, PB_ALERTABLE *a) { PB_ASSERT(f); addWaiter(f, false, a); }
void unixFilePollWriteDelAlertable(UNIX_FILE *f, PB_ALERTABLE *a) { PB_ASSERT(f); delWaiter(f, false, a); }

void unixFilePollErrorAddSignalable(UNIX_FILE *f, PB_SIGNALABLE *s)
{
    PB_ASSERT(f);
    PB_ASSERT(s);
    FileCore &c = *f->core;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.errorAsserted) {
            if (std::find(c.errorWatchers.begin(), c.errorWatchers.end(), s) == c.errorWatchers.end()) {
                pbObjRetain(s);
                c.errorWatchers.push_back(s);
            }
            return;
        }
    }
    // Outside the lock, as a signal calls it: the signalable may run its process at once.
    pb___SignalableSignal(s);
}

void unixFilePollErrorDelSignalable(UNIX_FILE *f, PB_SIGNALABLE *s)
{
    PB_ASSERT(f);
    PB_ASSERT(s);
    FileCore &c = *f->core;
    PB_SIGNALABLE *removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = std::find(c.errorWatchers.begin(), c.errorWatchers.end(), s);
        if (it != c.errorWatchers.end()) {
            removed = *it;
            *it = c.errorWatchers.back();
            c.errorWatchers.pop_back();
        }
    }
    pbObjRelease(removed);
}

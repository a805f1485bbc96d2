#include "unix/unix_reactor.hpp"

#include <cerrno>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>

#include "pb/pb_base.h"

namespace unix_imp {

FileCore::~FileCore()
{
    for (auto *a : readWaiters)
        pbObjRelease(a);
    for (auto *a : writeWaiters)
        pbObjRelease(a);
    for (auto *s : errorWatchers)
        pbObjRelease(s);
}

namespace {

// Token -> core, split into shards so that threads opening and closing files rarely meet the
// reactor's per-event lookup on the same lock.
constexpr size_t kShards = 16;

struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<FileCore>> files;
};

// What one epoll round has to notify; notified after every core lock of the round is left.
struct Round {
    std::vector<PB_SIGNALABLE *> errors; // retained (taken over from the error watchers)
    std::vector<PB_ALERTABLE *> fire; // retained (taken over from the waiter lists)
};

struct Reactor {
    int epfd = -1;
    Shard shards[kShards];
    std::atomic<uint64_t> nextToken{1};

    Reactor()
    {
        epfd = epoll_create1(EPOLL_CLOEXEC);
        if (epfd < 0)
            PB_ABORT("epoll_create1 failed");
        std::thread([this] { run(); }).detach();
    }

    Shard &shard(uint64_t token) { return shards[token % kShards]; }

    void run()
    {
        pthread_setname_np(pthread_self(), "UNIX_REACTOR");
        epoll_event events[256];
        Round round;
        for (;;) {
            const int n = epoll_wait(epfd, events, 256, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                PB_ABORT("epoll_wait failed");
            }
            for (int i = 0; i < n; ++i)
                handle(events[i].data.u64, events[i].events, round);
            // Error signals first, so that a woken reader already sees the poll error.
            for (auto *s : round.errors) {
                pb___SignalableSignal(s);
                pbObjRelease(s);
            }
            for (auto *a : round.fire) {
                pb___AlertableAlert(a);
                pbObjRelease(a);
            }
            round.errors.clear();
            round.fire.clear();
        }
    }

    std::shared_ptr<FileCore> find(uint64_t token)
    {
        Shard &s = shard(token);
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.files.find(token);
        return it == s.files.end() ? nullptr : it->second;
    }

    // Under core.mutex: decides whether a poll error is reported. A datagram socket's error is taken
    // out of the socket (SO_ERROR), so that the socket stays usable and the next receive reports it.
    static bool takeError(FileCore &core)
    {
        if (!core.datagram || core.errorStays) {
            core.errorStays = true;
            return true;
        }
        if (core.closed)
            return false;
        int e = 0;
        socklen_t len = sizeof e;
        if (getsockopt(core.fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) {
            core.errorStays = true; // not a socket: nothing to consume, so it stays
            return true;
        }
        if (e == 0)
            return false; // a receive has reported it already
        core.pendingError = e;
        core.hasPendingError.store(true, std::memory_order_release);
        return true;
    }

    void handle(uint64_t token, uint32_t ev, Round &round)
    {
        std::shared_ptr<FileCore> core = find(token);
        if (!core)
            return; // the file was closed while this event was on its way
        const bool failed = ev & EPOLLERR;
        const bool hangup = ev & (EPOLLHUP | EPOLLRDHUP);
        std::lock_guard<std::mutex> lock(core->mutex);
        if (ev & (EPOLLIN | EPOLLPRI) || failed || hangup) {
            core->readSeq.fetch_add(1, std::memory_order_release);
            core->readReady = true;
            round.fire.insert(round.fire.end(), core->readWaiters.begin(), core->readWaiters.end());
            core->readWaiters.clear();
        }
        if (ev & EPOLLOUT || failed || (ev & EPOLLHUP)) {
            core->writeSeq.fetch_add(1, std::memory_order_release);
            core->writeReady = true;
            round.fire.insert(round.fire.end(), core->writeWaiters.begin(), core->writeWaiters.end());
            core->writeWaiters.clear();
        }
        if (failed && takeError(*core) && !core->errorAsserted) {
            core->errorAsserted = true;
            round.errors.insert(round.errors.end(), core->errorWatchers.begin(), core->errorWatchers.end());
            core->errorWatchers.clear();
        }
    }
};

Reactor &reactor()
{
    static Reactor *const r = new Reactor; // runs for the life of the program
    return *r;
}

std::atomic<int> injectedAddFailure{0};

} // namespace

bool reactorAdd(const std::shared_ptr<FileCore> &core, uint64_t *token)
{
    if (const int e = injectedAddFailure.exchange(0)) {
        errno = e;
        return false;
    }
    Reactor &r = reactor();
    const uint64_t t = r.nextToken.fetch_add(1, std::memory_order_relaxed);
    Shard &s = r.shard(t);
    // The entry exists before the kernel knows the descriptor, so the first report finds it; the
    // kernel call itself runs outside the lock the reactor takes for every event.
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.files.emplace(t, core);
    }
    epoll_event ev{};
    ev.events = core->interest | EPOLLET | EPOLLRDHUP;
    ev.data.u64 = t;
    if (epoll_ctl(r.epfd, EPOLL_CTL_ADD, core->fd, &ev) != 0) {
        const int e = errno;
        std::shared_ptr<FileCore> dropped;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.files.find(t);
            dropped = std::move(it->second);
            s.files.erase(it);
        }
        errno = e;
        return false;
    }
    *token = t;
    return true;
}

void reactorModify(FileCore &core, uint64_t token)
{
    epoll_event ev{};
    ev.events = core.interest | EPOLLET | EPOLLRDHUP;
    ev.data.u64 = token;
    // A modification reports the current readiness again, so a newly watched direction is not missed.
    epoll_ctl(reactor().epfd, EPOLL_CTL_MOD, core.fd, &ev);
}

void reactorRemove(uint64_t token, int fd)
{
    Reactor &r = reactor();
    std::shared_ptr<FileCore> core;
    {
        Shard &s = r.shard(token);
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.files.find(token);
        if (it != s.files.end()) {
            core = std::move(it->second);
            s.files.erase(it);
        }
    }
    // Reports between the erase and this call find no entry and are dropped.
    epoll_ctl(r.epfd, EPOLL_CTL_DEL, fd, nullptr);
    // core may be the last reference; it is released here, outside every reactor lock.
}

} // namespace unix_imp

void unix___ReactorInjectAddFailure(int err) { unix_imp::injectedAddFailure.store(err); }

// Internal: the epoll reactor thread shared by all file objects.
#ifndef UNIX_REACTOR_HPP
#define UNIX_REACTOR_HPP

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pb/pb_alertable.h"
#include "pb/pb_signalable.h"

namespace unix_imp {

// How the readiness of a file is known.
enum class Watch : uint8_t {
    Kernel,      // registered with epoll: reports come from the reactor
    AlwaysReady, // the kernel cannot poll it (EPERM: a regular file); every operation may proceed
    Failed,      // epoll refused it for another reason: ready once, then never again; error asserted
};

// Readiness state of one file, shared between the file object and the reactor. The reactor holds a
// reference only while it handles an event, so the file can be freed at any time.
struct FileCore {
    std::mutex mutex;
    int fd = -1;
    uint32_t interest = 0; // epoll events watched (EPOLLET added on registration)
    Watch watch = Watch::Kernel;
    bool datagram = false; // a poll error is consumed and reported once instead of staying
    bool closed = false;   // the descriptor is being closed: the reactor must not touch it
    // Bumped under the mutex with each report, read without it before an operation, so an EAGAIN
    // that raced with a newer report does not clear the readiness that report set.
    std::atomic<uint64_t> readSeq{0}, writeSeq{0};
    bool readReady = false, writeReady = false;
    std::vector<PB_ALERTABLE *> readWaiters, writeWaiters; // retained
    // The poll error works as a signal of the file's own (a signal object would cost every socket
    // some 200 bytes): asserted on a poll error, its watchers are signalled once and dropped, and
    // one added while it is asserted is signalled at once and not kept. For a datagram file it is
    // cleared once the pending error has been reported, so the next error can be watched.
    std::vector<PB_SIGNALABLE *> errorWatchers; // retained
    bool errorAsserted = false;
    bool errorStays = false;    // a stream's error, or one that could not be read: asserted for good
    int pendingError = 0;       // datagram: code taken from SO_ERROR, handed to the next receive
    std::atomic<bool> hasPendingError{false}; // mirrors pendingError != 0 for a lock-free check
    ~FileCore();
};

// Registers the core with the reactor (starting it on first use). False with errno set when epoll
// refuses the descriptor. The returned token names the registration.
bool reactorAdd(const std::shared_ptr<FileCore> &core, uint64_t *token);
// Extends the watched events of a registered core (core->mutex held by the caller, so concurrent
// extensions are applied in order).
void reactorModify(FileCore &core, uint64_t token);
// Ends the registration; events still in flight for the token are dropped.
void reactorRemove(uint64_t token, int fd);

} // namespace unix_imp

// Test hook: the next registration with epoll fails with err without asking the kernel (0 cancels).
extern "C" PB_EXPORT void unix___ReactorInjectAddFailure(int err);

#endif

#include "in/tcp/in_tcp_channel_unix.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>

#include "in/in_module.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/tcp/in_tcp_options.h"
#include "in/tcp/in_tcp_port_range.h"
#include "in/tcp/in_tcp_unix_support.hpp"
#include "pb/pb_alertable.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_dict.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_random.h"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"
#include "unix/unix_file.h"

#if __has_include("in/qos/in_qos_stack.h") && __has_include("in/qos/in_qos_options.h")
#include "in/qos/in_qos_options.h"
#include "in/qos/in_qos_stack.h"
#define IN___TCP_HAVE_QOS 1
#endif

#ifndef IP_BIND_ADDRESS_NO_PORT
#define IP_BIND_ADDRESS_NO_PORT 24
#endif

// The live local addresses with their use counts, and the monitor that serialises outgoing set-up.
struct IN___TCP_CHANNEL_UNIX_MODULE_STATE {
    PB___OBJ_HEADER header;
    PB_MONITOR *monitor;
    PB_DICT *live; // IN_TCP_ADDRESS -> PB_BOXED_INT (channels using it)
    PB_BOXED_INT *one; // the count of most entries, shared by them
    // The last remote address a channel was made for, with its text: clients mostly connect to one
    // server, and each channel's trace shows the text.
    IN_TCP_ADDRESS *lastRemote;
    PB_STRING *lastRemoteText;
};

struct IN___TCP_CHANNEL_UNIX_CLOSURE {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_MONITOR *monitor;
    PB_PROCESS *process;
    PB_SIGNALABLE *signalable;
    PB_ALERTABLE *alertable; // for writability until active, then released; guarded by monitor
    IN_STACK *stack;
    // The qos stack and the options are used only while the socket is set up, so the closure keeps
    // neither (with them it takes a 240-byte block, not 224).
    IN_TCP_ADDRESS *fixLocalAddress;
    IN_TCP_ADDRESS *fixRemoteAddress;
    PB_STRING *remoteText; // of fixRemoteAddress, shared by the channels to one server
    PB_INT flags;
    // Made on the first watcher (most channels never get one), under monitor, and asserted then
    // when their state already is; read without it once set.
    PB_SIGNAL *endSignal;
    PB_SIGNAL *errorSignal;
    PB_SIGNAL *activeSignal;
    UNIX_FILE *intFile;
    IN___TCP_CHANNEL_UNIX_MODULE_STATE *module;
    // Guarded by monitor (ended, errored and active are also read without it).
    PB_BOOL ended;
    PB_BOOL errored;
    PB_BOOL active;
    // One byte each: with them the closure fits a 224-byte block.
    bool entered;       // fixLocalAddress counted in the module state
    bool terminated;
    bool errorSeen;     // a poll error after active was handled
    bool errorPending;  // ... and bytes were waiting: the receive that drains them ends with error
    // Atomic: the error a send or receive took out of the socket (reading it clears SO_ERROR), noted
    // before that call takes the monitor, so that a process run that finds SO_ERROR already 0 still
    // names the reason.
    int ioError;
};

typedef struct IN___TCP_CHANNEL_UNIX_MODULE_STATE ModuleState;
typedef struct IN___TCP_CHANNEL_UNIX_CLOSURE Closure;
static_assert(sizeof(Closure) <= 224, "the closure outgrew its 224-byte block");

namespace {

void moduleStateFree(PB_OBJ *obj)
{
    auto *m = reinterpret_cast<ModuleState *>(obj);
    pbObjClear(&m->lastRemoteText);
    pbObjClear(&m->lastRemote);
    pbObjClear(&m->one);
    pbObjClear(&m->live);
    pbObjClear(&m->monitor);
}

void closureFree(PB_OBJ *obj);

} // namespace

PB_SORT_DEFINE(in___sort_IN___TCP_CHANNEL_UNIX_MODULE_STATE, &in___module, "IN___TCP_CHANNEL_UNIX_MODULE_STATE",
               moduleStateFree, nullptr, nullptr);
PB_SORT_DEFINE(in___sort_IN___TCP_CHANNEL_UNIX_CLOSURE, &in___module, "IN___TCP_CHANNEL_UNIX_CLOSURE", closureFree,
               nullptr, nullptr);

namespace {

ModuleState *moduleState = static_cast<ModuleState *>(PB___INVALID_PTR);

bool isEnded(Closure *c) { return __atomic_load_n(&c->ended, __ATOMIC_ACQUIRE); }

// Under the closure monitor: the state, then its signal when one was made.
void assertLocked(PB_BOOL *state, PB_SIGNAL *signal)
{
    __atomic_store_n(state, PB_TRUE, __ATOMIC_RELEASE);
    if (signal)
        pbSignalAssert(signal);
}

// Under the closure monitor.
void endLocked(Closure *c, bool error)
{
    if (c->ended)
        return;
    // The error first: a watcher woken by the end must already see it.
    if (error)
        assertLocked(&c->errored, c->errorSignal);
    assertLocked(&c->ended, c->endSignal);
}

// The signal behind a state, made on the first watcher.
PB_SIGNAL *signalFor(Closure *c, PB_SIGNAL **slot, const PB_BOOL *state)
{
    if (PB_SIGNAL *signal = __atomic_load_n(slot, __ATOMIC_ACQUIRE))
        return signal;
    pb::MonitorGuard lock(c->monitor);
    if (!*slot) {
        PB_SIGNAL *signal = pbSignalCreate();
        if (*state)
            pbSignalAssert(signal);
        __atomic_store_n(slot, signal, __ATOMIC_RELEASE);
    }
    return *slot;
}

void addWatcher(Closure *c, PB_SIGNAL **slot, const PB_BOOL *state, PB_SIGNALABLE *s)
{
    // Added outside the monitor: an asserted signal calls the signalable at once.
    pbSignalAddSignalable(signalFor(c, slot, state), s);
}

void delWatcher(PB_SIGNAL **slot, PB_SIGNALABLE *s)
{
    // No signal yet: nothing was ever added.
    if (PB_SIGNAL *signal = __atomic_load_n(slot, __ATOMIC_ACQUIRE))
        pbSignalDelSignalable(signal, s);
}

bool stateOf(const PB_BOOL *state) { return __atomic_load_n(state, __ATOMIC_ACQUIRE); }

// Under the module monitor.
void enterLocked(ModuleState *m, IN_TCP_ADDRESS *address)
{
    PB_OBJ *key = reinterpret_cast<PB_OBJ *>(address);
    pb::Ref<PB_OBJ> count(pbDictObjKey(m->live, key));
    const PB_INT n = count ? pbBoxedIntValue(reinterpret_cast<PB_BOXED_INT *>(count.get())) : 0;
    pb::Ref<PB_BOXED_INT> next(n == 0 ? pb::retain(m->one) : pb::Ref<PB_BOXED_INT>(pbBoxedIntCreate(n + 1)));
    pbDictSetObjKey(&m->live, key, reinterpret_cast<PB_OBJ *>(next.get()));
}

PB_STRING *remoteTextOf(ModuleState *m, IN_TCP_ADDRESS *address)
{
    pb::MonitorGuard lock(m->monitor);
    if (!m->lastRemote || pbObjCompare(m->lastRemote, address) != 0) {
        PB_STRING *text = inTcpAddressToString(address);
        pbObjSet(&m->lastRemote, address);
        pbObjClear(&m->lastRemoteText);
        m->lastRemoteText = text;
    }
    pbObjRetain(m->lastRemoteText);
    return m->lastRemoteText;
}

void leave(ModuleState *m, IN_TCP_ADDRESS *address)
{
    pb::MonitorGuard lock(m->monitor);
    PB_OBJ *key = reinterpret_cast<PB_OBJ *>(address);
    pb::Ref<PB_OBJ> count(pbDictObjKey(m->live, key));
    if (!count)
        return;
    const PB_INT n = pbBoxedIntValue(reinterpret_cast<PB_BOXED_INT *>(count.get()));
    if (n <= 1) {
        pbDictDelObjKey(&m->live, key);
    } else {
        pb::Ref<PB_BOXED_INT> next(n == 2 ? pb::retain(m->one) : pb::Ref<PB_BOXED_INT>(pbBoxedIntCreate(n - 1)));
        pbDictSetObjKey(&m->live, key, reinterpret_cast<PB_OBJ *>(next.get()));
    }
}

void closureFree(PB_OBJ *obj)
{
    auto *c = reinterpret_cast<Closure *>(obj);
    if (c->entered)
        leave(c->module, c->fixLocalAddress);
    pbObjClear(&c->intFile);
    pbObjClear(&c->module);
    pbObjClear(&c->activeSignal);
    pbObjClear(&c->errorSignal);
    pbObjClear(&c->endSignal);
    pbObjClear(&c->remoteText);
    pbObjClear(&c->fixRemoteAddress);
    pbObjClear(&c->fixLocalAddress);
    pbObjClear(&c->stack);
    pbObjClear(&c->alertable);
    pbObjClear(&c->signalable);
    pbObjClear(&c->process);
    pbObjClear(&c->monitor);
    pbObjClear(&c->stream);
}

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___TCP_CHANNEL_UNIX_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

int socketError(int fd, int *value)
{
    int v = 0;
    socklen_t len = sizeof v;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &v, &len) != 0)
        return -1;
    *value = v;
    return 0;
}

// The reactor learns of writability only from its next event; an accepted socket is connected from
// the start, and a peer that sends and closes at once must not end the channel before it was active.
bool writableNow(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLOUT | POLLERR)) == POLLOUT;
}

void noteIoError(Closure *c, PB_INT error)
{
    if (error != EAGAIN && error != 0)
        __atomic_store_n(&c->ioError, static_cast<int>(error), __ATOMIC_RELEASE);
}

// The socket's pending error, else the one a concurrent send or receive took from it; 0 while that
// call has taken it but not yet noted it. A poll error on a stream socket always comes with a
// pending error, and only a send or receive takes it, so on 0 that call ends the channel itself.
int pollErrorOf(Closure *c, int fd)
{
    int error = 0;
    if (socketError(fd, &error) != 0)
        return errno ? errno : ECONNRESET;
    if (error == 0)
        error = __atomic_load_n(&c->ioError, __ATOMIC_ACQUIRE);
    return error;
}

// Stops watching while that call finishes: the sticky poll error would run the process again at once.
void leaveEndToTheCaller(Closure *c)
{
    unixFilePollErrorDelSignalable(c->intFile, c->signalable);
    if (c->alertable)
        unixFilePollWriteDelAlertable(c->intFile, c->alertable);
}

void in___TcpChannelUnixClosureProcessFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor);
    if (c->ended || c->errorSeen)
        return;
    const int fd = static_cast<int>(unixFileDescriptor(c->intFile));
    if (c->active) {
        // Active: only the poll error is watched, so that a reset or a failed keep-alive ends the
        // channel when the socket reports it.
        if (!unixFilePollError(c->intFile)) {
            unixFilePollErrorAddSignalable(c->intFile, c->signalable);
            if (!unixFilePollError(c->intFile))
                return;
        }
        const int error = pollErrorOf(c, fd);
        if (error == 0) {
            leaveEndToTheCaller(c);
            return;
        }
        c->errorSeen = true;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureProcessFunc()] unixFilePollError(): true, error: %~s",
                               -1, in_tcp::errnoText(error));
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
            c->errorPending = true; // the receive that drains the bytes ends the channel
        else
            endLocked(c, true);
        return;
    }
    unixFilePollErrorAddSignalable(c->intFile, c->signalable);
    // Writable already (a loopback connect completes within connect(), an accepted socket is
    // connected): the alertable stays out, as the file would alert it at once and only run this
    // process again, on a worker that then waits for the monitor held here.
    bool writable = unixFilePollWrite(c->intFile) || writableNow(fd);
    if (!writable) {
        unixFilePollWriteAddAlertable(c->intFile, c->alertable);
        // Reported meanwhile: its alert is on the way, but there is no need to wait for it.
        writable = unixFilePollWrite(c->intFile);
    }
    if (unixFilePollError(c->intFile)) {
        const int error = pollErrorOf(c, fd);
        if (error == 0) {
            leaveEndToTheCaller(c);
            return;
        }
        if (!c->terminated)
            trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureProcessFunc()] unixFilePollError(): true, error: %~s",
                               -1, in_tcp::errnoText(error));
        endLocked(c, !c->terminated);
        return;
    }
    if (!writable)
        return;
    int error = 0;
    if (socketError(fd, &error) != 0 || error == 0) {
        trStreamTextCstr(c->stream, "[in___TcpChannelUnixClosureProcessFunc()] active: true", -1);
        assertLocked(&c->active, c->activeSignal);
        // The error signalable registered above keeps watching; writability is no longer of
        // interest, so its alertable goes (one object fewer per live connection).
        unixFilePollWriteDelAlertable(c->intFile, c->alertable);
        pbObjClear(&c->alertable);
        return;
    }
    if (!c->terminated)
        trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureProcessFunc()] SO_ERROR: true, error: %~s", -1,
                           in_tcp::errnoText(error));
    endLocked(c, !c->terminated);
}

// --- peer functions

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    trStreamTextCstr(c->stream, "[in___TcpChannelUnixClosureHaltFunc()]", -1);
    pbProcessHalt(c->process);
    // A run in progress finishes first, so that the closure (socket, live address entry, stack
    // references) goes with the peer and not later on a worker.
    pb___ProcessEndWait(c->process);
}

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor) { trAnchorComplete(anchor, closureOf(obj)->stream); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **localAddress, IN_TCP_ADDRESS **remoteAddress,
                       PB_INT *flags)
{
    Closure *c = closureOf(obj);
    if (stack)
        pbObjSet(stack, c->stack);
    if (localAddress)
        pbObjSet(localAddress, c->fixLocalAddress);
    if (remoteAddress)
        pbObjSet(remoteAddress, c->fixRemoteAddress);
    if (flags)
        *flags = c->flags;
}

PB_BOOL endFunc(PB_OBJ *obj) { return stateOf(&closureOf(obj)->ended); }
void endAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s)
{
    Closure *c = closureOf(obj);
    addWatcher(c, &c->endSignal, &c->ended, s);
}
void endDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { delWatcher(&closureOf(obj)->endSignal, s); }
PB_BOOL errorFunc(PB_OBJ *obj) { return stateOf(&closureOf(obj)->errored); }
void errorAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s)
{
    Closure *c = closureOf(obj);
    addWatcher(c, &c->errorSignal, &c->errored, s);
}
void errorDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { delWatcher(&closureOf(obj)->errorSignal, s); }
PB_BOOL mappedFunc(PB_OBJ *) { return PB_TRUE; }
void mappedAddFunc(PB_OBJ *, PB_SIGNALABLE *s) { pb___SignalableSignal(s); }
void mappedDelFunc(PB_OBJ *, PB_SIGNALABLE *) {}
IN_TCP_ADDRESS *mappedLocalAddressFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pbObjRetain(c->fixLocalAddress);
    return c->fixLocalAddress;
}
PB_BOOL activeFunc(PB_OBJ *obj) { return stateOf(&closureOf(obj)->active); }
void activeAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s)
{
    Closure *c = closureOf(obj);
    addWatcher(c, &c->activeSignal, &c->active, s);
}
void activeDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { delWatcher(&closureOf(obj)->activeSignal, s); }

PB_INT sendBytesFunc(PB_OBJ *obj, const void *bytes, PB_INT count)
{
    Closure *c = closureOf(obj);
    if (isEnded(c) || count == 0)
        return 0;
    PB_INT sent = 0;
    PB_INT error = 0;
    if (unixFileTrySend(c->intFile, bytes, count, &sent, 0, &error))
        return sent;
    if (error == EAGAIN)
        return 0;
    noteIoError(c, error);
    pb::MonitorGuard lock(c->monitor);
    if (c->ended)
        return 0;
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureSendBytesFunc()] unixFileSend(): false, error: %~s", -1,
                           unixErrorErrnoToString(error));
    endLocked(c, true);
    return 0;
}

void sendAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    if (!isEnded(c))
        unixFilePollWriteAddAlertable(c->intFile, a);
}
void sendDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { unixFilePollWriteDelAlertable(closureOf(obj)->intFile, a); }

PB_INT receiveBytesFunc(PB_OBJ *obj, void *buffer, PB_INT maxCount)
{
    Closure *c = closureOf(obj);
    if (isEnded(c) || maxCount == 0)
        return 0;
    PB_INT received = 0;
    PB_INT error = 0;
    if (unixFileTryRecv(c->intFile, buffer, maxCount, &received, 0, &error)) {
        if (received > 0)
            return received;
        pb::MonitorGuard lock(c->monitor);
        // Ended meanwhile by the process (a poll error it read first): its line tells the reason.
        if (c->ended)
            return 0;
        trStreamTextCstr(c->stream, "[in___TcpChannelUnixClosureReceiveBytesFunc()] unixFileRecv(): true, received: 0", -1);
        // After a reset whose bytes were drained, the end carries the error the socket reported.
        endLocked(c, c->errorPending);
        return 0;
    }
    if (error == EAGAIN)
        return 0;
    noteIoError(c, error);
    pb::MonitorGuard lock(c->monitor);
    if (c->ended)
        return 0;
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureReceiveBytesFunc()] unixFileRecv(): false, error: %~s", -1,
                           unixErrorErrnoToString(error));
    endLocked(c, !(c->terminated && !c->active));
    return 0;
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    if (!isEnded(c))
        unixFilePollReadAddAlertable(c->intFile, a);
}
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { unixFilePollReadDelAlertable(closureOf(obj)->intFile, a); }

void terminateFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor);
    if (c->ended)
        return;
    c->terminated = true;
    if (::shutdown(static_cast<int>(unixFileDescriptor(c->intFile)), SHUT_WR) == 0)
        return;
    const int error = errno;
    if (error == ENOTCONN)
        return;
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTerminateFunc()] shutdown(): -1, error: %~s", -1,
                           in_tcp::errnoText(error));
    endLocked(c, true);
}

// --- set-up

void configureSocket(Closure *c, int fd, bool v6, IN_QOS_STACK *qos, IN_OPTIONS *options)
{
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (c->flags & IN_TCP_FLAG_NO_DELAY)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    in_tcp::markQos(qos, fd, v6);
    pb::Ref<IN_TCP_OPTIONS> tcp(inOptionsTcpOptions(options));
    if ((c->flags & IN_TCP_FLAG_KEEP_ALIVE) || inTcpOptionsKeepAliveEnabled(tcp.get())) {
        const int seconds = static_cast<int>(in___TcpChannelUnixKeepAliveSeconds(inTcpOptionsKeepAliveTime(tcp.get())));
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
    }
}

int createSocket(Closure *c, IN_ADDRESS *address, IN_QOS_STACK *qos, IN_OPTIONS *options)
{
    const int fd = in_tcp::newSocket(address);
    if (fd < 0) {
        const int error = errno;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTryCreateSocket()] socket(): -1, error: %~s", -1,
                               in_tcp::errnoText(error));
        return -1;
    }
    configureSocket(c, fd, inAddressIsV6(address), qos, options);
    return fd;
}

// 0 on success, else the errno of bind.
int bindSocket(Closure *c, int fd, IN_ADDRESS *address, PB_INT port, PB_INT scopeId, bool quiet)
{
    sockaddr_storage sa{};
    socklen_t len = 0;
    in_tcp::sockaddrOf(address, port, scopeId, &sa, &len);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), len) == 0)
        return 0;
    const int error = errno;
    if (!quiet) {
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTryBindSocket()] bind(): -1, error: %~s", -1,
                               in_tcp::errnoText(error));
    }
    return error;
}

int connectSocket(Closure *c, int fd, PB_INT scopeId, bool quiet)
{
    sockaddr_storage sa{};
    socklen_t len = 0;
    pb::Ref<IN_ADDRESS> remote(inTcpAddressAddress(c->fixRemoteAddress));
    in_tcp::sockaddrOf(remote.get(), inTcpAddressPort(c->fixRemoteAddress), scopeId, &sa, &len);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), len) == 0 || errno == EINPROGRESS)
        return 0;
    const int error = errno;
    if (!quiet) {
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTryConnectSocket()] connect(): -1, error: %~s", -1,
                               in_tcp::errnoText(error));
    }
    return error;
}

// Hands fd to the file object (which owns it from then on, also on failure) and reads the addresses.
// own: the socket is one of newSocket (non-blocking and close-on-exec from the start), so the file
// need not check its modes; a descriptor handed in is checked.
bool internalize(Closure *c, int fd, IN_ADDRESS *stackAddress, bool own)
{
    c->intFile = unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_STREAM |
                                        UNIX_FILE_FLAG_POLL_WRITE | (own ? UNIX_FILE_FLAG_NONBLOCKING : 0));
    if (!in_tcp::socketAddress(fd, false, &c->fixLocalAddress)) {
        const int error = errno;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTryInternalizeSocket()] getsockname(): -1, error: %~s",
                               -1, in_tcp::errnoText(error));
        return false;
    }
    // The stack's address object stands in for the equal one read back (one object fewer per
    // channel); a scoped address keeps what the socket says.
    if (!in_tcp::needsScope(stackAddress)) {
        pb::Ref<IN_ADDRESS> read(inTcpAddressAddress(c->fixLocalAddress));
        if (read.get() != stackAddress && pbObjCompare(read.get(), stackAddress) == 0)
            inTcpAddressSetAddress(&c->fixLocalAddress, stackAddress);
    }
    if (!c->fixRemoteAddress && !in_tcp::socketAddress(fd, true, &c->fixRemoteAddress)) {
        const int error = errno;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTryInternalizeSocket()] getpeername(): -1, error: %~s",
                               -1, in_tcp::errnoText(error));
        return false;
    }
    return true;
}

// Under the module monitor. On success the socket is internalized and the local address entered.
bool setupOutgoingLocked(Closure *c, const in_tcp::StackSnapshot &s, PB_INT optionalLocalPort, PB_INT scopeId,
                         IN_QOS_STACK *qos)
{
    IN_ADDRESS *address = s.address.get();
    pb::Ref<IN_TCP_OPTIONS> tcp(inOptionsTcpOptions(s.options.get()));
    pb::Ref<IN_TCP_PORT_RANGE> range(inTcpOptionsPortRange(tcp.get()));
    if (optionalLocalPort != -1 || !range) {
        const int fd = createSocket(c, address, qos, s.options.get());
        if (fd < 0)
            return false;
        if (optionalLocalPort == -1) {
            // The kernel picks the port at connect time, so set-up stays fast with many live
            // connections (a bind to port 0 searches the bound ports each time).
            const int one = 1;
            ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        }
        if (bindSocket(c, fd, address, optionalLocalPort == -1 ? 0 : optionalLocalPort, scopeId, false) != 0 ||
            connectSocket(c, fd, scopeId, false) != 0) {
            ::close(fd);
            return false;
        }
        if (!internalize(c, fd, s.address.get(), true))
            return false;
        enterLocked(c->module, c->fixLocalAddress);
        c->entered = true;
        return true;
    }
    const PB_INT first = inTcpPortRangeFirstPort(range.get());
    const PB_INT count = inTcpPortRangeCount(range.get());
    const PB_INT last = pbIntMin(first + count - 1, 65535);
    // A clipped range holds fewer ports than count: each is tried once.
    const PB_INT tries = count > 0 ? last - first + 1 : 0;
    PB_INT port = tries > 0 ? pbRandomNonNegativeIntRange(first, last) : first;
    for (PB_INT i = 0; i < tries; ++i, port = port == last ? first : port + 1) {
        pb::Ref<IN_TCP_ADDRESS> candidate(inTcpAddressCreate(address, port));
        if (pbDictHasObjKey(c->module->live, reinterpret_cast<PB_OBJ *>(candidate.get())))
            continue;
        const int fd = createSocket(c, address, qos, s.options.get());
        if (fd < 0)
            return false;
        if (bindSocket(c, fd, address, port, scopeId, true) != 0) {
            ::close(fd);
            continue;
        }
        const int error = connectSocket(c, fd, scopeId, true);
        if (error == EADDRNOTAVAIL) {
            ::close(fd);
            continue;
        }
        if (error != 0) {
            ::close(fd);
            trStreamSetNotable(c->stream);
            trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTrySetupOutgoing()] error: %~s", -1,
                                   in_tcp::errnoText(error));
            return false;
        }
        if (!internalize(c, fd, s.address.get(), true))
            return false;
        enterLocked(c->module, c->fixLocalAddress);
        c->entered = true;
        return true;
    }
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixClosureTrySetupOutgoing()] port range exhausted (%i-%i)", -1,
                           first, last);
    return false;
}

} // namespace

PB_INT in___TcpChannelUnixKeepAliveSeconds(PB_INT milliseconds)
{
    const PB_INT ms = pbIntMax(1000, pbIntMin(milliseconds, 43200000));
    return pbIntMin((ms + 999) / 1000, 32767);
}

IN_TCP_CHANNEL_PEER *in___TcpChannelUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                 PB_INT optionalLocalPort, IN_TCP_ADDRESS *remoteAddress, PB_INT sock,
                                                 PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(optionalLocalPort == -1 || IN_TCP_PORT_OK(optionalLocalPort));
    PB_ASSERT((remoteAddress != nullptr) != (sock >= 0));
    PB_ASSERT(remoteAddress || optionalLocalPort == -1);
    PB_ASSERT(moduleState != PB___INVALID_PTR);

    auto *c = static_cast<Closure *>(pb___ObjCreate(sizeof(Closure), &in___sort_IN___TCP_CHANNEL_UNIX_CLOSURE));
    pb::Ref<PB_OBJ> hold(reinterpret_cast<PB_OBJ *>(c));
    c->monitor = pbMonitorCreate();
    c->process = pb___ProcessCreate(0, in___TcpChannelUnixClosureProcessFunc, reinterpret_cast<PB_OBJ *>(c),
                                    "in___TcpChannelUnixClosureProcessFunc");
    c->signalable = pbSignalableCreateWithProcess(c->process);
    c->alertable = pbAlertableCreateWithProcess(c->process);
    pbObjSet(&c->module, moduleState);
    pbObjSet(&c->stack, stack);
    c->flags = inTcpFlagsNormalize(flags);
    c->stream = trStreamCreateCstr("IN___TCP_CHANNEL_UNIX", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream);
    in_tcp::setFlagsProperty(c->stream, c->flags);

    auto fail = [&]() -> IN_TCP_CHANNEL_PEER * {
        pbProcessHalt(c->process);
        return nullptr;
    };

    const in_tcp::StackSnapshot s = in_tcp::snapshot(stack);
    if (!s.up || !s.address) {
        if (sock >= 0)
            ::close(static_cast<int>(sock));
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelUnixTryCreate()] inStackConfiguration(), up: %b, localAddress: %o",
                               -1, s.up, s.address.get());
        return fail();
    }

    if (remoteAddress) {
        const bool usePrimary = in_tcp::needsScope(s.address.get()) && s.primary;
        if (usePrimary) {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 9));
            inNwInterfaceTraceCompleteAnchor(s.primary.get(), anchor.get());
        }
        pbObjSet(&c->fixRemoteAddress, remoteAddress);
        c->remoteText = remoteTextOf(moduleState, remoteAddress);
        trStreamSetPropertyCstrString(c->stream, "inRemoteTcpAddress", -1, c->remoteText);
        PB_INT scopeId = -1;
        if (!in_tcp::resolveScope(c->stream, "in___TcpChannelUnixClosureTrySetupOutgoing", s, &scopeId))
            return fail();
        pb::MonitorGuard lock(moduleState->monitor);
        if (!setupOutgoingLocked(c, s, optionalLocalPort, scopeId, optionalQosStack))
            return fail();
    } else {
        const int fd = static_cast<int>(sock);
        configureSocket(c, fd, inAddressIsV6(s.address.get()), optionalQosStack, s.options.get());
        if (!internalize(c, fd, s.address.get(), false))
            return fail();
        pb::MonitorGuard lock(moduleState->monitor);
        enterLocked(c->module, c->fixLocalAddress);
        c->entered = true;
    }
    // The trace keeps a short text in a compact form of its own, so the string goes after this.
    pb::Ref<PB_STRING> localText(inTcpAddressToString(c->fixLocalAddress));
    if (!c->remoteText)
        c->remoteText = inTcpAddressToString(c->fixRemoteAddress);
    trStreamSetPropertyCstrString(c->stream, "inLocalTcpAddress", -1, localText.get());
    trStreamSetPropertyCstrString(c->stream, "inRemoteTcpAddress", -1, c->remoteText);
    in___TcpChannelUnixClosureProcessFunc(reinterpret_cast<PB_OBJ *>(c));
    return inTcpChannelPeerCreate(reinterpret_cast<PB_OBJ *>(c), haltFunc, traceCompleteAnchorFunc, configurationFunc,
                                  endFunc, endAddFunc, endDelFunc, errorFunc, errorAddFunc, errorDelFunc, mappedFunc,
                                  mappedAddFunc, mappedDelFunc, mappedLocalAddressFunc, activeFunc, activeAddFunc,
                                  activeDelFunc, sendBytesFunc, sendAddFunc, sendDelFunc, receiveBytesFunc,
                                  receiveAddFunc, receiveDelFunc, terminateFunc);
}

PB_STRING *in___TcpChannelUnixAddressText(IN_TCP_CHANNEL_PEER *peer, IN_TCP_ADDRESS *address, PB_BOOL remote)
{
    PB_ASSERT(peer);
    PB_OBJ *obj = in___TcpChannelPeerClosure(peer);
    if (!address || pbObjSort(obj) != &in___sort_IN___TCP_CHANNEL_UNIX_CLOSURE)
        return nullptr;
    // Both are set before the peer exists and never change.
    Closure *c = reinterpret_cast<Closure *>(obj);
    if (!remote)
        return c->fixLocalAddress == address ? inTcpAddressToString(address) : nullptr;
    PB_STRING *text = c->fixRemoteAddress == address ? c->remoteText : nullptr;
    pbObjRetain(text);
    return text;
}

PB_INT in___TcpChannelUnixLocalAddressUses(IN_TCP_ADDRESS *address)
{
    PB_ASSERT(address);
    if (moduleState == PB___INVALID_PTR)
        return 0;
    pb::MonitorGuard lock(moduleState->monitor);
    pb::Ref<PB_OBJ> count(pbDictObjKey(moduleState->live, reinterpret_cast<PB_OBJ *>(address)));
    return count ? pbBoxedIntValue(reinterpret_cast<PB_BOXED_INT *>(count.get())) : 0;
}

void in___TcpChannelUnixStartup(void)
{
    moduleState = static_cast<ModuleState *>(pb___ObjCreate(sizeof(ModuleState), &in___sort_IN___TCP_CHANNEL_UNIX_MODULE_STATE));
    moduleState->monitor = pbMonitorCreate();
    moduleState->live = pbDictCreate();
    moduleState->one = pbBoxedIntCreate(1);
}

void in___TcpChannelUnixShutdown(void)
{
    pbObjRelease(moduleState);
    moduleState = static_cast<ModuleState *>(PB___INVALID_PTR);
}

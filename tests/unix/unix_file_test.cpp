#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"
#include "unix/unix_file.h"

namespace {

using File = pb::Ref<UNIX_FILE>;
using Barrier = pb::Ref<PB_BARRIER>;

// A barrier that an alertable opens: the test waits on it for the notification.
struct Wake {
    Barrier bar{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_ALERTABLE> alertable{pbAlertableCreateWithBarrier(bar.get())};
    bool wait(PB_INT ms = 5000) { return pbBarrierPassTimed(bar.get(), ms); }
    bool fired() { return !pbBarrierBlocked(bar.get()); }
    void rearm() { pbBarrierBlock(bar.get()); }
};

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int boundUdp(sockaddr_in *addr)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof *addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len);
    return fd;
}

int tcpListener(sockaddr_in *addr)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, 16), 0);
    socklen_t len = sizeof *addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len);
    return fd;
}

int tcpConnect(const sockaddr_in &to)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int r = connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    EXPECT_TRUE(r == 0 || errno == EINPROGRESS);
    return fd;
}

const PB_INT kUdp = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_DATAGRAM | UNIX_FILE_FLAG_SEND;
const PB_INT kTcp = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_STREAM | UNIX_FILE_FLAG_POLL_WRITE;
const PB_INT kListen = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_ACCEPT;

TEST(UnixFile, DatagramReadinessWakesTheAlertableAndEagainEndsIt)
{
    sockaddr_in aAddr{}, bAddr{};
    File a(unixFileCreate(boundUdp(&aAddr), kUdp));
    File b(unixFileCreate(boundUdp(&bAddr), kUdp));
    Wake wake;
    unixFilePollReadAddAlertable(b.get(), wake.alertable.get());
    EXPECT_FALSE(wake.wait(50));

    const char msg[] = "ping";
    PB_INT sent = -1;
    ASSERT_TRUE(unixFileSendto(a.get(), msg, 4, &sent, reinterpret_cast<sockaddr *>(&bAddr), sizeof bAddr, 0));
    EXPECT_EQ(sent, 4);
    ASSERT_TRUE(wake.wait());
    EXPECT_TRUE(unixFilePollRead(b.get()));

    char buf[16];
    PB_INT got = -1;
    sockaddr_in from{};
    PB_INT fromLen = sizeof from;
    ASSERT_TRUE(unixFileRecvfrom(b.get(), buf, sizeof buf, &got, reinterpret_cast<sockaddr *>(&from), &fromLen, 0));
    EXPECT_EQ(std::string(buf, (size_t)got), "ping");
    EXPECT_EQ(fromLen, (PB_INT)sizeof from);
    EXPECT_EQ(from.sin_port, aAddr.sin_port);

    got = -1;
    EXPECT_FALSE(unixFileRecvfrom(b.get(), buf, sizeof buf, &got, nullptr, nullptr, 0));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(got, -1); // untouched on failure
    EXPECT_FALSE(unixFilePollRead(b.get()));

    // Not ready any more: a new registration waits for the next datagram.
    wake.rearm();
    unixFilePollReadAddAlertable(b.get(), wake.alertable.get());
    EXPECT_FALSE(wake.wait(30));
    ASSERT_TRUE(unixFileSendto(a.get(), msg, 4, &sent, reinterpret_cast<sockaddr *>(&bAddr), sizeof bAddr, 0));
    EXPECT_TRUE(wake.wait());
}

TEST(UnixFile, RegisteringWhileReadyFiresAtOnceAndDeletedRegistrationsDoNot)
{
    sockaddr_in aAddr{}, bAddr{};
    File a(unixFileCreate(boundUdp(&aAddr), kUdp));
    int bfd = boundUdp(&bAddr);
    PB_INT sent;
    ASSERT_TRUE(unixFileSendto(a.get(), "x", 1, &sent, reinterpret_cast<sockaddr *>(&bAddr), sizeof bAddr, 0));
    // The datagram is pending before the file exists: the first report still arrives.
    File b(unixFileCreate(bfd, kUdp));
    Wake first;
    unixFilePollReadAddAlertable(b.get(), first.alertable.get());
    ASSERT_TRUE(first.wait());
    // Still unread: registering again fires synchronously, on this thread.
    Wake second;
    unixFilePollReadAddAlertable(b.get(), second.alertable.get());
    EXPECT_TRUE(second.fired());

    char buf[4];
    PB_INT got;
    ASSERT_TRUE(unixFileRecv(b.get(), buf, sizeof buf, &got, 0));
    ASSERT_FALSE(unixFileRecv(b.get(), buf, sizeof buf, &got, 0));
    Wake removed;
    unixFilePollReadAddAlertable(b.get(), removed.alertable.get());
    unixFilePollReadDelAlertable(b.get(), removed.alertable.get());
    ASSERT_TRUE(unixFileSendto(a.get(), "y", 1, &sent, reinterpret_cast<sockaddr *>(&bAddr), sizeof bAddr, 0));
    EXPECT_FALSE(removed.wait(100));
}

TEST(UnixFile, TcpAcceptSendReceiveAndOrderlyClose)
{
    sockaddr_in addr{};
    File listener(unixFileCreate(tcpListener(&addr), kListen));
    Wake acceptable;
    unixFilePollReadAddAlertable(listener.get(), acceptable.alertable.get());

    File client(unixFileCreate(tcpConnect(addr), kTcp));
    Wake connected;
    unixFilePollWriteAddAlertable(client.get(), connected.alertable.get());
    ASSERT_TRUE(acceptable.wait());
    ASSERT_TRUE(connected.wait());
    EXPECT_TRUE(unixFilePollWrite(client.get()));

    PB_INT fd = -1;
    sockaddr_in peer{};
    PB_INT peerLen = sizeof peer;
    ASSERT_TRUE(unixFileAccept(listener.get(), &fd, reinterpret_cast<sockaddr *>(&peer), &peerLen));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(fcntl((int)fd, F_GETFL) & O_NONBLOCK);
    PB_INT none;
    EXPECT_FALSE(unixFileAccept(listener.get(), &none, nullptr, nullptr));
    EXPECT_EQ(errno, EAGAIN);
    File server(unixFileCreate(fd, kTcp));

    Wake readable;
    unixFilePollReadAddAlertable(server.get(), readable.alertable.get());
    PB_INT sent = 0;
    ASSERT_TRUE(unixFileSend(client.get(), "hello", 5, &sent, 0));
    EXPECT_EQ(sent, 5);
    ASSERT_TRUE(readable.wait());
    char buf[16];
    PB_INT got = 0;
    ASSERT_TRUE(unixFileRecv(server.get(), buf, sizeof buf, &got, 0));
    EXPECT_EQ(std::string(buf, (size_t)got), "hello");
    EXPECT_FALSE(unixFileRecv(server.get(), buf, sizeof buf, &got, 0));
    EXPECT_EQ(errno, EAGAIN);

    // The other side closes: readiness, then a successful receive of 0 bytes, and no poll error.
    readable.rearm();
    unixFilePollReadAddAlertable(server.get(), readable.alertable.get());
    client.reset();
    ASSERT_TRUE(readable.wait());
    got = -1;
    ASSERT_TRUE(unixFileRecv(server.get(), buf, sizeof buf, &got, 0));
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(unixFilePollError(server.get()));
}

TEST(UnixFile, ARefusedConnectionAssertsThePollError)
{
    // A port that was just bound and closed again has no listener.
    sockaddr_in addr{};
    int probe = tcpListener(&addr);
    close(probe);
    File client(unixFileCreate(tcpConnect(addr), kTcp));
    Barrier errBar(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> onError(pbSignalableCreateWithBarrier(errBar.get()));
    unixFilePollErrorAddSignalable(client.get(), onError.get());
    Wake writable;
    unixFilePollWriteAddAlertable(client.get(), writable.alertable.get());
    ASSERT_TRUE(pbBarrierPassTimed(errBar.get(), 5000));
    EXPECT_TRUE(unixFilePollError(client.get()));
    EXPECT_TRUE(writable.wait()); // waiters of both directions wake up to see the failure
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt((int)unixFileDescriptor(client.get()), SOL_SOCKET, SO_ERROR, &soError, &len);
    EXPECT_EQ(soError, ECONNREFUSED);
    // The error state stays: a late signalable fires at once.
    Barrier late(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> lateSig(pbSignalableCreateWithBarrier(late.get()));
    unixFilePollErrorAddSignalable(client.get(), lateSig.get());
    EXPECT_FALSE(pbBarrierBlocked(late.get()));
}

// An error signal watcher: a signalable that opens a barrier.
struct ErrorWatch {
    Barrier bar{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_SIGNALABLE> signalable{pbSignalableCreateWithBarrier(bar.get())};
    explicit ErrorWatch(UNIX_FILE *f) { unixFilePollErrorAddSignalable(f, signalable.get()); }
    bool wait(PB_INT ms = 5000) { return pbBarrierPassTimed(bar.get(), ms); }
    bool fired() { return !pbBarrierBlocked(bar.get()); }
};

TEST(UnixFile, AnIcmpErrorOnAConnectedDatagramSocketIsReportedOnceAndTheSocketStaysUsable)
{
    // A loopback port without a socket answers with "port unreachable".
    sockaddr_in closed{};
    close(boundUdp(&closed));
    sockaddr_in self{};
    int fd = boundUdp(&self);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&closed), sizeof closed), 0);
    File f(unixFileCreate(fd, kUdp));
    char buf[16];
    PB_INT got = -1, sent = 0, error = -1;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A watcher added while no error is pending waits for the next one, also after an error.
        ErrorWatch watch(f.get());
        EXPECT_FALSE(watch.fired());
        EXPECT_FALSE(unixFilePollError(f.get()));
        ASSERT_TRUE(unixFileSend(f.get(), "?", 1, &sent, 0));
        ASSERT_TRUE(watch.wait());
        EXPECT_TRUE(unixFilePollError(f.get()));
        ErrorWatch whilePending(f.get());
        EXPECT_TRUE(whilePending.fired());

        // The reactor took the error out of the socket; the next receive reports it, once.
        int soError = -1;
        socklen_t len = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        EXPECT_EQ(soError, 0);
        errno = 0;
        EXPECT_FALSE(unixFileTryRecv(f.get(), buf, sizeof buf, &got, 0, &error));
        EXPECT_EQ(error, ECONNREFUSED);
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_FALSE(unixFilePollError(f.get()));
        EXPECT_FALSE(unixFileTryRecv(f.get(), buf, sizeof buf, &got, 0, &error));
        EXPECT_EQ(error, EAGAIN);
        ErrorWatch after(f.get());
        EXPECT_FALSE(after.wait(20));
    }

    // The same socket still works once it talks to a live peer.
    sockaddr_in peerAddr{};
    int peer = boundUdp(&peerAddr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&peerAddr), sizeof peerAddr), 0);
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr *>(&self), sizeof self), 0);
    Wake readable;
    unixFilePollReadAddAlertable(f.get(), readable.alertable.get());
    ASSERT_EQ(send(peer, "live", 4, 0), 4);
    ASSERT_TRUE(readable.wait());
    ASSERT_TRUE(unixFileTryRecv(f.get(), buf, sizeof buf, &got, 0, &error));
    EXPECT_EQ(std::string(buf, (size_t)got), "live");
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(unixFileSend(f.get(), "back", 4, &sent, 0));
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 4);
    EXPECT_FALSE(unixFilePollError(f.get()));
    close(peer);
}

TEST(UnixFile, AFullSendBufferReportsEagainUntilThePeerDrains)
{
    sockaddr_in addr{};
    int lfd = tcpListener(&addr);
    File client(unixFileCreate(tcpConnect(addr), kTcp));
    int sfd;
    do
        sfd = accept(lfd, nullptr, nullptr);
    while (sfd < 0 && errno == EINTR);
    ASSERT_GE(sfd, 0);
    int small = 4096;
    setsockopt((int)unixFileDescriptor(client.get()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(sfd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    std::vector<char> chunk(65536, 'z');
    PB_INT total = 0, sent = 0;
    int rounds = 0;
    while (unixFileSend(client.get(), chunk.data(), (PB_INT)chunk.size(), &sent, 0) && rounds++ < 10000)
        total += sent;
    ASSERT_EQ(errno, EAGAIN);
    EXPECT_FALSE(unixFilePollWrite(client.get()));
    Wake writable;
    unixFilePollWriteAddAlertable(client.get(), writable.alertable.get());
    EXPECT_FALSE(writable.wait(50));

    std::vector<char> sink(1 << 20);
    PB_INT drained = 0;
    while (drained < total) {
        ssize_t r = recv(sfd, sink.data(), sink.size(), 0);
        ASSERT_GT(r, 0);
        drained += r;
    }
    EXPECT_TRUE(writable.wait());
    close(sfd);
    close(lfd);
}

TEST(UnixFile, FreeingClosesTheDescriptorAndDropsEventsInFlight)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    UNIX_FILE *f = unixFileCreate(sv[0], kTcp);
    EXPECT_EQ(unixFileDescriptor(f), sv[0]);
    pbObjRelease(f);
    EXPECT_EQ(fcntl(sv[0], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    close(sv[1]);

    // Many files freed while their peers write, so reactor reports race with the frees.
    std::vector<Wake> wakes(200);
    for (auto &w : wakes) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        UNIX_FILE *file = unixFileCreate(sv[0], kTcp);
        unixFilePollReadAddAlertable(file, w.alertable.get());
        std::thread writer([fd = sv[1]] {
            ssize_t r = send(fd, "x", 1, MSG_NOSIGNAL);
            (void)r;
            close(fd);
        });
        pbObjRelease(file);
        writer.join();
    }
    // Every registration either fired or was dropped with its file; the alertables are ours alone again.
    for (auto &w : wakes)
        EXPECT_EQ(pbObjRefCount(w.alertable.get()), 1);
}

TEST(UnixFile, PipesWorkThroughReadAndRegularFilesAreAlwaysReady)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    File r(unixFileCreate(p[0], UNIX_FILE_FLAG_POLL_READ));
    Wake wake;
    unixFilePollReadAddAlertable(r.get(), wake.alertable.get());
    ASSERT_EQ(write(p[1], "ab", 2), 2);
    ASSERT_TRUE(wake.wait());
    char buf[4];
    PB_INT got = 0;
    ASSERT_TRUE(unixFileRecv(r.get(), buf, sizeof buf, &got, 0));
    EXPECT_EQ(got, 2);
    close(p[1]);

    char path[] = "/tmp/unix_file_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    File reg(unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ));
    EXPECT_TRUE(unixFilePollRead(reg.get()));
    Wake regWake;
    unixFilePollReadAddAlertable(reg.get(), regWake.alertable.get());
    EXPECT_TRUE(regWake.fired());
}

} // namespace

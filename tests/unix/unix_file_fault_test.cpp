// Files under faults: epoll refusing a descriptor, error codes handed back by the operations, and
// files created and freed on many threads while their peers write.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"
#include "pb_concurrency/concurrency_fixture.hpp"
#include "unix/unix_file.h"
#include "unix/unix_reactor.hpp"

namespace {

using File = pb::Ref<UNIX_FILE>;

const PB_INT kUdp = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_DATAGRAM;
const PB_INT kStream = UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_WRITE | UNIX_FILE_FLAG_STREAM;

TEST(UnixFileFault, ARefusedRegistrationFailsTryCreateAndLeavesTheDescriptorToTheCaller)
{
    for (int err : {ENOSPC, ENOMEM}) {
        SCOPED_TRACE(err);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        PB_INT error = -1;
        unix___ReactorInjectAddFailure(err);
        EXPECT_EQ(unixFileTryCreate(fd, kUdp, &error), nullptr);
        EXPECT_EQ(error, err);
        EXPECT_NE(fcntl(fd, F_GETFD), -1); // still open, still ours
        // The injected failure was used up: the next registration reaches the kernel.
        File f(unixFileTryCreate(fd, kUdp, &error));
        ASSERT_TRUE(f);
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(unixFilePollError(f.get()));
    }
    // EPERM is "cannot be polled": a file that is always ready, not a failure.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    unix___ReactorInjectAddFailure(EPERM);
    PB_INT error = -1;
    File f(unixFileTryCreate(p[0], UNIX_FILE_FLAG_POLL_READ, &error));
    ASSERT_TRUE(f);
    EXPECT_EQ(error, 0);
    char c;
    PB_INT got;
    EXPECT_FALSE(unixFileRecv(f.get(), &c, 1, &got, 0));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(unixFilePollRead(f.get()));
    EXPECT_FALSE(unixFilePollError(f.get()));
    close(p[1]);
}

TEST(UnixFileFault, AFileWhoseRegistrationFailedAssertsItsErrorAndDoesNotSpin)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    unix___ReactorInjectAddFailure(ENOSPC);
    File f(unixFileCreate(fd, kUdp));
    ASSERT_TRUE(f);
    EXPECT_TRUE(unixFilePollError(f.get()));
    pb::Ref<PB_BARRIER> errBar(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> onError(pbSignalableCreateWithBarrier(errBar.get()));
    unixFilePollErrorAddSignalable(f.get(), onError.get());
    EXPECT_FALSE(pbBarrierBlocked(errBar.get()));

    // The channel pattern on an idle socket: receive until EAGAIN, then register again. A file that
    // counted as ready for good would run this process without pause.
    std::atomic<int> runs{0};
    std::atomic<PB_ALERTABLE *> alertable{nullptr};
    auto proc = test::process([&] {
        ++runs;
        char buf[16];
        PB_INT got;
        for (int i = 0; i < 16 && unixFileRecv(f.get(), buf, sizeof buf, &got, 0); ++i) {
        }
        unixFilePollReadAddAlertable(f.get(), alertable.load());
    });
    pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithProcess(proc.get()));
    alertable = a.get();
    unixFilePollReadAddAlertable(f.get(), a.get());
    // The first registration wakes once so the owner sees the failure.
    ASSERT_TRUE(test::eventually([&] { return runs.load() >= 1; }));
    EXPECT_FALSE(test::eventually([&] { return runs.load() > 2; }, std::chrono::milliseconds(300)))
        << runs.load() << " runs";
    EXPECT_FALSE(unixFilePollRead(f.get()));
    pbProcessHalt(proc.get());
    pb___ProcessEndWait(proc.get());
    // The descriptor itself still works for the calls that need no readiness.
    sockaddr_in self{};
    socklen_t len = sizeof self;
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self), 0);
    getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len);
    PB_INT sent = 0;
    ASSERT_TRUE(unixFileSendto(f.get(), "x", 1, &sent, reinterpret_cast<sockaddr *>(&self), sizeof self, 0));
    char buf[4];
    PB_INT got = 0;
    EXPECT_TRUE(test::eventually([&] { return unixFileRecv(f.get(), buf, sizeof buf, &got, 0); }));
    EXPECT_EQ(got, 1);
}

TEST(UnixFileFault, OperationsHandTheirErrorCodeBack)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    File f(unixFileCreate(sv[0], kStream));
    char buf[8];
    PB_INT n = -1, error = -1;

    EXPECT_FALSE(unixFileTryRecv(f.get(), buf, sizeof buf, &n, 0, &error));
    EXPECT_EQ(error, EAGAIN);
    EXPECT_TRUE(unixFileTrySend(f.get(), "ab", 2, &n, 0, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(n, 2);
    PB_INT fd = -1;
    EXPECT_FALSE(unixFileTryAccept(f.get(), &fd, nullptr, nullptr, &error));
    EXPECT_EQ(error, EINVAL); // not a listening socket
    EXPECT_EQ(fd, -1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    EXPECT_FALSE(unixFileTrySendto(f.get(), "a", 1, &n, reinterpret_cast<sockaddr *>(&to), sizeof to, 0, &error));
    EXPECT_EQ(error, EISCONN);
    File unconnected(unixFileCreate(socket(AF_INET, SOCK_STREAM, 0), kStream));
    sockaddr_in from{};
    PB_INT fromLen = sizeof from;
    EXPECT_FALSE(unixFileTryRecvfrom(unconnected.get(), buf, sizeof buf, &n, reinterpret_cast<sockaddr *>(&from),
                                     &fromLen, 0, &error));
    EXPECT_EQ(error, ENOTCONN);
    close(sv[1]);
    // The peer is gone: the code is EPIPE, and the errno of the plain form agrees.
    EXPECT_FALSE(unixFileTrySend(f.get(), "c", 1, &n, 0, &error));
    EXPECT_EQ(error, EPIPE);
    EXPECT_FALSE(unixFileSend(f.get(), "c", 1, &n, 0));
    EXPECT_EQ(errno, EPIPE);
}

TEST(UnixFileFault, FilesCreatedAndFreedOnManyThreadsSeeTheirFirstReport)
{
    // Registration runs outside the reactor's lock; a report that arrives while it is under way must
    // still reach the file, and frees must not disturb other files' reports.
    constexpr int kThreads = 4, kFiles = 150;
    std::atomic<int> lost{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kFiles; ++i) {
                int sv[2];
                if (socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) != 0) {
                    ++failures;
                    return;
                }
                std::thread writer([fd = sv[1]] {
                    ssize_t r = send(fd, "x", 1, MSG_NOSIGNAL);
                    (void)r;
                });
                UNIX_FILE *f = unixFileCreate(sv[0], kUdp);
                pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
                pb::Ref<PB_ALERTABLE> a(pbAlertableCreateWithBarrier(bar.get()));
                unixFilePollReadAddAlertable(f, a.get());
                writer.join();
                if (!pbBarrierPassTimed(bar.get(), 5000))
                    ++lost;
                char c;
                PB_INT got = 0;
                if (!unixFileRecv(f, &c, 1, &got, 0) || got != 1)
                    ++lost;
                pbObjRelease(f);
                close(sv[1]);
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(lost.load(), 0);
}

} // namespace

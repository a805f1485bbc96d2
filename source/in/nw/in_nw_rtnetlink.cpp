#include "in/nw/in_nw_rtnetlink.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "pb/pb_ref.hpp"
#include "unix/unix_error.h"

namespace in_imp {

namespace {

void put16(uint8_t *p, unsigned v) { const uint16_t x = static_cast<uint16_t>(v); std::memcpy(p, &x, 2); }
void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// call is one of the fixed system call names below, so it can go into the format text.
void traceErrno(TR_STREAM *stream, const char *call, int error)
{
    char format[96];
    std::snprintf(format, sizeof format, "[in___NwInterfaceImpRtnetlinkTalk()] %s(): %%~s", call);
    trStreamTextFormatCstr(stream, format, -1, unixErrorErrnoToString(error));
}

} // namespace

size_t nwRtnetlinkBuildAddressRequest(uint8_t *buffer, size_t capacity, IN_ADDRESS *address, PB_INT prefixLength,
                                      int type, int flags, int interfaceIndex)
{
    const size_t addressLength = static_cast<size_t>(inAddressLength(address));
    const size_t attributeLength = 4 + addressLength;
    const size_t total = 24 + ((attributeLength + 3) & ~size_t(3));
    if (total > capacity)
        return 0;
    std::memset(buffer, 0, total);
    put32(buffer + 0, static_cast<uint32_t>(total));
    put16(buffer + 4, static_cast<unsigned>(type));
    put16(buffer + 6, static_cast<unsigned>(flags | NLM_F_REQUEST | NLM_F_ACK));
    // Sequence number and port id stay 0.
    buffer[16] = inAddressIsV4(address) ? AF_INET : AF_INET6;
    buffer[17] = static_cast<uint8_t>(prefixLength);
    put32(buffer + 20, static_cast<uint32_t>(interfaceIndex));
    put16(buffer + 24, static_cast<unsigned>(attributeLength));
    put16(buffer + 26, IFA_LOCAL);
    std::memcpy(buffer + 28, inAddressBacking(address), addressLength);
    return total;
}

int nwRtnetlinkAckError(const uint8_t *reply, size_t length, uint32_t sequence, bool *found)
{
    *found = false;
    size_t offset = 0;
    while (length - offset >= 16) {
        uint32_t len, seq;
        uint16_t type;
        std::memcpy(&len, reply + offset, 4);
        std::memcpy(&type, reply + offset + 4, 2);
        std::memcpy(&seq, reply + offset + 8, 4);
        if (len < 16 || len > length - offset)
            break;
        // Another sequence number: what is left of an earlier request that was given up.
        if (type == NLMSG_ERROR && seq == sequence) {
            if (len < 20)
                break;
            int32_t error;
            std::memcpy(&error, reply + offset + 16, 4);
            *found = true;
            return error;
        }
        offset += (len + 3) & ~uint32_t(3);
    }
    return 1;
}

void nwRtnetlinkSocketClose(NwRtnetlinkSocket *socket)
{
    if (socket->fd >= 0)
        close(socket->fd);
    socket->fd = -1;
    socket->strict = 0;
}

namespace {

// A bound request socket, or -1 with errno set and *failed naming the call that failed.
int openRequestSocket(const char **failed)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        *failed = "socket";
        return -1;
    }
    struct sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        *failed = "bind";
        return -1;
    }
    return fd;
}

// Dumps on the socket ask the kernel to filter them (by interface index).
void adopt(NwRtnetlinkSocket *socket, int fd)
{
    socket->fd = fd;
    const int one = 1;
    socket->strict = fd >= 0 && setsockopt(fd, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &one, sizeof one) == 0 ? 1 : 0;
}

} // namespace

int nwRtnetlinkSocketFd(NwRtnetlinkSocket *socket)
{
    if (socket->fd < 0) {
        const char *failed = nullptr;
        adopt(socket, openRequestSocket(&failed));
    }
    return socket->fd;
}

uint32_t nwRtnetlinkSocketNextSequence(NwRtnetlinkSocket *socket)
{
    if (++socket->sequence == 0)
        ++socket->sequence;
    return socket->sequence;
}

namespace {

// One request and its acknowledgement: true with the acknowledgement's error code in *ackError,
// false when a call failed (traced).
bool exchange(TR_STREAM *stream, int fd, uint8_t *message, size_t length, const uint8_t *follow, size_t followLength,
              uint32_t sequence, int *ackError)
{
    std::memcpy(message + 8, &sequence, 4);
    struct sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    struct iovec iov[2] = {{message, length}, {const_cast<uint8_t *>(follow), followLength}};
    struct msghdr msg{};
    msg.msg_name = &kernel;
    msg.msg_namelen = sizeof kernel;
    msg.msg_iov = iov;
    msg.msg_iovlen = follow ? 2 : 1;
    if (sendmsg(fd, &msg, 0) < 0) {
        traceErrno(stream, "sendmsg", errno);
        return false;
    }
    alignas(4) uint8_t reply[2048];
    for (;;) {
        struct iovec riov{reply, sizeof reply};
        struct msghdr rmsg{};
        rmsg.msg_iov = &riov;
        rmsg.msg_iovlen = 1;
        const ssize_t n = recvmsg(fd, &rmsg, MSG_WAITALL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            traceErrno(stream, "recvmsg", errno);
            return false;
        }
        if (rmsg.msg_flags & MSG_TRUNC) {
            trStreamTextCstr(stream, "[in___NwInterfaceImpRtnetlinkTalk()] MSG_TRUNC", -1);
            return false;
        }
        bool found = false;
        const int error = nwRtnetlinkAckError(reply, static_cast<size_t>(n), sequence, &found);
        if (found) {
            *ackError = error;
            return true;
        }
        if (n == 0) {
            traceErrno(stream, "recvmsg", ECONNRESET);
            return false;
        }
    }
}

} // namespace

bool nwRtnetlinkTalk(TR_STREAM *stream, NwRtnetlinkSocket *socket, uint8_t *message, size_t length,
                     const uint8_t *follow, size_t followLength)
{
    PB_ASSERT(length >= 16);
    // A kernel may check the privilege of the socket's opener as well as the caller's, and then a
    // socket opened by a thread without it would keep refusing: a refusal on a socket we kept is asked
    // once more on a fresh one, which decides by the caller's rights alone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool kept = socket->fd >= 0;
        if (!kept) {
            const char *failed = nullptr;
            adopt(socket, openRequestSocket(&failed));
            if (socket->fd < 0) {
                traceErrno(stream, failed, errno);
                return false;
            }
        }
        int error = 1;
        if (!exchange(stream, socket->fd, message, length, follow, followLength, nwRtnetlinkSocketNextSequence(socket),
                      &error)) {
            // A socket that failed is not trusted with the next request.
            nwRtnetlinkSocketClose(socket);
            return false;
        }
        if (error == -EPERM && kept) {
            nwRtnetlinkSocketClose(socket);
            continue;
        }
        // The replies to what followed a refused request are of no use: they go with the socket.
        if (error != 0 && follow)
            nwRtnetlinkSocketClose(socket);
        return error == 0;
    }
    return false;
}

namespace {

struct OwnChange {
    uint16_t type = 0;
    uint8_t family = 0;
    uint8_t prefixLength = 0;
    uint32_t index = 0;
    uint8_t address[16] = {};
    std::chrono::steady_clock::time_point at;

    bool sameAs(const OwnChange &o) const
    {
        return type == o.type && family == o.family && prefixLength == o.prefixLength && index == o.index &&
               std::memcmp(address, o.address, sizeof address) == 0;
    }
};

constexpr auto ownChangeLifetime = std::chrono::seconds(1);
constexpr size_t ownChangeCapacity = 256;

std::mutex ownMutex;
std::deque<OwnChange> &ownChanges()
{
    // Never destroyed: interfaces may change addresses during static destruction.
    static auto *const changes = new std::deque<OwnChange>;
    return *changes;
}

// An address message (request or report): type, family, prefix length, index, and the address of
// IFA_LOCAL, else of IFA_ADDRESS (IPv4 reports carry both, IPv6 reports IFA_ADDRESS alone). False
// when it is none or malformed.
bool parseAddressMessage(const uint8_t *m, size_t length, OwnChange *out)
{
    if (length < 24)
        return false;
    uint32_t len;
    uint16_t type;
    std::memcpy(&len, m, 4);
    std::memcpy(&type, m + 4, 2);
    if (len < 24 || len > length || (type != RTM_NEWADDR && type != RTM_DELADDR))
        return false;
    out->type = type;
    out->family = m[16];
    out->prefixLength = m[17];
    std::memcpy(&out->index, m + 20, 4);
    const size_t bytes = out->family == AF_INET ? 4 : out->family == AF_INET6 ? 16 : 0;
    if (bytes == 0)
        return false;
    const uint8_t *local = nullptr, *address = nullptr;
    for (size_t offset = 24; offset + 4 <= len;) {
        uint16_t alen, atype;
        std::memcpy(&alen, m + offset, 2);
        std::memcpy(&atype, m + offset + 2, 2);
        if (alen < 4 || alen > len - offset)
            break;
        if (alen == 4 + bytes) {
            if (atype == IFA_LOCAL)
                local = m + offset + 4;
            else if (atype == IFA_ADDRESS)
                address = m + offset + 4;
        }
        offset += (alen + 3u) & ~3u;
    }
    const uint8_t *chosen = local ? local : address;
    if (!chosen)
        return false;
    std::memcpy(out->address, chosen, bytes);
    return true;
}

void dropExpiredLocked(std::chrono::steady_clock::time_point now)
{
    auto &changes = ownChanges();
    while (!changes.empty() && (now - changes.front().at > ownChangeLifetime || changes.size() > ownChangeCapacity))
        changes.pop_front();
}

} // namespace

void nwOwnChangeExpect(const uint8_t *request, size_t length)
{
    OwnChange change;
    if (!parseAddressMessage(request, length, &change))
        return;
    change.at = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(ownMutex);
    ownChanges().push_back(change);
    dropExpiredLocked(change.at);
}

void nwOwnChangeForget(const uint8_t *request, size_t length)
{
    OwnChange change;
    if (!parseAddressMessage(request, length, &change))
        return;
    std::lock_guard<std::mutex> lock(ownMutex);
    auto &changes = ownChanges();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it->sameAs(change)) {
            changes.erase(it);
            return;
        }
}

bool nwOwnChangeTakeReport(const uint8_t *message, size_t length)
{
    OwnChange report;
    if (!parseAddressMessage(message, length, &report))
        return false;
    std::lock_guard<std::mutex> lock(ownMutex);
    dropExpiredLocked(std::chrono::steady_clock::now());
    auto &changes = ownChanges();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it->sameAs(report)) {
            changes.erase(it);
            return true;
        }
    return false;
}

int nwRtnetlinkOpenMonitor()
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    struct sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace in_imp

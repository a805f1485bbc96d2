#include "in/nw/in_nw_ifaddrs_walk.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <net/if.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace in_imp {

namespace {

std::atomic<uint64_t> sequence{0};
std::mutex currentMutex;
std::shared_ptr<const IfaddrsWalk> current;

// The netmask of an entry as bytes in network order; false when it is absent or of another family.
bool maskBytes(const struct ifaddrs *ifa, uint8_t *out, PB_INT *bytes)
{
    const struct sockaddr *m = ifa->ifa_netmask;
    if (!m || m->sa_family != ifa->ifa_addr->sa_family)
        return false;
    if (m->sa_family == AF_INET) {
        std::memcpy(out, &reinterpret_cast<const sockaddr_in *>(m)->sin_addr, 4);
        *bytes = 4;
        return true;
    }
    if (m->sa_family == AF_INET6) {
        std::memcpy(out, &reinterpret_cast<const sockaddr_in6 *>(m)->sin6_addr, 16);
        *bytes = 16;
        return true;
    }
    return false;
}

bool entryOf(const struct ifaddrs *ifa, IfaddrsEntry *entry)
{
    if (!ifa->ifa_addr)
        return false;
    const int family = ifa->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6)
        return false;
    const PB_INT length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    IN_ADDRESS *address = nullptr;
    if (!in___AddressTryConvertFromSockaddr(&address, ifa->ifa_addr, length, nullptr))
        return false;
    pb::Ref<IN_ADDRESS> owned(address);
    if (!inAddressIsUnicast(owned.get()))
        return false;
    entry->address = std::move(owned);
    uint8_t mask[16];
    PB_INT bytes = 0;
    entry->prefixLength = maskBytes(ifa, mask, &bytes) ? nwNetmaskPrefixLength(mask, bytes) : -1;
    return true;
}

void addProcNetDevNames(std::set<std::string> &names)
{
    FILE *f = std::fopen("/proc/net/dev", "re");
    if (!f)
        return;
    char line[512];
    for (int n = 0; std::fgets(line, sizeof line, f); ++n) {
        if (n < 2)
            continue; // the two header lines
        // "  name: counters": exactly one ":" separates the name from the counters.
        char *colon = std::strchr(line, ':');
        if (!colon || std::strchr(colon + 1, ':'))
            continue;
        char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        names.emplace(p, static_cast<size_t>(colon - p));
    }
    std::fclose(f);
}

struct DumpRequest {
    nlmsghdr h;
    ifaddrmsg a;
};

// False when the socket cannot be had or the kernel cannot filter by index.
bool buildDumpRequest(NwRtnetlinkSocket *socket, int index, int family, DumpRequest *req)
{
    if (nwRtnetlinkSocketFd(socket) < 0 || !socket->strict)
        return false;
    std::memset(req, 0, sizeof *req);
    req->h.nlmsg_len = sizeof *req;
    req->h.nlmsg_type = RTM_GETADDR;
    req->h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req->h.nlmsg_seq = nwRtnetlinkSocketNextSequence(socket);
    req->a.ifa_family = static_cast<unsigned char>(family);
    req->a.ifa_index = static_cast<unsigned>(index);
    return true;
}

// One interface's addresses of family (AF_UNSPEC: all) from an rtnetlink dump that the kernel filters
// by index (strict checking), named as getifaddrs names them: an IPv4 address by its label, an IPv6
// address by its link. False when the kernel cannot filter; then the caller walks everything.
// sent: the sequence number of a dump request already sent (along with an address request), or 0.
bool dumpAddressesOf(NwRtnetlinkSocket *socket, const std::string &name, int index, int family, uint32_t sent,
                     std::vector<IfaddrsEntry> &out)
{
    uint32_t sequence = sent;
    if (sent == 0) {
        DumpRequest req;
        if (!buildDumpRequest(socket, index, family, &req))
            return false;
        struct sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(socket->fd, &req, sizeof req, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) !=
            static_cast<ssize_t>(sizeof req))
            return false;
        sequence = req.h.nlmsg_seq;
    } else if (socket->fd < 0) {
        return false;
    }
    const int fd = socket->fd;
    // The index was asked for by name, and the kernel takes an alias name ("eth0:1") for its link's;
    // link names hold no ':'.
    const std::string link = name.substr(0, name.find(':'));
    // The kernel sizes each dump message to the largest read the socket has seen: a page keeps that a
    // small allocation (an interface's few addresses fit one message). Two at a time: the end of the
    // dump may come in a datagram of its own.
    constexpr unsigned slots = 2;
    alignas(4) char buffers[slots][4096];
    for (;;) {
        struct iovec iov[slots];
        struct mmsghdr msgs[slots];
        std::memset(msgs, 0, sizeof msgs);
        for (unsigned i = 0; i < slots; ++i) {
            iov[i] = {buffers[i], sizeof buffers[i]};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(fd, msgs, slots, MSG_WAITFORONE, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // What the kernel still sends of this dump must not meet a later request.
            nwRtnetlinkSocketClose(socket);
            return false;
        }
        for (int m = 0; m < got; ++m) {
            char *buffer = buffers[m];
            const ssize_t n = msgs[m].msg_len;
            if (n <= 0 || (msgs[m].msg_hdr.msg_flags & MSG_TRUNC)) {
                nwRtnetlinkSocketClose(socket);
                return false;
            }
            // Walked by hand: the header macros compare lengths of mixed signs.
            size_t offset = 0;
            for (;;) {
                if (static_cast<size_t>(n) - offset < sizeof(nlmsghdr))
                    break;
                auto *h = reinterpret_cast<nlmsghdr *>(buffer + offset);
                if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > static_cast<size_t>(n) - offset)
                    break;
                offset += NLMSG_ALIGN(h->nlmsg_len);
                if (h->nlmsg_seq != sequence)
                    continue; // left from an earlier request
                if (h->nlmsg_type == NLMSG_DONE)
                    return true;
                if (h->nlmsg_type == NLMSG_ERROR)
                    return false;
                if (h->nlmsg_type != RTM_NEWADDR)
                    continue;
                const auto *a = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
                if (static_cast<int>(a->ifa_index) != index || (a->ifa_family != AF_INET && a->ifa_family != AF_INET6))
                    continue;
                const void *local = nullptr, *address = nullptr;
                std::string label = link;
                int attrLength = static_cast<int>(IFA_PAYLOAD(h));
                for (auto *r = IFA_RTA(a); RTA_OK(r, attrLength); r = RTA_NEXT(r, attrLength)) {
                    if (r->rta_type == IFA_LOCAL)
                        local = RTA_DATA(r);
                    else if (r->rta_type == IFA_ADDRESS)
                        address = RTA_DATA(r);
                    else if (r->rta_type == IFA_LABEL && a->ifa_family == AF_INET)
                        label.assign(static_cast<const char *>(RTA_DATA(r)), strnlen(static_cast<const char *>(RTA_DATA(r)), RTA_PAYLOAD(r)));
                }
                // getifaddrs takes an IPv4 interface's local address and an IPv6 one's address.
                const void *bytes = a->ifa_family == AF_INET ? (local ? local : address) : (address ? address : local);
                if (!bytes || label != name)
                    continue;
                pb::Ref<IN_ADDRESS> ip(a->ifa_family == AF_INET ? inAddressCreateV4(static_cast<const uint8_t *>(bytes))
                                                                : inAddressCreateV6(static_cast<const uint8_t *>(bytes)));
                if (!inAddressIsUnicast(ip.get()))
                    continue;
                const PB_INT bits = a->ifa_family == AF_INET ? 32 : 128;
                IfaddrsEntry entry;
                entry.address = std::move(ip);
                // A full-length mask has no 0 bit, so it gives no network (as from a netmask).
                entry.prefixLength = a->ifa_prefixlen >= bits ? -1 : a->ifa_prefixlen;
                out.push_back(std::move(entry));
            }
        }
    }
}

} // namespace

uint64_t nwSequenceNext() { return sequence.fetch_add(1, std::memory_order_relaxed) + 1; }

PB_INT nwNetmaskPrefixLength(const uint8_t *mask, PB_INT bytes)
{
    PB_INT prefix = -1;
    for (PB_INT bit = 0; bit < bytes * 8; ++bit) {
        const bool one = (mask[bit / 8] >> (7 - bit % 8)) & 1;
        if (prefix < 0 && !one)
            prefix = bit;
        else if (prefix >= 0 && one)
            return -1; // not contiguous
    }
    return prefix; // -1 when every bit is set
}

std::shared_ptr<const IfaddrsWalk> nwIfaddrsWalkTake(bool withProcNetDev)
{
    auto walk = std::make_shared<IfaddrsWalk>();
    walk->sequence = nwSequenceNext();
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const struct ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
            if (!ifa->ifa_name)
                continue;
            walk->names.emplace(ifa->ifa_name);
            IfaddrsEntry entry;
            if (entryOf(ifa, &entry))
                walk->byName[ifa->ifa_name].push_back(std::move(entry));
        }
        freeifaddrs(list);
    }
    if (withProcNetDev)
        addProcNetDevNames(walk->names);
    return walk;
}

size_t nwIfaddrsDumpRequest(NwRtnetlinkSocket *socket, int interfaceIndex, int family, uint8_t *buffer,
                            size_t capacity, uint32_t *sequence)
{
    DumpRequest req;
    if (interfaceIndex <= 0 || capacity < sizeof req || !buildDumpRequest(socket, interfaceIndex, family, &req))
        return 0;
    std::memcpy(buffer, &req, sizeof req);
    *sequence = req.h.nlmsg_seq;
    return sizeof req;
}

std::vector<IfaddrsEntry> nwIfaddrsWalkTakeOne(const std::string &name, int interfaceIndex, NwRtnetlinkSocket *socket,
                                               int family, uint32_t sentDump)
{
    std::vector<IfaddrsEntry> out;
    if (interfaceIndex > 0 && dumpAddressesOf(socket, name, interfaceIndex, family, sentDump, out))
        return out;
    out.clear();
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const struct ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
        IfaddrsEntry entry;
        if (ifa->ifa_name && name == ifa->ifa_name && entryOf(ifa, &entry))
            out.push_back(std::move(entry));
    }
    freeifaddrs(list);
    return out;
}

std::shared_ptr<const IfaddrsWalk> nwIfaddrsWalkCurrent()
{
    std::lock_guard<std::mutex> lock(currentMutex);
    return current;
}

void nwIfaddrsWalkPublish(std::shared_ptr<const IfaddrsWalk> walk)
{
    std::lock_guard<std::mutex> lock(currentMutex);
    current = std::move(walk);
}

} // namespace in_imp

#include "in/nw/in_nw_ifaddrs_walk.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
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

std::vector<IfaddrsEntry> nwIfaddrsWalkTakeOne(const std::string &name)
{
    std::vector<IfaddrsEntry> out;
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

// Internal: one walk of the host's interface addresses (getifaddrs) and interface names, shared by
// every interface of a poll cycle so that a cycle costs one walk instead of one per interface.
#ifndef IN_NW_IFADDRS_WALK_HPP
#define IN_NW_IFADDRS_WALK_HPP

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "in/base/in_address.h"
#include "in/nw/in_nw_rtnetlink.hpp"
#include "pb/pb_ref.hpp"

namespace in_imp {

struct IfaddrsEntry {
    pb::Ref<IN_ADDRESS> address; // unicast only
    PB_INT prefixLength = -1;    // -1: no usable netmask
};

struct IfaddrsWalk {
    // Order of this walk among walks and local address changes (see nwSequenceNext).
    uint64_t sequence = 0;
    std::map<std::string, std::vector<IfaddrsEntry>> byName;
    // Every name of getifaddrs and, when asked for, of "/proc/net/dev".
    std::set<std::string> names;
};

// A number that orders walks and address changes: a walk taken after a change has a higher one.
uint64_t nwSequenceNext();

// Walks getifaddrs now. withProcNetDev adds the interface names of "/proc/net/dev" to names.
std::shared_ptr<const IfaddrsWalk> nwIfaddrsWalkTake(bool withProcNetDev);
// The addresses of one name only (same rules), for a refresh outside the poll cycle. With the kernel
// interface index the kernel is asked for that interface's addresses alone, on the interface's
// request socket, and family (AF_INET, AF_INET6) may narrow the request to one family; a full walk
// (index -1, or a kernel that cannot filter) holds every family.
// sentDump: the sequence number of a dump request of nwIfaddrsDumpRequest that went with the last
// request on socket, whose replies are read instead of asking again (0: none).
std::vector<IfaddrsEntry> nwIfaddrsWalkTakeOne(const std::string &name, int interfaceIndex, NwRtnetlinkSocket *socket,
                                               int family = 0, uint32_t sentDump = 0);
// The dump request of one interface's addresses of family (as nwIfaddrsWalkTakeOne would send it),
// to be sent along with an address request on socket, so that its replies follow the acknowledgement
// (see nwRtnetlinkTalk); its length, or 0 when the kernel cannot filter by index. Its sequence number
// goes to *sequence.
size_t nwIfaddrsDumpRequest(NwRtnetlinkSocket *socket, int interfaceIndex, int family, uint8_t *buffer,
                            size_t capacity, uint32_t *sequence);

// The walk of the latest poll cycle, or null before the first.
std::shared_ptr<const IfaddrsWalk> nwIfaddrsWalkCurrent();
void nwIfaddrsWalkPublish(std::shared_ptr<const IfaddrsWalk> walk);

// The prefix length of a netmask: the position of the first 0 bit; -1 for a mask with a 1 after a
// 0, or without any 0 bit.
PB_INT nwNetmaskPrefixLength(const uint8_t *mask, PB_INT bytes);

} // namespace in_imp

#endif

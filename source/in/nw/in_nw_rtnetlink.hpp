// Internal: rtnetlink address requests of the interface monitor and the kernel's change reports.
#ifndef IN_NW_RTNETLINK_HPP
#define IN_NW_RTNETLINK_HPP

#include <cstddef>
#include <cstdint>

#include "in/base/in_address.h"
#include "tr/tr_stream.h"

namespace in_imp {

constexpr int nwRtmNewAddr = 20;
constexpr int nwRtmDelAddr = 21;

// Builds an address request (message header, address message, one local-address attribute) into
// buffer; returns its length, or 0 when the attribute does not fit capacity.
size_t nwRtnetlinkBuildAddressRequest(uint8_t *buffer, size_t capacity, IN_ADDRESS *address, PB_INT prefixLength,
                                      int type, int flags, int interfaceIndex);

// The netlink socket one interface keeps for its own requests: address changes and the dump of its
// addresses after one. Opened on first use; one user at a time (the interface's monitor).
struct NwRtnetlinkSocket {
    int fd = -1;
    uint32_t sequence = 0;
    int strict = 0; // NETLINK_GET_STRICT_CHK is set, for dumps
};

void nwRtnetlinkSocketClose(NwRtnetlinkSocket *socket);
// The socket, opened when it is not; -1 (errno set) when that fails.
int nwRtnetlinkSocketFd(NwRtnetlinkSocket *socket);
// A sequence number for the next request (never 0).
uint32_t nwRtnetlinkSocketNextSequence(NwRtnetlinkSocket *socket);

// Sends a request (its sequence number is set here) and waits for the kernel's acknowledgement;
// failures are traced on stream with the system call that failed. True when the acknowledgement
// reports success. follow: a request (with its own sequence number) sent in the same datagram, which
// the kernel takes after the first; its replies come after the acknowledgement and are left on the
// socket for the caller (they go with the socket when the first request fails).
bool nwRtnetlinkTalk(TR_STREAM *stream, NwRtnetlinkSocket *socket, uint8_t *message, size_t length,
                     const uint8_t *follow = nullptr, size_t followLength = 0);

// The error code of the first acknowledgement of request sequence in a reply (0: success), or 1 when
// the reply holds none. Walks messages of at least 16 bytes that fit what remains.
int nwRtnetlinkAckError(const uint8_t *reply, size_t length, uint32_t sequence, bool *found);

// The kernel's reports of our own address changes. An interface's snapshot shows its change as soon as
// the request returns, so the list need not poll for the report; any other report still makes it poll.
// Expect registers the report an address request (as built above) will cause, before it is sent;
// Forget drops it again when the request failed. Registrations are forgotten after a second.
void nwOwnChangeExpect(const uint8_t *request, size_t length);
void nwOwnChangeForget(const uint8_t *request, size_t length);
// True when message (one netlink message of length bytes) reports an expected own change, which it
// then consumes.
bool nwOwnChangeTakeReport(const uint8_t *message, size_t length);

// A non-blocking socket subscribed to link and address changes, or -1.
int nwRtnetlinkOpenMonitor();

} // namespace in_imp

#endif

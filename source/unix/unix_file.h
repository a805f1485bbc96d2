/* Non-blocking file objects over descriptors, with readiness reported through the runtime.
 *
 * A file object owns its descriptor: it switches it to non-blocking mode at creation and closes it
 * when the object is freed. One reactor thread of this library waits on all files at once (epoll) and
 * turns the kernel's reports into the runtime's notifications:
 * - read readiness (data, a connection to accept, end of stream) and write readiness follow the
 *   alertable rules of pb_alertable.h: a registration is one-shot; registering while the file is known
 *   to be ready alerts at once. A file counts as ready from the kernel's report until an operation on
 *   it fails with EAGAIN, so the owner works until EAGAIN and then registers again;
 * - a poll error (the socket reported an error condition) asserts the file's error signal and wakes
 *   both directions so that waiters see the failure. How long it lasts depends on the kind of file:
 *   - a stream (and anything that is not a datagram file): the error stays; unixFilePollError stays
 *     true and the signal stays asserted;
 *   - a datagram file (UNIX_FILE_FLAG_DATAGRAM, e.g. a connected UDP socket that got an ICMP port
 *     unreachable): the reactor takes the error out of the socket (getsockopt SO_ERROR), so one ICMP
 *     does not end the file. The error is pending until the next receive (unixFileRecv, unixFileRecvfrom
 *     and their Try forms, not with MSG_ERRQUEUE), which fails with it once (ECONNREFUSED). While it is
 *     pending unixFilePollError is true and the error signal is asserted; the receive that reports it
 *     replaces the signal with a fresh one, so a signalable added after that waits for the next error,
 *     and later datagrams are received as usual. When the error is consumed by a receive in the kernel
 *     before the reactor reads it, that receive has reported it and nothing is signalled. Sends do not
 *     report it.
 * - a descriptor that epoll refuses: EPERM means it cannot be polled at all (a regular file), and the
 *   file counts as always ready. Any other refusal (ENOSPC: the watch limit, ENOMEM) makes
 *   unixFileTryCreate fail; unixFileCreate then still returns a file, with its error signal asserted
 *   for good, ready once in both directions (so that a waiter wakes to see the failure) and never
 *   again after an EAGAIN: registrations are kept without being alerted, nothing spins.
 * Freeing a file while the reactor is handling an event for it is safe: the event is dropped.
 *
 * Flags given at creation say what to watch and describe the descriptor:
 *   UNIX_FILE_FLAG_POLL_READ   watch read readiness;     UNIX_FILE_FLAG_POLL_WRITE  watch write readiness;
 *   UNIX_FILE_FLAG_POLL_ERROR  watch error conditions (always reported by the kernel; kept for clarity);
 *   UNIX_FILE_FLAG_ACCEPT, _STREAM, _DATAGRAM, _SEND   what kind of socket it is and how it is used;
 *   UNIX_FILE_FLAG_NONBLOCKING  the caller made the descriptor non-blocking and close-on-exec already
 *   (SOCK_NONBLOCK | SOCK_CLOEXEC, or accept4 with both): creation does not check it again.
 * Registering for a direction that the flags do not watch starts watching it.
 *
 * Operations return true on success and false on failure with errno set (EAGAIN: try again after
 * the next readiness). They never block and never raise SIGPIPE. The error codes are errno values;
 * unix_error.h gives their texts. The Try forms also hand the code back through *error (0 on
 * success; error may be null), so that it survives later calls (a trace call may change errno before
 * the caller reads it); the plain forms are the same calls without that parameter.
 */
#ifndef UNIX_FILE_H
#define UNIX_FILE_H

#include <sys/socket.h>
#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

typedef struct PB_ALERTABLE PB_ALERTABLE;
typedef struct PB_SIGNALABLE PB_SIGNALABLE;

#define UNIX_FILE_FLAG_POLL_READ 0x01
#define UNIX_FILE_FLAG_POLL_ERROR 0x02
#define UNIX_FILE_FLAG_ACCEPT 0x04
#define UNIX_FILE_FLAG_STREAM 0x20
#define UNIX_FILE_FLAG_DATAGRAM 0x40
#define UNIX_FILE_FLAG_POLL_WRITE 0x80
#define UNIX_FILE_FLAG_SEND 0x100
#define UNIX_FILE_FLAG_NONBLOCKING 0x200

PB_TYPE_DECLARE(unixFile, UNIX_FILE);

/* Takes over descriptor (precondition: >= 0). Descriptors that cannot be polled (regular files)
 * count as always ready; one that epoll refuses otherwise gives a file whose error is asserted. */
PB_EXPORT UNIX_FILE *unixFileCreate(PB_INT descriptor, PB_INT flags);
/* The same, but null when epoll refuses the descriptor for a reason other than EPERM; *error (error
 * may be null) gets the errno code, 0 on success. On failure the descriptor stays the caller's
 * (already switched to non-blocking and close-on-exec). */
PB_EXPORT UNIX_FILE *unixFileTryCreate(PB_INT descriptor, PB_INT flags, PB_INT *error);
/* The descriptor; it stays owned by the file. */
PB_EXPORT PB_INT unixFileDescriptor(UNIX_FILE *file);
PB_EXPORT PB_INT unixFileFlags(UNIX_FILE *file);

/* send()/recv(): *bytesSent / *bytesReceived get the count on success (a stream's orderly end reads
 * as success with 0 bytes). flags are the socket call's MSG_ flags. */
PB_EXPORT PB_BOOL unixFileSend(UNIX_FILE *file, const void *bytes, PB_INT byteCount, PB_INT *bytesSent, PB_INT flags);
PB_EXPORT PB_BOOL unixFileRecv(UNIX_FILE *file, void *bytes, PB_INT capacity, PB_INT *bytesReceived, PB_INT flags);
/* sendto()/recvfrom(); address may be null in recvfrom, *addressLength is the capacity on entry and
 * the length on return. */
PB_EXPORT PB_BOOL unixFileSendto(UNIX_FILE *file, const void *bytes, PB_INT byteCount, PB_INT *bytesSent,
                                 const struct sockaddr *address, PB_INT addressLength, PB_INT flags);
PB_EXPORT PB_BOOL unixFileRecvfrom(UNIX_FILE *file, void *bytes, PB_INT capacity, PB_INT *bytesReceived,
                                   struct sockaddr *address, PB_INT *addressLength, PB_INT flags);
/* accept(): *descriptor gets the new connection's descriptor (non-blocking, close-on-exec), which the
 * caller owns. address and addressLength may be null. */
PB_EXPORT PB_BOOL unixFileAccept(UNIX_FILE *file, PB_INT *descriptor, struct sockaddr *address, PB_INT *addressLength);

/* The operations above with the error code handed back through *error (see the top). */
PB_EXPORT PB_BOOL unixFileTrySend(UNIX_FILE *file, const void *bytes, PB_INT byteCount, PB_INT *bytesSent, PB_INT flags,
                                  PB_INT *error);
PB_EXPORT PB_BOOL unixFileTryRecv(UNIX_FILE *file, void *bytes, PB_INT capacity, PB_INT *bytesReceived, PB_INT flags,
                                  PB_INT *error);
PB_EXPORT PB_BOOL unixFileTrySendto(UNIX_FILE *file, const void *bytes, PB_INT byteCount, PB_INT *bytesSent,
                                    const struct sockaddr *address, PB_INT addressLength, PB_INT flags, PB_INT *error);
PB_EXPORT PB_BOOL unixFileTryRecvfrom(UNIX_FILE *file, void *bytes, PB_INT capacity, PB_INT *bytesReceived,
                                      struct sockaddr *address, PB_INT *addressLength, PB_INT flags, PB_INT *error);
PB_EXPORT PB_BOOL unixFileTryAccept(UNIX_FILE *file, PB_INT *descriptor, struct sockaddr *address,
                                    PB_INT *addressLength, PB_INT *error);

/* Last known readiness. */
PB_EXPORT PB_BOOL unixFilePollRead(UNIX_FILE *file);
PB_EXPORT PB_BOOL unixFilePollWrite(UNIX_FILE *file);
/* True while a poll error holds: for good for a stream, until the receive that reports it for a
 * datagram file (see the top). */
PB_EXPORT PB_BOOL unixFilePollError(UNIX_FILE *file);
PB_EXPORT void unixFilePollReadAddAlertable(UNIX_FILE *file, PB_ALERTABLE *alertable);
PB_EXPORT void unixFilePollReadDelAlertable(UNIX_FILE *file, PB_ALERTABLE *alertable);
PB_EXPORT void unixFilePollWriteAddAlertable(UNIX_FILE *file, PB_ALERTABLE *alertable);
PB_EXPORT void unixFilePollWriteDelAlertable(UNIX_FILE *file, PB_ALERTABLE *alertable);
PB_EXPORT void unixFilePollErrorAddSignalable(UNIX_FILE *file, PB_SIGNALABLE *signalable);
PB_EXPORT void unixFilePollErrorDelSignalable(UNIX_FILE *file, PB_SIGNALABLE *signalable);

PB_EXTERN_C_END

#endif

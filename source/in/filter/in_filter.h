/* Address filters: which remote addresses channels may use. A filter builds its address set from the
 * entries of its options (literal addresses, DNS address queries, DNS SRV queries through its IN
 * stack), keeps the last completed set in force while a new one is built, and rebuilds one rebuild
 * interval after the previous rebuild completed. The stack's own address is allowed when the options
 * permit it. Checks take no lock: each rebuild publishes an immutable set of sorted ranges. */
#ifndef IN_FILTER_H
#define IN_FILTER_H

#include "in/filter/in_filter_options.h"
#include "in/tcp/in_tcp_address.h"
#include "in/udp/in_udp_address.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inFilter, IN_FILTER);

/* anchor may be null. The first run is done on return: a filter of literal entries is complete. */
PB_EXPORT IN_FILTER *inFilterCreate(IN_FILTER_OPTIONS *options, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_FILTER_OPTIONS *inFilterOptions(IN_FILTER *filter);
PB_EXPORT void inFilterSetOptions(IN_FILTER *filter, IN_FILTER_OPTIONS *options);
PB_EXPORT PB_BOOL inFilterCheck(IN_FILTER *filter, IN_ADDRESS *address);
/* The port plays no part. */
PB_EXPORT PB_BOOL inFilterCheckTcpAddress(IN_FILTER *filter, IN_TCP_ADDRESS *tcpAddress);
PB_EXPORT PB_BOOL inFilterCheckUdpAddress(IN_FILTER *filter, IN_UDP_ADDRESS *udpAddress);
PB_EXPORT void inFilterTraceCompleteAnchor(IN_FILTER *filter, TR_ANCHOR *anchor);

/* The same decision made by walking the address set in force in order under the filter's region,
 * reading the stack address from the stack: the reference the lock-free check is measured and tested
 * against. */
PB_EXPORT PB_BOOL in___FilterCheckLiteral(IN_FILTER *filter, IN_ADDRESS *address);
/* The address set in force: IN_ADDRESS and boxed matching bits (-1: exact), in build order after
 * duplicates went. Either pointer may be null; old references are released. */
PB_EXPORT void in___FilterAddressSet(IN_FILTER *filter, PB_VECTOR **addresses, PB_VECTOR **matchingBits);
/* How many rebuilds completed so far (0 until the first). */
PB_EXPORT PB_INT in___FilterRebuildsCompleted(IN_FILTER *filter);
/* One-shot: signalled when the next rebuild completes. */
PB_EXPORT void in___FilterRebuildAddSignalable(IN_FILTER *filter, PB_SIGNALABLE *signalable);
PB_EXPORT void in___FilterRebuildDelSignalable(IN_FILTER *filter, PB_SIGNALABLE *signalable);

/* How often the filter's process registered with the stack observer or the stack for their updates:
 * once each at the start and after each update that used the registration up, not on every run. */
PB_EXPORT PB_INT in___FilterUpdateRegistrations(IN_FILTER *filter);

/* The configuration system's backend for the sort IN_FILTER. */
PB_EXPORT void in___FilterCsStartup(void);
PB_EXPORT void in___FilterCsShutdown(void);

PB_EXTERN_C_END

#endif

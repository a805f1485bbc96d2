/* The IN stack: the object through which channels are made and DNS questions are asked. From its
 * options (in_options.h) and the live interfaces it keeps choosing the stack address, the primary
 * interface and the interfaces that carry the address, and whether it is up; it reports address and up
 * state to the configuration status ("inStackAddress", up), caches DNS query implementations and keeps
 * a blacklist of TCP remote addresses. One process runs the stack, scheduled by option changes,
 * interface changes, ended queries, blacklist entries and its timer; every run asserts the update
 * signal once. */
#ifndef IN_STACK_H
#define IN_STACK_H

#include "pb/pb_signalable.h"
#include "pb/pb_store.h"
#include "pb/pb_vector.h"
#include "in/base/in_address.h"
#include "in/base/in_options.h"
#include "in/dns/in_dns_query_addresses_imp.h"
#include "in/dns/in_dns_query_domain_names_imp.h"
#include "in/dns/in_dns_query_srv_imp.h"
#include "in/nw/in_nw_interface.h"
#include "in/tcp/in_tcp_address.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inStack, IN_STACK);

/* Address, interfaces and up state are computed before it returns. anchor may be null. */
PB_EXPORT IN_STACK *inStackCreate(IN_OPTIONS *options, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_OPTIONS *inStackOptions(IN_STACK *stack);
PB_EXPORT void inStackSetOptions(IN_STACK *stack, IN_OPTIONS *options);
PB_EXPORT IN_ADDRESS *inStackAddress(IN_STACK *stack);
PB_EXPORT PB_BOOL inStackHasAddress(IN_STACK *stack);
PB_EXPORT IN_NW_INTERFACE *inStackPrimaryInterface(IN_STACK *stack);
PB_EXPORT PB_BOOL inStackHasPrimaryInterface(IN_STACK *stack);
PB_EXPORT PB_VECTOR *inStackInterfacesVector(IN_STACK *stack);
PB_EXPORT PB_BOOL inStackUp(IN_STACK *stack);
/* One consistent snapshot; every pointer may be null; a given pointer's old reference is released. */
PB_EXPORT void inStackConfiguration(IN_STACK *stack, IN_OPTIONS **options, IN_ADDRESS **address,
                                    IN_NW_INTERFACE **primaryInterface, PB_VECTOR **interfaces, PB_BOOL *up);
/* One notification per run of the stack's process; register again after each wake-up. */
PB_EXPORT void inStackUpdateAddSignalable(IN_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inStackUpdateDelSignalable(IN_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inStackTraceCompleteAnchor(IN_STACK *stack, TR_ANCHOR *anchor);
PB_EXPORT PB_STORE *inStackCsStatus(IN_STACK *stack);

/* The query implementation that answers the question: a cached one (running, or ended and not yet
 * expired) or a new one, started after the stack's monitor is left. */
PB_EXPORT IN___DNS_QUERY_ADDRESSES_IMP *in___StackDnsQueryAddresses(IN_STACK *stack, PB_STRING *domainName,
                                                                    TR_ANCHOR *optionalAnchor);
PB_EXPORT IN___DNS_QUERY_DOMAIN_NAMES_IMP *in___StackDnsQueryDomainNames(IN_STACK *stack, IN_ADDRESS *address,
                                                                         TR_ANCHOR *optionalAnchor);
PB_EXPORT IN___DNS_QUERY_SRV_IMP *in___StackDnsQuerySrv(IN_STACK *stack, PB_STRING *service,
                                                        TR_ANCHOR *optionalAnchor);

/* Only when the applied TCP options enable the blacklist; an entry lasts until the first run of the
 * process at or after its expiry. */
PB_EXPORT void in___StackTcpBlacklist(IN_STACK *stack, IN_TCP_ADDRESS *tcpAddress);
PB_EXPORT PB_BOOL in___StackTcpIsBlacklisted(IN_STACK *stack, IN_TCP_ADDRESS *tcpAddress);

/* Address selection over the live interfaces: the highest-scoring candidate (8 global, 4 link-local,
 * 2 loopback, +1 for the current address; the first of equals in address order), the interfaces that
 * carry it and the primary interface. Interfaces whose snapshot has ended are skipped. Without an
 * address there are no interfaces. Outputs are replaced (old references released). */
PB_EXPORT void in___NwUtilFindAddressAndInterface(IN_OPTIONS *options, IN_ADDRESS *optionalCurrentAddress,
                                                  IN_NW_INTERFACE *optionalCurrentPrimaryInterface,
                                                  IN_ADDRESS **address, IN_NW_INTERFACE **primaryInterface,
                                                  PB_VECTOR **interfaces);

/* Registers and releases the configuration-system backend of IN_STACK. */
PB_EXPORT void in___StackCsStartup(void);
PB_EXPORT void in___StackCsShutdown(void);

PB_EXTERN_C_END

#endif

// The shared core of the three DNS query implementations (addresses, domain names, SRV): a one-shot
// result holder that ends once, with a result vector or with an error, and never changes afterwards.
// The typed files wrap it under their own sorts and names.
#ifndef IN_DNS_QUERY_IMP_HPP
#define IN_DNS_QUERY_IMP_HPP

#include "in/dns/in_dns_options.h"
#include "pb/pb_monitor.h"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "tr/tr_anchor.h"
#include "tr/tr_stream.h"

namespace in_imp {

struct DnsQueryImp {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_MONITOR *monitor;
    IN_DNS_OPTIONS *options;
    PB_OBJ *key; // PB_STRING or IN_ADDRESS
    PB_SIGNAL *endSignal;
    PB_SIGNAL *errorSignal;
    // The cache that made the implementation (the stack's process), told of the end after the end
    // signal's watchers, so that a caller waiting for the result is woken before the stack runs.
    // Set once before the implementation is shared.
    PB_SIGNALABLE *owner;
    // Guarded by monitor. The flags mirror the signals so that readers see result and end together;
    // the signals themselves are asserted after the monitor is left. ended is also read without the
    // monitor (atomically; written last).
    PB_VECTOR *result;
    bool ended;
    bool failed;
    // Set (atomically, without the monitor) once result and trace are written, right before the end
    // signal: what a caller that polls instead of watching the signal waits for.
    bool announced;
};

// What tells the three kinds apart.
struct DnsQueryImpKind {
    const PB_SORT *sort;
    const char *streamName;      // named like the sort
    const char *keyProperty;     // "inDnsDomainName", "inDnsAddress", "inDnsService"
    const char *resultProperty;  // "inDnsAddresses", "inDnsDomainNames", "inDnsSrvs"
    const PB_SORT *(*elementSort)(void); // what the result vectors must hold
};

void dnsQueryImpFree(PB_OBJ *obj);
DnsQueryImp *dnsQueryImpCreate(const DnsQueryImpKind &kind, IN_DNS_OPTIONS *options, PB_OBJ *key, TR_ANCHOR *anchor);
IN_DNS_OPTIONS *dnsQueryImpOptions(DnsQueryImp *imp);
PB_OBJ *dnsQueryImpKey(DnsQueryImp *imp);
void dnsQueryImpTraceCompleteAnchor(DnsQueryImp *imp, TR_ANCHOR *anchor);
// Links a child stream (a lookup's) below the implementation's stream.
void dnsQueryImpTraceLinkChild(void *imp, PB_INT kind, TR_STREAM *child);
// Precondition: no owner yet, and the implementation is not yet shared with other threads.
void dnsQueryImpSetOwner(DnsQueryImp *imp, PB_SIGNALABLE *owner);
bool dnsQueryImpEnd(DnsQueryImp *imp);
// True once the end signal is about to fire: result, error flag and trace properties are all set.
bool dnsQueryImpAnnounced(DnsQueryImp *imp);
bool dnsQueryImpError(DnsQueryImp *imp);
void dnsQueryImpEndAddSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable);
void dnsQueryImpEndDelSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable);
void dnsQueryImpErrorAddSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable);
void dnsQueryImpErrorDelSignalable(DnsQueryImp *imp, PB_SIGNALABLE *signalable);
PB_VECTOR *dnsQueryImpResultVector(DnsQueryImp *imp); // null before a successful end
PB_INT dnsQueryImpResultLength(DnsQueryImp *imp);
PB_OBJ *dnsQueryImpResultAt(DnsQueryImp *imp, PB_INT index);
void dnsQueryImpEndSet(const DnsQueryImpKind &kind, DnsQueryImp *imp, PB_VECTOR *result);
void dnsQueryImpErrorSet(DnsQueryImp *imp);

} // namespace in_imp

// The implementation behind each public query (defined next to the public types).
struct IN_DNS_QUERY_ADDRESSES;
struct IN_DNS_QUERY_DOMAIN_NAMES;
struct IN_DNS_QUERY_SRV;
namespace in_imp {
DnsQueryImp *dnsQueryImpOf(IN_DNS_QUERY_ADDRESSES *query);
DnsQueryImp *dnsQueryImpOf(IN_DNS_QUERY_DOMAIN_NAMES *query);
DnsQueryImp *dnsQueryImpOf(IN_DNS_QUERY_SRV *query);
} // namespace in_imp

// Defines the typed operations of one kind over the core. KIND is the DnsQueryImpKind object.
#define IN___DNS_QUERY_IMP_DEFINE(prefix, TYPE, KIND, KeyName, ResultPlural, ResultSingular, KEY_TYPE, ELEM_TYPE) \
    static in_imp::DnsQueryImp *prefix##Core(TYPE *imp)                                                       \
    {                                                                                                         \
        PB_ASSERT(imp);                                                                                       \
        return reinterpret_cast<in_imp::DnsQueryImp *>(imp);                                                  \
    }                                                                                                         \
    IN_DNS_OPTIONS *prefix##Options(TYPE *imp) { return in_imp::dnsQueryImpOptions(prefix##Core(imp)); }      \
    KEY_TYPE *prefix##KeyName(TYPE *imp)                                                                      \
    {                                                                                                         \
        return reinterpret_cast<KEY_TYPE *>(in_imp::dnsQueryImpKey(prefix##Core(imp)));                       \
    }                                                                                                         \
    void prefix##TraceCompleteAnchor(TYPE *imp, TR_ANCHOR *anchor)                                            \
    {                                                                                                         \
        in_imp::dnsQueryImpTraceCompleteAnchor(prefix##Core(imp), anchor);                                    \
    }                                                                                                         \
    PB_BOOL prefix##End(TYPE *imp) { return in_imp::dnsQueryImpEnd(prefix##Core(imp)); }                      \
    void prefix##EndAddSignalable(TYPE *imp, PB_SIGNALABLE *s)                                                \
    {                                                                                                         \
        in_imp::dnsQueryImpEndAddSignalable(prefix##Core(imp), s);                                            \
    }                                                                                                         \
    void prefix##EndDelSignalable(TYPE *imp, PB_SIGNALABLE *s)                                                \
    {                                                                                                         \
        in_imp::dnsQueryImpEndDelSignalable(prefix##Core(imp), s);                                            \
    }                                                                                                         \
    PB_BOOL prefix##Error(TYPE *imp) { return in_imp::dnsQueryImpError(prefix##Core(imp)); }                  \
    void prefix##ErrorAddSignalable(TYPE *imp, PB_SIGNALABLE *s)                                              \
    {                                                                                                         \
        in_imp::dnsQueryImpErrorAddSignalable(prefix##Core(imp), s);                                          \
    }                                                                                                         \
    void prefix##ErrorDelSignalable(TYPE *imp, PB_SIGNALABLE *s)                                              \
    {                                                                                                         \
        in_imp::dnsQueryImpErrorDelSignalable(prefix##Core(imp), s);                                          \
    }                                                                                                         \
    PB_VECTOR *prefix##ResultPlural##Vector(TYPE *imp) { return in_imp::dnsQueryImpResultVector(prefix##Core(imp)); } \
    PB_INT prefix##ResultPlural##Length(TYPE *imp) { return in_imp::dnsQueryImpResultLength(prefix##Core(imp)); } \
    ELEM_TYPE *prefix##ResultSingular##At(TYPE *imp, PB_INT index)                                            \
    {                                                                                                         \
        return reinterpret_cast<ELEM_TYPE *>(in_imp::dnsQueryImpResultAt(prefix##Core(imp), index));         \
    }                                                                                                         \
    void prefix##EndSet(TYPE *imp, PB_VECTOR *result) { in_imp::dnsQueryImpEndSet(KIND, prefix##Core(imp), result); } \
    void prefix##ErrorSet(TYPE *imp) { in_imp::dnsQueryImpErrorSet(prefix##Core(imp)); }

#endif

#include "in/dns/in_dns_resource_record.h"

#include <cstring>

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_message_decode.hpp"
#include "in/in_module.h"

namespace {

// The kinds of data a record can hold, one per type with data of its own.
enum Slot { kCname, kMx, kNs, kPtr, kSoa, kTxt, kInA, kInAaaa, kInSrv, kSlotCount };

// The slot of a record type, kSlotCount for a type without data of its own.
inline Slot slotOf(PB_INT type)
{
    switch (type) {
    case IN_DNS_RECORD_TYPE_CNAME: return kCname;
    case IN_DNS_RECORD_TYPE_MX: return kMx;
    case IN_DNS_RECORD_TYPE_NS: return kNs;
    case IN_DNS_RECORD_TYPE_PTR: return kPtr;
    case IN_DNS_RECORD_TYPE_SOA: return kSoa;
    case IN_DNS_RECORD_TYPE_TXT: return kTxt;
    case IN_DNS_RECORD_TYPE_A: return kInA;
    case IN_DNS_RECORD_TYPE_AAAA: return kInAaaa;
    case IN_DNS_RECORD_TYPE_SRV: return kInSrv;
    default: return kSlotCount;
    }
}

} // namespace

// Data of a decoded A, AAAA or SRV record that is not an object yet: the first getter that asks
// makes it, so a message read for a few of its records does not pay for the data objects of all.
enum Pending : uint8_t { kNotPending, kPendingA, kPendingAaaa, kPendingSrv };

// At most one slot is ever set, the one of the record's type (every data setter sets the type with
// it), so the record keeps only that slot's object: a third of the size of nine pointers and one
// release when the record goes.
struct IN_DNS_RESOURCE_RECORD {
    PB___OBJ_HEADER header;
    PB_STRING *name;
    PB_INT type;
    PB_INT cls;
    PB_INT ttl;
    // The data of slotOf(type), or null. Read and set atomically: getters on a shared record may
    // make it from the pending data at the same time, and the first one's object stays.
    PB_OBJ *data;
    // While data is null: what it is made from. Written only while the record is unshared.
    PB_STRING *pendingTarget; // SRV: the target (a reference), null for the root name
    uint16_t pendingSrv[3];   // SRV: priority, weight, port
    uint8_t pendingAddress[16];
    Pending pending;
};

namespace {

// The record is gone, so its fields need no clearing.
void resourceRecordFree(PB_OBJ *o)
{
    auto *rr = reinterpret_cast<IN_DNS_RESOURCE_RECORD *>(o);
    pbObjRelease(rr->name);
    pbObjRelease(rr->data);
    pbObjRelease(rr->pendingTarget);
}

void clearPending(IN_DNS_RESOURCE_RECORD *rr)
{
    rr->pending = kNotPending;
    pbObjClear(&rr->pendingTarget);
}

// The record's data object, made from the pending data when there is none yet.
PB_OBJ *dataOf(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_OBJ *data = __atomic_load_n(&rr->data, __ATOMIC_ACQUIRE);
    if (data || rr->pending == kNotPending)
        return data;
    PB_OBJ *made;
    switch (rr->pending) {
    case kPendingA: made = inAddressObj(inAddressCreateV4(rr->pendingAddress)); break;
    case kPendingAaaa: made = inAddressObj(inAddressCreateV6(rr->pendingAddress)); break;
    default:
        pbObjRetain(rr->pendingTarget);
        made = inDnsDataInSrvObj(in___DnsDataInSrvCreateDecoded(rr->pendingSrv[0], rr->pendingSrv[1],
                                                                rr->pendingSrv[2], rr->pendingTarget));
        break;
    }
    PB_OBJ *expected = nullptr;
    if (__atomic_compare_exchange_n(&rr->data, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    pbObjRelease(made); // another getter was first
    return expected;
}

IN_DNS_RESOURCE_RECORD *writable(IN_DNS_RESOURCE_RECORD **rr)
{
    PB_ASSERT(rr && *rr);
    if (pbObjShared(*rr)) {
        IN_DNS_RESOURCE_RECORD *copy = inDnsResourceRecordCreateFrom(*rr);
        inDnsResourceRecordRelease(*rr);
        *rr = copy;
    }
    return *rr;
}

bool nameOk(PB_STRING *name) { return name && inDnsIdnaDomainNameOk(name); }

} // namespace

PB_SORT_DEFINE(in___sort_IN_DNS_RESOURCE_RECORD, &in___module, "IN_DNS_RESOURCE_RECORD", resourceRecordFree, nullptr,
               nullptr);
PB_TYPE_DEFINE(inDnsResourceRecord, IN_DNS_RESOURCE_RECORD, in___sort_IN_DNS_RESOURCE_RECORD)

namespace {

// Every field is set here, so only the header needs clearing.
IN_DNS_RESOURCE_RECORD *create(PB_STRING *name, PB_INT type, PB_INT cls, PB_INT ttl, PB_OBJ *data)
{
    auto *rr = static_cast<IN_DNS_RESOURCE_RECORD *>(
        pb___ObjCreateHeaderOnly(sizeof(IN_DNS_RESOURCE_RECORD), &in___sort_IN_DNS_RESOURCE_RECORD));
    rr->name = name;
    rr->type = type;
    rr->cls = cls;
    rr->ttl = ttl;
    rr->data = data;
    rr->pendingTarget = nullptr;
    rr->pending = kNotPending;
    return rr;
}

// The setters' common part: only the given slot holds data afterwards.
void setData(IN_DNS_RESOURCE_RECORD **rr, Slot slot, PB_INT type, PB_INT cls, PB_OBJ *data)
{
    PB_ASSERT(IN_DNS_RECORD_CLASS_OK(cls));
    PB_ASSERT(slotOf(type) == slot);
    IN_DNS_RESOURCE_RECORD *r = writable(rr);
    r->type = type;
    r->cls = cls;
    clearPending(r);
    pbObjSet(&r->data, data);
}

PB_OBJ *slotData(IN_DNS_RESOURCE_RECORD *rr, Slot slot)
{
    PB_ASSERT(rr);
    if (slotOf(rr->type) != slot)
        return nullptr;
    PB_OBJ *data = dataOf(rr);
    pbObjRetain(data);
    return data;
}

} // namespace

IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreate(PB_STRING *optionalName, PB_INT type, PB_INT cls, PB_INT ttl)
{
    PB_ASSERT(!optionalName || inDnsIdnaDomainNameOk(optionalName));
    PB_ASSERT(IN_DNS_RECORD_TYPE_OK(type));
    PB_ASSERT(IN_DNS_RECORD_CLASS_OK(cls));
    PB_ASSERT(IN_DNS_RESOURCE_RECORD_TTL_OK(ttl));
    pbObjRetain(optionalName);
    return create(optionalName, type, cls, ttl, nullptr);
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateFrom(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    PB_OBJ *data = __atomic_load_n(&rr->data, __ATOMIC_ACQUIRE);
    pbObjRetain(rr->name);
    pbObjRetain(data);
    IN_DNS_RESOURCE_RECORD *copy = create(rr->name, rr->type, rr->cls, rr->ttl, data);
    if (!data && rr->pending != kNotPending) {
        copy->pending = rr->pending;
        pbObjRetain(rr->pendingTarget);
        copy->pendingTarget = rr->pendingTarget;
        std::memcpy(copy->pendingSrv, rr->pendingSrv, sizeof copy->pendingSrv);
        std::memcpy(copy->pendingAddress, rr->pendingAddress, sizeof copy->pendingAddress);
    }
    return copy;
}

IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecoded(PB_STRING *name, PB_INT type, PB_INT cls, PB_INT ttl,
                                                            PB_OBJ *data)
{
    PB_ASSERT(!data || slotOf(type) != kSlotCount);
    return create(name, type, cls, ttl, data); // name and data taken over
}

IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecodedAddress(PB_STRING *name, PB_INT type, PB_INT ttl,
                                                                   const uint8_t *bytes)
{
    PB_ASSERT(type == IN_DNS_RECORD_TYPE_A || type == IN_DNS_RECORD_TYPE_AAAA);
    IN_DNS_RESOURCE_RECORD *rr = create(name, type, IN_DNS_RECORD_CLASS_IN, ttl, nullptr);
    if (type == IN_DNS_RECORD_TYPE_A) {
        rr->pending = kPendingA;
        std::memcpy(rr->pendingAddress, bytes, 4);
    } else {
        rr->pending = kPendingAaaa;
        std::memcpy(rr->pendingAddress, bytes, 16);
    }
    return rr;
}

IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecodedSrv(PB_STRING *name, PB_INT ttl, PB_INT priority,
                                                               PB_INT weight, PB_INT port, PB_STRING *target)
{
    IN_DNS_RESOURCE_RECORD *rr = create(name, IN_DNS_RECORD_TYPE_SRV, IN_DNS_RECORD_CLASS_IN, ttl, nullptr);
    rr->pending = kPendingSrv;
    rr->pendingTarget = target; // taken over
    rr->pendingSrv[0] = static_cast<uint16_t>(priority);
    rr->pendingSrv[1] = static_cast<uint16_t>(weight);
    rr->pendingSrv[2] = static_cast<uint16_t>(port);
    return rr;
}

void in___DnsResourceRecordClearData(IN_DNS_RESOURCE_RECORD **rr)
{
    IN_DNS_RESOURCE_RECORD *r = writable(rr);
    clearPending(r);
    pbObjClear(&r->data);
}

PB_STRING *inDnsResourceRecordName(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    pbObjRetain(rr->name);
    return rr->name;
}

PB_BOOL inDnsResourceRecordHasName(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    return rr->name != nullptr;
}

void inDnsResourceRecordSetName(IN_DNS_RESOURCE_RECORD **rr, PB_STRING *name)
{
    PB_ASSERT(nameOk(name));
    pbObjSet(&writable(rr)->name, name);
}

void inDnsResourceRecordDelName(IN_DNS_RESOURCE_RECORD **rr) { pbObjClear(&writable(rr)->name); }

PB_INT inDnsResourceRecordType(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    return rr->type;
}

PB_INT inDnsResourceRecordClass(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    return rr->cls;
}

PB_INT inDnsResourceRecordTtl(IN_DNS_RESOURCE_RECORD *rr)
{
    PB_ASSERT(rr);
    return rr->ttl;
}

void inDnsResourceRecordSetTtl(IN_DNS_RESOURCE_RECORD **rr, PB_INT ttl)
{
    PB_ASSERT(IN_DNS_RESOURCE_RECORD_TTL_OK(ttl));
    writable(rr)->ttl = ttl;
}

// ---- names: CNAME, NS, PTR

PB_STRING *inDnsResourceRecordCname(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<PB_STRING *>(slotData(rr, kCname));
}

void inDnsResourceRecordSetCname(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, PB_STRING *cname)
{
    PB_ASSERT(nameOk(cname));
    setData(rr, kCname, IN_DNS_RECORD_TYPE_CNAME, cls, pbStringObj(cname));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateCname(PB_STRING *optionalName, PB_INT cls, PB_INT ttl,
                                                       PB_STRING *cname)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_CNAME, cls, ttl);
    inDnsResourceRecordSetCname(&rr, cls, cname);
    return rr;
}

PB_STRING *inDnsResourceRecordNs(IN_DNS_RESOURCE_RECORD *rr) { return reinterpret_cast<PB_STRING *>(slotData(rr, kNs)); }

void inDnsResourceRecordSetNs(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, PB_STRING *ns)
{
    PB_ASSERT(nameOk(ns));
    setData(rr, kNs, IN_DNS_RECORD_TYPE_NS, cls, pbStringObj(ns));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateNs(PB_STRING *optionalName, PB_INT cls, PB_INT ttl, PB_STRING *ns)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_NS, cls, ttl);
    inDnsResourceRecordSetNs(&rr, cls, ns);
    return rr;
}

PB_STRING *inDnsResourceRecordPtr(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<PB_STRING *>(slotData(rr, kPtr));
}

void inDnsResourceRecordSetPtr(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, PB_STRING *ptr)
{
    PB_ASSERT(nameOk(ptr));
    setData(rr, kPtr, IN_DNS_RECORD_TYPE_PTR, cls, pbStringObj(ptr));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreatePtr(PB_STRING *optionalName, PB_INT cls, PB_INT ttl, PB_STRING *ptr)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_PTR, cls, ttl);
    inDnsResourceRecordSetPtr(&rr, cls, ptr);
    return rr;
}

// ---- MX, SOA, TXT

IN_DNS_DATA_MX *inDnsResourceRecordMx(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_DNS_DATA_MX *>(slotData(rr, kMx));
}

void inDnsResourceRecordSetMx(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, IN_DNS_DATA_MX *mx)
{
    PB_ASSERT(mx);
    setData(rr, kMx, IN_DNS_RECORD_TYPE_MX, cls, inDnsDataMxObj(mx));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateMx(PB_STRING *optionalName, PB_INT cls, PB_INT ttl,
                                                    IN_DNS_DATA_MX *mx)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_MX, cls, ttl);
    inDnsResourceRecordSetMx(&rr, cls, mx);
    return rr;
}

IN_DNS_DATA_SOA *inDnsResourceRecordSoa(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_DNS_DATA_SOA *>(slotData(rr, kSoa));
}

void inDnsResourceRecordSetSoa(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, IN_DNS_DATA_SOA *soa)
{
    PB_ASSERT(soa);
    setData(rr, kSoa, IN_DNS_RECORD_TYPE_SOA, cls, inDnsDataSoaObj(soa));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateSoa(PB_STRING *optionalName, PB_INT cls, PB_INT ttl,
                                                     IN_DNS_DATA_SOA *soa)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_SOA, cls, ttl);
    inDnsResourceRecordSetSoa(&rr, cls, soa);
    return rr;
}

IN_DNS_DATA_TXT *inDnsResourceRecordTxt(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_DNS_DATA_TXT *>(slotData(rr, kTxt));
}

void inDnsResourceRecordSetTxt(IN_DNS_RESOURCE_RECORD **rr, PB_INT cls, IN_DNS_DATA_TXT *txt)
{
    PB_ASSERT(txt);
    setData(rr, kTxt, IN_DNS_RECORD_TYPE_TXT, cls, inDnsDataTxtObj(txt));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateTxt(PB_STRING *optionalName, PB_INT cls, PB_INT ttl,
                                                     IN_DNS_DATA_TXT *txt)
{
    IN_DNS_RESOURCE_RECORD *rr = in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_TXT, cls, ttl);
    inDnsResourceRecordSetTxt(&rr, cls, txt);
    return rr;
}

// ---- class IN only: A, AAAA, SRV

IN_ADDRESS *inDnsResourceRecordInA(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_ADDRESS *>(slotData(rr, kInA));
}

void inDnsResourceRecordSetInA(IN_DNS_RESOURCE_RECORD **rr, IN_ADDRESS *address)
{
    PB_ASSERT(address && inAddressIsV4(address));
    setData(rr, kInA, IN_DNS_RECORD_TYPE_A, IN_DNS_RECORD_CLASS_IN, inAddressObj(address));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateInA(PB_STRING *optionalName, PB_INT ttl, IN_ADDRESS *address)
{
    IN_DNS_RESOURCE_RECORD *rr =
        in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_A, IN_DNS_RECORD_CLASS_IN, ttl);
    inDnsResourceRecordSetInA(&rr, address);
    return rr;
}

IN_ADDRESS *inDnsResourceRecordInAaaa(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_ADDRESS *>(slotData(rr, kInAaaa));
}

void inDnsResourceRecordSetInAaaa(IN_DNS_RESOURCE_RECORD **rr, IN_ADDRESS *address)
{
    PB_ASSERT(address && inAddressIsV6(address));
    setData(rr, kInAaaa, IN_DNS_RECORD_TYPE_AAAA, IN_DNS_RECORD_CLASS_IN, inAddressObj(address));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateInAaaa(PB_STRING *optionalName, PB_INT ttl, IN_ADDRESS *address)
{
    IN_DNS_RESOURCE_RECORD *rr =
        in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_AAAA, IN_DNS_RECORD_CLASS_IN, ttl);
    inDnsResourceRecordSetInAaaa(&rr, address);
    return rr;
}

IN_DNS_DATA_IN_SRV *inDnsResourceRecordInSrv(IN_DNS_RESOURCE_RECORD *rr)
{
    return reinterpret_cast<IN_DNS_DATA_IN_SRV *>(slotData(rr, kInSrv));
}

void inDnsResourceRecordSetInSrv(IN_DNS_RESOURCE_RECORD **rr, IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    setData(rr, kInSrv, IN_DNS_RECORD_TYPE_SRV, IN_DNS_RECORD_CLASS_IN, inDnsDataInSrvObj(srv));
}

IN_DNS_RESOURCE_RECORD *inDnsResourceRecordCreateInSrv(PB_STRING *optionalName, PB_INT ttl, IN_DNS_DATA_IN_SRV *srv)
{
    IN_DNS_RESOURCE_RECORD *rr =
        in___DnsResourceRecordCreate(optionalName, IN_DNS_RECORD_TYPE_SRV, IN_DNS_RECORD_CLASS_IN, ttl);
    inDnsResourceRecordSetInSrv(&rr, srv);
    return rr;
}

#include "in/dns/in_dns_question_record.h"

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_message_decode.hpp"
#include "in/in_module.h"

struct IN_DNS_QUESTION_RECORD {
    PB___OBJ_HEADER header;
    PB_STRING *name;
    PB_INT type;
    PB_INT cls;
};

namespace {

void questionRecordFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN_DNS_QUESTION_RECORD *>(o)->name); }

IN_DNS_QUESTION_RECORD *writable(IN_DNS_QUESTION_RECORD **qr)
{
    PB_ASSERT(qr && *qr);
    if (pbObjShared(*qr)) {
        IN_DNS_QUESTION_RECORD *copy = inDnsQuestionRecordCreateFrom(*qr);
        inDnsQuestionRecordRelease(*qr);
        *qr = copy;
    }
    return *qr;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_DNS_QUESTION_RECORD, &in___module, "IN_DNS_QUESTION_RECORD", questionRecordFree, nullptr,
               nullptr);
PB_TYPE_DEFINE(inDnsQuestionRecord, IN_DNS_QUESTION_RECORD, in___sort_IN_DNS_QUESTION_RECORD)

IN_DNS_QUESTION_RECORD *inDnsQuestionRecordCreate(PB_STRING *optionalName, PB_INT type, PB_INT cls)
{
    PB_ASSERT(!optionalName || inDnsIdnaDomainNameOk(optionalName));
    PB_ASSERT(IN_DNS_RECORD_TYPE_OK(type));
    PB_ASSERT(IN_DNS_RECORD_CLASS_OK(cls));
    auto *qr = static_cast<IN_DNS_QUESTION_RECORD *>(
        pb___ObjCreate(sizeof(IN_DNS_QUESTION_RECORD), &in___sort_IN_DNS_QUESTION_RECORD));
    pbObjRetain(optionalName);
    qr->name = optionalName;
    qr->type = type;
    qr->cls = cls;
    return qr;
}

IN_DNS_QUESTION_RECORD *inDnsQuestionRecordCreateFrom(IN_DNS_QUESTION_RECORD *qr)
{
    PB_ASSERT(qr);
    auto *copy = static_cast<IN_DNS_QUESTION_RECORD *>(
        pb___ObjCreate(sizeof(IN_DNS_QUESTION_RECORD), &in___sort_IN_DNS_QUESTION_RECORD));
    pbObjRetain(qr->name);
    copy->name = qr->name;
    copy->type = qr->type;
    copy->cls = qr->cls;
    return copy;
}

PB_STRING *inDnsQuestionRecordName(IN_DNS_QUESTION_RECORD *qr)
{
    PB_ASSERT(qr);
    pbObjRetain(qr->name);
    return qr->name;
}

PB_BOOL inDnsQuestionRecordHasName(IN_DNS_QUESTION_RECORD *qr)
{
    PB_ASSERT(qr);
    return qr->name != nullptr;
}

void inDnsQuestionRecordSetName(IN_DNS_QUESTION_RECORD **qr, PB_STRING *name)
{
    PB_ASSERT(name && inDnsIdnaDomainNameOk(name));
    pbObjSet(&writable(qr)->name, name);
}

void inDnsQuestionRecordDelName(IN_DNS_QUESTION_RECORD **qr) { pbObjClear(&writable(qr)->name); }

PB_INT inDnsQuestionRecordType(IN_DNS_QUESTION_RECORD *qr)
{
    PB_ASSERT(qr);
    return qr->type;
}

void inDnsQuestionRecordSetType(IN_DNS_QUESTION_RECORD **qr, PB_INT type)
{
    PB_ASSERT(IN_DNS_RECORD_TYPE_OK(type));
    writable(qr)->type = type;
}

PB_INT inDnsQuestionRecordClass(IN_DNS_QUESTION_RECORD *qr)
{
    PB_ASSERT(qr);
    return qr->cls;
}

void inDnsQuestionRecordSetClass(IN_DNS_QUESTION_RECORD **qr, PB_INT cls)
{
    PB_ASSERT(IN_DNS_RECORD_CLASS_OK(cls));
    writable(qr)->cls = cls;
}

IN_DNS_QUESTION_RECORD *in___DnsQuestionRecordCreateDecoded(PB_STRING *name, PB_INT type, PB_INT cls)
{
    // Every field is set, so only the header needs clearing.
    auto *qr = static_cast<IN_DNS_QUESTION_RECORD *>(
        pb___ObjCreateHeaderOnly(sizeof(IN_DNS_QUESTION_RECORD), &in___sort_IN_DNS_QUESTION_RECORD));
    qr->name = name; // taken over
    qr->type = type;
    qr->cls = cls;
    return qr;
}

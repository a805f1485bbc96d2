#include "in/dns/in_dns_message.h"

#include "in/dns/in_dns_message_decode.hpp"
#include "in/in_module.h"

struct IN_DNS_MESSAGE {
    PB___OBJ_HEADER header;
    PB_INT id;
    PB_BOOL query;
    PB_INT operation;
    PB_BOOL authoritativeAnswer;
    PB_BOOL truncation;
    PB_BOOL recursionDesired;
    PB_BOOL recursionAvailable;
    PB_INT response;
    PB_VECTOR *question;
    PB_VECTOR *answer;
    PB_VECTOR *authority;
    PB_VECTOR *additional;
};

namespace {

void messageFree(PB_OBJ *o)
{
    auto *msg = reinterpret_cast<IN_DNS_MESSAGE *>(o);
    pbObjClear(&msg->question);
    pbObjClear(&msg->answer);
    pbObjClear(&msg->authority);
    pbObjClear(&msg->additional);
}

IN_DNS_MESSAGE *writable(IN_DNS_MESSAGE **msg)
{
    PB_ASSERT(msg && *msg);
    if (pbObjShared(*msg)) {
        IN_DNS_MESSAGE *copy = inDnsMessageCreateFrom(*msg);
        inDnsMessageRelease(*msg);
        *msg = copy;
    }
    return *msg;
}

void checkSection(PB_VECTOR *vector, const PB_SORT *sort)
{
    PB_ASSERT(vector);
    PB_INT n = pbVectorLength(vector);
    PB_ASSERT(n <= IN_DNS_MESSAGE_SECTION_MAX_LENGTH);
    for (PB_INT i = 0; i < n; ++i) {
        PB_OBJ *element = pbVectorPeekAt(vector, i);
        PB_ASSERT(element && pbObjSort(element) == sort);
    }
}

PB_OBJ *recordAt(PB_VECTOR *section, PB_INT index)
{
    PB_ASSERT(index >= 0 && index < pbVectorLength(section));
    return pbVectorObjAt(section, index);
}

PB_VECTOR *share(PB_VECTOR *section)
{
    pbObjRetain(section);
    return section;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_DNS_MESSAGE, &in___module, "IN_DNS_MESSAGE", messageFree, nullptr, nullptr);
PB_TYPE_DEFINE(inDnsMessage, IN_DNS_MESSAGE, in___sort_IN_DNS_MESSAGE)

IN_DNS_MESSAGE *inDnsMessageCreate(void)
{
    auto *msg = static_cast<IN_DNS_MESSAGE *>(pb___ObjCreate(sizeof(IN_DNS_MESSAGE), &in___sort_IN_DNS_MESSAGE));
    msg->query = PB_TRUE;
    msg->question = pbVectorCreate();
    msg->answer = pbVectorCreate();
    msg->authority = pbVectorCreate();
    msg->additional = pbVectorCreate();
    return msg;
}

IN_DNS_MESSAGE *in___DnsMessageCreateDecoded(PB_INT id, PB_INT flags, PB_VECTOR *question, PB_VECTOR *answer,
                                             PB_VECTOR *authority, PB_VECTOR *additional)
{
    // Every field is set below, so only the header needs clearing.
    auto *msg =
        static_cast<IN_DNS_MESSAGE *>(pb___ObjCreateHeaderOnly(sizeof(IN_DNS_MESSAGE), &in___sort_IN_DNS_MESSAGE));
    msg->id = id;
    msg->query = (flags & 0x8000) == 0;
    msg->operation = (flags >> 11) & 0xF;
    msg->authoritativeAnswer = (flags & 0x0400) != 0;
    msg->truncation = (flags & 0x0200) != 0;
    msg->recursionDesired = (flags & 0x0100) != 0;
    msg->recursionAvailable = (flags & 0x0080) != 0;
    msg->response = flags & 0xF; // bits 6..4 (Z) have no field
    msg->question = question;
    msg->answer = answer;
    msg->authority = authority;
    msg->additional = additional;
    return msg;
}

IN_DNS_MESSAGE *inDnsMessageCreateFrom(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    auto *copy = static_cast<IN_DNS_MESSAGE *>(pb___ObjCreate(sizeof(IN_DNS_MESSAGE), &in___sort_IN_DNS_MESSAGE));
    copy->id = msg->id;
    copy->query = msg->query;
    copy->operation = msg->operation;
    copy->authoritativeAnswer = msg->authoritativeAnswer;
    copy->truncation = msg->truncation;
    copy->recursionDesired = msg->recursionDesired;
    copy->recursionAvailable = msg->recursionAvailable;
    copy->response = msg->response;
    copy->question = share(msg->question);
    copy->answer = share(msg->answer);
    copy->authority = share(msg->authority);
    copy->additional = share(msg->additional);
    return copy;
}

PB_BUFFER *inDnsMessageEncode(IN_DNS_MESSAGE *msg)
{
    (void)msg;
    PB_ABORT("inDnsMessageEncode() not implemented");
}

PB_INT inDnsMessageId(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->id;
}

void inDnsMessageSetId(IN_DNS_MESSAGE **msg, PB_INT id)
{
    PB_ASSERT(IN_DNS_ID_OK(id));
    writable(msg)->id = id;
}

PB_BOOL inDnsMessageIsQuery(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->query;
}

void inDnsMessageSetQuery(IN_DNS_MESSAGE **msg, PB_BOOL query) { writable(msg)->query = query ? PB_TRUE : PB_FALSE; }

PB_INT inDnsMessageOperation(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->operation;
}

void inDnsMessageSetOperation(IN_DNS_MESSAGE **msg, PB_INT operation)
{
    PB_ASSERT(IN_DNS_OPERATION_OK(operation));
    writable(msg)->operation = operation;
}

PB_BOOL inDnsMessageAuthoritativeAnswer(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->authoritativeAnswer;
}

void inDnsMessageSetAuthoritativeAnswer(IN_DNS_MESSAGE **msg, PB_BOOL aa)
{
    writable(msg)->authoritativeAnswer = aa ? PB_TRUE : PB_FALSE;
}

PB_BOOL inDnsMessageTruncation(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->truncation;
}

void inDnsMessageSetTruncation(IN_DNS_MESSAGE **msg, PB_BOOL tc) { writable(msg)->truncation = tc ? PB_TRUE : PB_FALSE; }

PB_BOOL inDnsMessageRecursionDesired(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->recursionDesired;
}

void inDnsMessageSetRecursionDesired(IN_DNS_MESSAGE **msg, PB_BOOL rd)
{
    writable(msg)->recursionDesired = rd ? PB_TRUE : PB_FALSE;
}

PB_BOOL inDnsMessageRecursionAvailable(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->recursionAvailable;
}

void inDnsMessageSetRecursionAvailable(IN_DNS_MESSAGE **msg, PB_BOOL ra)
{
    writable(msg)->recursionAvailable = ra ? PB_TRUE : PB_FALSE;
}

PB_INT inDnsMessageResponse(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return msg->response;
}

void inDnsMessageSetResponse(IN_DNS_MESSAGE **msg, PB_INT response)
{
    PB_ASSERT(IN_DNS_RESPONSE_OK(response));
    writable(msg)->response = response;
}

PB_INT inDnsMessageQuestionLength(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return pbVectorLength(msg->question);
}

IN_DNS_QUESTION_RECORD *inDnsMessageQuestionRecordAt(IN_DNS_MESSAGE *msg, PB_INT index)
{
    PB_ASSERT(msg);
    return inDnsQuestionRecordFrom(recordAt(msg->question, index));
}

PB_VECTOR *inDnsMessageQuestionVector(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return share(msg->question);
}

void inDnsMessageSetQuestionVector(IN_DNS_MESSAGE **msg, PB_VECTOR *vector)
{
    checkSection(vector, inDnsQuestionRecordSort());
    pbObjSet(&writable(msg)->question, vector);
}

PB_INT inDnsMessageAnswerLength(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return pbVectorLength(msg->answer);
}

IN_DNS_RESOURCE_RECORD *inDnsMessageAnswerResourceRecordAt(IN_DNS_MESSAGE *msg, PB_INT index)
{
    PB_ASSERT(msg);
    return inDnsResourceRecordFrom(recordAt(msg->answer, index));
}

PB_VECTOR *inDnsMessageAnswerVector(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return share(msg->answer);
}

void inDnsMessageSetAnswerVector(IN_DNS_MESSAGE **msg, PB_VECTOR *vector)
{
    checkSection(vector, inDnsResourceRecordSort());
    pbObjSet(&writable(msg)->answer, vector);
}

PB_INT inDnsMessageAuthorityLength(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return pbVectorLength(msg->authority);
}

IN_DNS_RESOURCE_RECORD *inDnsMessageAuthorityResourceRecordAt(IN_DNS_MESSAGE *msg, PB_INT index)
{
    PB_ASSERT(msg);
    return inDnsResourceRecordFrom(recordAt(msg->authority, index));
}

PB_VECTOR *inDnsMessageAuthorityVector(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return share(msg->authority);
}

void inDnsMessageSetAuthorityVector(IN_DNS_MESSAGE **msg, PB_VECTOR *vector)
{
    checkSection(vector, inDnsResourceRecordSort());
    pbObjSet(&writable(msg)->authority, vector);
}

PB_INT inDnsMessageAdditionalLength(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return pbVectorLength(msg->additional);
}

IN_DNS_RESOURCE_RECORD *inDnsMessageAdditionalResourceRecordAt(IN_DNS_MESSAGE *msg, PB_INT index)
{
    PB_ASSERT(msg);
    return inDnsResourceRecordFrom(recordAt(msg->additional, index));
}

PB_VECTOR *inDnsMessageAdditionalVector(IN_DNS_MESSAGE *msg)
{
    PB_ASSERT(msg);
    return share(msg->additional);
}

void inDnsMessageSetAdditionalVector(IN_DNS_MESSAGE **msg, PB_VECTOR *vector)
{
    checkSection(vector, inDnsResourceRecordSort());
    pbObjSet(&writable(msg)->additional, vector);
}

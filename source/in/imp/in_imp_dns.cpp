#include "in/imp/in_imp_dns.h"

#include <arpa/nameser.h>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <vector>

#include "in/base/in_address.h"
#include "in/dns/in_dns_data_in_srv.h"
#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_message.h"
#include "in/dns/in_dns_query_imp.hpp"
#include "in/dns/in_dns_resource_record.h"
#include "in/in_module.h"
#include "pb/pb_buffer.h"
#include "pb/pb_dict.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_process_domain.h"
#include "pb/pb_process_domain_options.h"
#include "pb/pb_ref.hpp"
#include "unix/unix_error.h"

struct IN___IMP_DNS_WORK_ITEM {
    PB___OBJ_HEADER header;
    PB_PROCESS *process;
    IN___DNS_QUERY_ADDRESSES_IMP *addressesImp;
    IN___DNS_QUERY_DOMAIN_NAMES_IMP *domainNamesImp;
    IN___DNS_QUERY_SRV_IMP *srvImp;
    // An SRV lookup runs in three steps: preparation on any worker, the query in the SRV lane, and
    // decoding and the end on any worker again, so that the lane does nothing but the query.
    int srvStep;
    TR_STREAM *srvStream;
    PB_STRING *srvAscii;
    PB_BUFFER *srvAnswer; // the answer's bytes once queried
    int srvQueryLength;
    int srvAnswerLength;
    int srvErrno;
};

namespace {

constexpr PB_INT srvQueryBufferSize = 4096;
constexpr PB_INT srvAnswerBufferSize = 65536;
constexpr socklen_t hostBufferSize = 2048;
// Shutdown waits this long at most for lookups in flight: above the resolver's own worst case with
// the default resolv.conf (2 attempts of 5 s, twice for A and AAAA).
constexpr int shutdownWaitSeconds = 30;

PB_PROCESS_DOMAIN *domain = nullptr;
PB_MONITOR *srvLock = nullptr;
unsigned char *srvAnswerArea = nullptr; // guarded by srvLock
// The SRV lane: one process of the domain that runs the queries of SRV lookups one after another, so
// that waiting SRV lookups sit in a queue instead of each holding a worker blocked on the lock, and
// the work around each query runs on the other workers meanwhile.
PB_PROCESS *srvProcess = nullptr;
constexpr int srvRunMax = 16; // items per run, then the lane makes way for other processes

// Outstanding work items, so that shutdown leaves none running.
std::mutex outstandingMutex;
std::condition_variable outstandingDone;
PB_INT outstanding = 0;
std::deque<IN___IMP_DNS_WORK_ITEM *> srvQueue; // guarded by outstandingMutex; each entry holds a reference

void workItemFree(PB_OBJ *obj)
{
    auto *item = reinterpret_cast<IN___IMP_DNS_WORK_ITEM *>(obj);
    pbObjClear(&item->srvAnswer);
    pbObjClear(&item->srvAscii);
    pbObjClear(&item->srvStream);
    pbObjClear(&item->srvImp);
    pbObjClear(&item->domainNamesImp);
    pbObjClear(&item->addressesImp);
    pbObjClear(&item->process);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___IMP_DNS_WORK_ITEM, &in___module, "IN___IMP_DNS_WORK_ITEM", workItemFree, nullptr, nullptr);

namespace {

std::string cstrOf(PB_STRING *s)
{
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

void doQueryAddresses(IN___DNS_QUERY_ADDRESSES_IMP *imp)
{
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("in___ImpDnsDoQueryAddresses()", -1));
    in_imp::dnsQueryImpTraceLinkChild(imp, 20, stream.get());
    pb::Ref<PB_STRING> name(in___DnsQueryAddressesImpDomainName(imp));
    trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] domainName: %s", -1, name.get());
    pb::Ref<PB_STRING> ascii(inDnsIdnaDomainNameToAscii(name.get()));
    trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] domainNameAscii: %s", -1, ascii.get());

    // An address literal is its own answer: the system resolver would take "192.0.2.1." for a name,
    // ask the server for it and fail.
    if (pb::Ref<IN_ADDRESS> literal{inAddressTryCreateFromString(ascii.get())}) {
        pb::Ref<PB_VECTOR> result(pbVectorCreate());
        pbVectorAppendObj(&result, reinterpret_cast<PB_OBJ *>(literal.get()));
        trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] result: %o", -1, result.get());
        in___DnsQueryAddressesImpEndSet(imp, result.get());
        return;
    }

    // Absolute, so that no search domain is applied.
    const std::string host = cstrOf(ascii.get()) + ".";
    struct addrinfo *list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, nullptr, &list);
    if (rc != 0) {
        trStreamSetNotable(stream.get());
        trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] getaddrinfo(): %~s", -1,
                               unixErrorGetaddrinfoToString(rc));
        in___DnsQueryAddressesImpErrorSet(imp);
        return;
    }
    // The system lists each address once per socket type: the dictionary keeps one of each, in
    // address order.
    pb::Ref<PB_DICT> set(pbDictCreate());
    for (struct addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (!ai->ai_addr || (ai->ai_family != AF_INET && ai->ai_family != AF_INET6))
            continue;
        pb::Ref<IN_ADDRESS> address;
        if (in___AddressTryConvertFromSockaddr(&address, ai->ai_addr, static_cast<PB_INT>(ai->ai_addrlen), nullptr))
            pbDictSetObjKey(&set, reinterpret_cast<PB_OBJ *>(address.get()), reinterpret_cast<PB_OBJ *>(address.get()));
    }
    freeaddrinfo(list);
    pb::Ref<PB_VECTOR> result(pbVectorCreate());
    for (PB_INT i = 0; i < pbDictLength(set.get()); ++i) {
        pb::Ref<PB_OBJ> key(pbDictKeyAt(set.get(), i));
        pbVectorAppendObj(&result, key.get());
    }
    if (pbVectorLength(result.get()) > 0) {
        trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] result: %o", -1, result.get());
        in___DnsQueryAddressesImpEndSet(imp, result.get());
    } else {
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), "[in___ImpDnsDoQueryAddresses()] result: null", -1);
        in___DnsQueryAddressesImpErrorSet(imp);
    }
}

void doQueryDomainNames(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp)
{
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("in___ImpDnsDoQueryDomainNames()", -1));
    in_imp::dnsQueryImpTraceLinkChild(imp, 20, stream.get());
    pb::Ref<IN_ADDRESS> address(in___DnsQueryDomainNamesImpAddress(imp));
    trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryDomainNames()] address: %o", -1, address.get());
    struct sockaddr_storage sa;
    PB_INT length = sizeof sa;
    in___AddressConvertToSockaddr(address.get(), reinterpret_cast<struct sockaddr *>(&sa), &length, 0);
    std::vector<char> host(hostBufferSize);
    const int rc = getnameinfo(reinterpret_cast<struct sockaddr *>(&sa), static_cast<socklen_t>(length), host.data(),
                               hostBufferSize, nullptr, 0, 0);
    if (rc != 0) {
        trStreamSetNotable(stream.get());
        trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryDomainNames()] getnameinfo(): %~s", -1,
                               unixErrorGetaddrinfoToString(rc));
        in___DnsQueryDomainNamesImpErrorSet(imp);
        return;
    }
    pb::Ref<PB_STRING> text(pbStringCreateFromCstr(host.data(), -1));
    if (!inDnsIdnaDomainNameOk(text.get())) {
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), "[in___ImpDnsDoQueryDomainNames()] inDnsIdnaDomainNameOk(): false", -1);
        in___DnsQueryDomainNamesImpErrorSet(imp);
        return;
    }
    pb::Ref<PB_STRING> unicode(inDnsIdnaDomainNameToUnicode(text.get()));
    pb::Ref<PB_VECTOR> result(pbVectorCreate());
    pbVectorAppendObj(&result, reinterpret_cast<PB_OBJ *>(unicode.get()));
    trStreamTextFormatCstr(stream.get(), "[in___ImpDnsDoQueryDomainNames()] result: %o", -1, result.get());
    in___DnsQueryDomainNamesImpEndSet(imp, result.get());
}

// Step 1, on any worker: the lookup's trace and the ASCII form of the name.
void srvPrepare(IN___IMP_DNS_WORK_ITEM *item)
{
    item->srvStream = trStreamCreateCstr("in___ImpDnsDoQuerySrv()", -1);
    TR_STREAM *stream = item->srvStream;
    in_imp::dnsQueryImpTraceLinkChild(item->srvImp, 20, stream);
    pb::Ref<PB_STRING> service(in___DnsQuerySrvImpService(item->srvImp));
    trStreamTextFormatCstr(stream, "[in___ImpDnsDoQuerySrv()] service: %s", -1, service.get());
    item->srvAscii = inDnsIdnaDomainNameToAscii(service.get());
    trStreamTextFormatCstr(stream, "[in___ImpDnsDoQuerySrv()] serviceAscii: %s", -1, item->srvAscii);
}

// Step 2, in the SRV lane: the query itself.
void srvQuery(IN___IMP_DNS_WORK_ITEM *item)
{
    const std::string name = cstrOf(item->srvAscii) + ".";
    unsigned char query[srvQueryBufferSize];
    item->srvAnswerLength = -1;
    // The C library's resolver state is shared: one SRV query at a time. The lane already runs them
    // one after another; the lock also keeps out any other user of it in this module.
    pb::MonitorGuard lock(srvLock);
    // One answer area for all queries (under the lock), kept between them: a fresh one per query
    // cost an allocation of 64 KiB and the page faults of its first use; the item gets a copy of
    // what was read. Not zero-filled: res_send writes what is read.
    if (!srvAnswerArea)
        srvAnswerArea = static_cast<unsigned char *>(pbMemAlloc(srvAnswerBufferSize));
    item->srvQueryLength = res_mkquery(ns_o_query, name.c_str(), ns_c_in, ns_t_srv, nullptr, 0, nullptr, query,
                                       static_cast<int>(srvQueryBufferSize));
    if (item->srvQueryLength != -1)
        item->srvAnswerLength = res_send(query, item->srvQueryLength, srvAnswerArea, static_cast<int>(srvAnswerBufferSize));
    item->srvErrno = errno;
    if (item->srvAnswerLength != -1)
        item->srvAnswer = pbBufferCreateFromBytesCopy(srvAnswerArea, pbIntMin(item->srvAnswerLength, srvAnswerBufferSize));
}

// Step 3, on any worker: decoding and the end.
void srvFinish(IN___IMP_DNS_WORK_ITEM *item)
{
    IN___DNS_QUERY_SRV_IMP *imp = item->srvImp;
    TR_STREAM *stream = item->srvStream;
    if (item->srvQueryLength == -1) {
        trStreamSetNotable(stream);
        trStreamTextFormatCstr(stream, "[in___ImpDnsDoQuerySrv()] res_mkquery(): %~s", -1, unixErrorToString(item->srvErrno));
        in___DnsQuerySrvImpErrorSet(imp);
        return;
    }
    if (item->srvAnswerLength == -1) {
        trStreamSetNotable(stream);
        trStreamTextFormatCstr(stream, "[in___ImpDnsDoQuerySrv()] res_send(): %~s", -1, unixErrorToString(item->srvErrno));
        in___DnsQuerySrvImpErrorSet(imp);
        return;
    }
    pb::Ref<PB_BUFFER> bytes(item->srvAnswer);
    item->srvAnswer = nullptr;
    pb::Ref<IN_DNS_MESSAGE> message(inDnsMessageTryDecode(bytes.get()));
    if (!message) {
        trStreamSetNotable(stream);
        trStreamTextCstr(stream, "[in___ImpDnsDoQuerySrv()] inDnsMessageTryDecode(): null", -1);
        in___DnsQuerySrvImpErrorSet(imp);
        return;
    }
    pb::Ref<PB_DICT> set(pbDictCreate());
    const PB_INT n = inDnsMessageAnswerLength(message.get());
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<IN_DNS_RESOURCE_RECORD> record(inDnsMessageAnswerResourceRecordAt(message.get(), i));
        pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsResourceRecordInSrv(record.get()));
        if (srv)
            pbDictSetObjKey(&set, reinterpret_cast<PB_OBJ *>(srv.get()), reinterpret_cast<PB_OBJ *>(srv.get()));
    }
    if (pbDictLength(set.get()) == 0) {
        trStreamSetNotable(stream);
        trStreamTextCstr(stream, "[in___ImpDnsDoQuerySrv()] result: null", -1);
        in___DnsQuerySrvImpErrorSet(imp);
        return;
    }
    pb::Ref<PB_VECTOR> keys(pbVectorCreate());
    for (PB_INT i = 0; i < pbDictLength(set.get()); ++i) {
        pb::Ref<PB_OBJ> key(pbDictKeyAt(set.get(), i));
        pbVectorAppendObj(&keys, key.get());
    }
    pb::Ref<PB_VECTOR> ordered(inDnsDataInSrvVectorOrder(keys.get()));
    trStreamTextFormatCstr(stream, "[in___ImpDnsDoQuerySrv()] result: %o", -1, ordered.get());
    in___DnsQuerySrvImpEndSet(imp, ordered.get());
}

void finishOne()
{
    std::lock_guard<std::mutex> lock(outstandingMutex);
    if (--outstanding == 0)
        outstandingDone.notify_all();
}

void in___ImpDnsWorkItemProcessFunc(PB_OBJ *obj)
{
    auto *item = reinterpret_cast<IN___IMP_DNS_WORK_ITEM *>(obj);
    if (item->addressesImp)
        doQueryAddresses(item->addressesImp);
    else if (item->domainNamesImp)
        doQueryDomainNames(item->domainNamesImp);
    else if (item->srvImp && item->srvStep == 0) {
        srvPrepare(item);
        item->srvStep = 1;
        {
            std::lock_guard<std::mutex> lock(outstandingMutex);
            pbObjRetain(item);
            srvQueue.push_back(item);
        }
        pbProcessSchedule(srvProcess);
        return; // the lane schedules the item again once the query is done
    } else if (item->srvImp) {
        srvFinish(item);
    }
    pbProcessHalt(item->process);
    finishOne();
}

void in___ImpDnsSrvLaneProcessFunc(PB_OBJ *)
{
    for (int i = 0; i < srvRunMax; ++i) {
        IN___IMP_DNS_WORK_ITEM *item;
        {
            std::lock_guard<std::mutex> lock(outstandingMutex);
            if (srvQueue.empty())
                return;
            item = srvQueue.front();
            srvQueue.pop_front();
        }
        srvQuery(item);
        item->srvStep = 2;
        pbProcessSchedule(item->process);
        pbObjRelease(item);
    }
    pbProcessSchedule(srvProcess);
}

void in___ImpDnsWorkItemCreate(IN___DNS_QUERY_ADDRESSES_IMP *a, IN___DNS_QUERY_DOMAIN_NAMES_IMP *d,
                                          IN___DNS_QUERY_SRV_IMP *s)
{
    PB_ASSERT(domain);
    auto *item = static_cast<IN___IMP_DNS_WORK_ITEM *>(
        pb___ObjCreate(sizeof(IN___IMP_DNS_WORK_ITEM), &in___sort_IN___IMP_DNS_WORK_ITEM));
    pb::Ref<IN___IMP_DNS_WORK_ITEM> owned(item);
    pbObjSet(&item->addressesImp, a);
    pbObjSet(&item->domainNamesImp, d);
    pbObjSet(&item->srvImp, s);
    item->process = pb___ProcessCreateWithDomain(domain, 0, in___ImpDnsWorkItemProcessFunc,
                                                 reinterpret_cast<PB_OBJ *>(item), "in___ImpDnsWorkItemProcessFunc");
    {
        std::lock_guard<std::mutex> lock(outstandingMutex);
        ++outstanding;
    }
    // The process holds the item (and so the Imp) until the lookup has ended it.
    pbProcessSchedule(item->process);
}

} // namespace

void in___ImpDnsQueryAddresses(IN___DNS_QUERY_ADDRESSES_IMP *imp)
{
    PB_ASSERT(imp);
    in___ImpDnsWorkItemCreate(imp, nullptr, nullptr);
}

void in___ImpDnsQueryDomainNames(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp)
{
    PB_ASSERT(imp);
    in___ImpDnsWorkItemCreate(nullptr, imp, nullptr);
}

void in___ImpDnsQuerySrv(IN___DNS_QUERY_SRV_IMP *imp)
{
    PB_ASSERT(imp);
    in___ImpDnsWorkItemCreate(nullptr, nullptr, imp);
}

PB_INT in___ImpDnsOutstanding(void)
{
    std::lock_guard<std::mutex> lock(outstandingMutex);
    return outstanding;
}

void in___ImpDnsStartup(void)
{
    pb::Ref<PB_PROCESS_DOMAIN_OPTIONS> options(pbProcessDomainOptionsCreate());
    pbProcessDomainOptionsSetThreadCount(&options, 4);
    pbProcessDomainOptionsSetThreadPriority(&options, 3);
    domain = pbProcessDomainTryCreate("IN_DNS", options.get());
    if (!domain)
        PB_ABORT("in___ImpDnsStartup(): the process domain IN_DNS cannot be created");
    srvLock = pbMonitorCreate();
    srvProcess = pb___ProcessCreateWithDomain(domain, 0, in___ImpDnsSrvLaneProcessFunc, nullptr, "in___ImpDnsSrvLaneProcessFunc");
}

void in___ImpDnsShutdown(void)
{
    {
        std::unique_lock<std::mutex> lock(outstandingMutex);
        outstandingDone.wait_for(lock, std::chrono::seconds(shutdownWaitSeconds), [] { return outstanding == 0; });
    }
    pbProcessHalt(srvProcess);
    pb___ProcessEndWait(srvProcess);
    {
        // Left over only when the wait above timed out: those lookups never started.
        std::lock_guard<std::mutex> lock(outstandingMutex);
        for (IN___IMP_DNS_WORK_ITEM *item : srvQueue) {
            in___DnsQuerySrvImpErrorSet(item->srvImp);
            pbProcessHalt(item->process);
            pbObjRelease(item);
        }
        srvQueue.clear();
    }
    pbObjClear(&srvProcess);
    pbMemFree(srvAnswerArea);
    srvAnswerArea = nullptr;
    pbObjClear(&srvLock);
    pbObjClear(&domain);
}

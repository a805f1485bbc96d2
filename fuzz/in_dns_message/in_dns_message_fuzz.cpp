// Arbitrary bytes as a DNS answer, decoded here and by ldns. The decoder must never read out of
// bounds, loop or abort; where both decoders accept a message they must agree: the same records in
// each section with the same names, types, classes and TTLs, and for the types decoded here the same
// data (records are compared in messages whose record types are all decoded here). Either side may refuse what the other accepts: ldns parses the data of many more types, and
// the names here must be valid IDNA names. ldns takes OPT and TSIG records out of the additional
// section, so those are passed over here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_message.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"

// Last: ldns defines macros that clash with the C++ headers.
#include <ldns/ldns.h>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The labels of an uncompressed wire name joined with "." (the root is the empty text).
std::string dottedName(const ldns_rdf *rdf)
{
    check(rdf && ldns_rdf_get_type(rdf) == LDNS_RDF_TYPE_DNAME);
    const uint8_t *p = ldns_rdf_data(rdf);
    size_t n = ldns_rdf_size(rdf), i = 0;
    std::string out;
    while (i < n && p[i] != 0) {
        size_t length = p[i];
        check(i + 1 + length <= n);
        if (!out.empty())
            out += '.';
        out.append(reinterpret_cast<const char *>(p + i + 1), length);
        i += 1 + length;
    }
    return out;
}

bool plainAscii(const std::string &s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
        if ((i == 0 || s[i - 1] == '.') && s.size() - i >= 4 && (s[i] == 'x' || s[i] == 'X') &&
            (s[i + 1] == 'n' || s[i + 1] == 'N') && s[i + 2] == '-' && s[i + 3] == '-')
            return false;
    }
    return true;
}

// Our name (null for the root) names what the wire name does: plain ASCII names exactly, others up
// to the IDNA equivalence that the decoder applies to their labels.
void checkName(PB_STRING *ours, const ldns_rdf *theirs)
{
    std::string wire = dottedName(theirs);
    if (!ours) {
        check(wire.empty());
        return;
    }
    pb::Ref<PB_STRING> held(ours);
    pb::Ref<PB_STRING> other(pbStringCreateFromUtf8(reinterpret_cast<const uint8_t *>(wire.data()),
                                                    static_cast<PB_INT>(wire.size())));
    if (plainAscii(wire)) {
        check(pbStringEquals(ours, other.get()));
        return;
    }
    check(inDnsIdnaDomainNameOk(other.get()) && inDnsIdnaDomainNameEquals(ours, other.get()));
}

bool decodedHere(PB_INT type)
{
    switch (type) {
    case 1: case 2: case 5: case 6: case 12: case 15: case 16: case 28: case 33:
        return true;
    default:
        return false;
    }
}

int64_t number(const ldns_rdf *rdf)
{
    check(rdf != nullptr);
    switch (ldns_rdf_get_type(rdf)) {
    case LDNS_RDF_TYPE_INT16:
        return ldns_rdf2native_int16(rdf);
    case LDNS_RDF_TYPE_INT32:
    case LDNS_RDF_TYPE_PERIOD:
        return ldns_rdf2native_int32(rdf);
    default:
        check(false);
        return 0;
    }
}

void checkData(IN_DNS_RESOURCE_RECORD *rr, const ldns_rr *theirs)
{
    const size_t n = ldns_rr_rd_count(theirs);
    auto rdf = [&](size_t i) {
        check(i < n);
        return ldns_rr_rdf(theirs, i);
    };
    switch (inDnsResourceRecordType(rr)) {
    case 1:
    case 28: {
        pb::Ref<IN_ADDRESS> a(inDnsResourceRecordType(rr) == 1 ? inDnsResourceRecordInA(rr)
                                                                 : inDnsResourceRecordInAaaa(rr));
        check(a && n == 1);
        check(ldns_rdf_size(rdf(0)) == static_cast<size_t>(inAddressLength(a.get())) &&
              std::memcmp(ldns_rdf_data(rdf(0)), inAddressBacking(a.get()), ldns_rdf_size(rdf(0))) == 0);
        break;
    }
    case 2:
        check(n == 1);
        checkName(inDnsResourceRecordNs(rr), rdf(0));
        break;
    case 5:
        check(n == 1);
        checkName(inDnsResourceRecordCname(rr), rdf(0));
        break;
    case 12:
        check(n == 1);
        checkName(inDnsResourceRecordPtr(rr), rdf(0));
        break;
    case 6: {
        pb::Ref<IN_DNS_DATA_SOA> soa(inDnsResourceRecordSoa(rr));
        check(soa && n == 7);
        checkName(inDnsDataSoaMname(soa.get()), rdf(0));
        checkName(inDnsDataSoaRname(soa.get()), rdf(1));
        check(static_cast<uint32_t>(inDnsDataSoaSerial(soa.get())) == static_cast<uint32_t>(number(rdf(2))));
        check(inDnsDataSoaRefresh(soa.get()) == number(rdf(3)));
        check(inDnsDataSoaRetry(soa.get()) == number(rdf(4)));
        check(inDnsDataSoaExpire(soa.get()) == number(rdf(5)));
        check(inDnsDataSoaMinimum(soa.get()) == number(rdf(6)));
        break;
    }
    case 15: {
        pb::Ref<IN_DNS_DATA_MX> mx(inDnsResourceRecordMx(rr));
        check(mx && n == 2);
        check(inDnsDataMxPreference(mx.get()) == number(rdf(0)));
        checkName(inDnsDataMxExchange(mx.get()), rdf(1));
        break;
    }
    case 16: {
        pb::Ref<IN_DNS_DATA_TXT> txt(inDnsResourceRecordTxt(rr));
        check(txt && static_cast<size_t>(inDnsDataTxtBuffersLength(txt.get())) == n);
        for (size_t i = 0; i < n; ++i) {
            pb::Ref<PB_BUFFER> b(inDnsDataTxtBufferAt(txt.get(), static_cast<PB_INT>(i)));
            const ldns_rdf *s = rdf(i);
            // A character string: its length octet, then the octets.
            check(ldns_rdf_size(s) == static_cast<size_t>(pbBufferLength(b.get())) + 1 &&
                  ldns_rdf_data(s)[0] == pbBufferLength(b.get()) &&
                  (pbBufferLength(b.get()) == 0 ||
                   std::memcmp(ldns_rdf_data(s) + 1, pbBufferBacking(b.get()), ldns_rdf_size(s) - 1) == 0));
        }
        break;
    }
    case 33: {
        pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsResourceRecordInSrv(rr));
        check(srv && n == 4);
        check(inDnsDataInSrvPriority(srv.get()) == number(rdf(0)));
        check(inDnsDataInSrvWeight(srv.get()) == number(rdf(1)));
        check(inDnsDataInSrvPort(srv.get()) == number(rdf(2)));
        checkName(inDnsDataInSrvTarget(srv.get()), rdf(3));
        break;
    }
    default:
        break;
    }
}

void checkSection(IN_DNS_MESSAGE *msg, PB_INT n, IN_DNS_RESOURCE_RECORD *(*at)(IN_DNS_MESSAGE *, PB_INT),
                  const ldns_rr_list *theirs, bool additional)
{
    size_t j = 0;
    const size_t count = theirs ? ldns_rr_list_rr_count(theirs) : 0;
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<IN_DNS_RESOURCE_RECORD> rr(at(msg, i));
        PB_INT type = inDnsResourceRecordType(rr.get());
        if (additional && (type == LDNS_RR_TYPE_OPT || type == LDNS_RR_TYPE_TSIG))
            continue;
        check(j < count);
        const ldns_rr *other = ldns_rr_list_rr(theirs, j++);
        checkName(inDnsResourceRecordName(rr.get()), ldns_rr_owner(other));
        check(type == ldns_rr_get_type(other));
        check(inDnsResourceRecordClass(rr.get()) == ldns_rr_get_class(other));
        check(inDnsResourceRecordTtl(rr.get()) == static_cast<PB_INT>(ldns_rr_ttl(other)));
        checkData(rr.get(), other);
    }
    check(j == count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(data, static_cast<PB_INT>(size)));
    pb::Ref<IN_DNS_MESSAGE> msg(inDnsMessageTryDecode(buffer.get()));
    if (!msg)
        return 0;
    ldns_pkt *pkt = nullptr;
    if (ldns_wire2pkt(&pkt, data, size) != LDNS_STATUS_OK) {
        ldns_pkt_free(pkt);
        return 0;
    }
    check(inDnsMessageId(msg.get()) == ldns_pkt_id(pkt));
    check(static_cast<bool>(inDnsMessageIsQuery(msg.get())) == !ldns_pkt_qr(pkt));
    check(inDnsMessageResponse(msg.get()) == ldns_pkt_get_rcode(pkt));
    const ldns_rr_list *questions = ldns_pkt_question(pkt);
    check(static_cast<size_t>(inDnsMessageQuestionLength(msg.get())) ==
          (questions ? ldns_rr_list_rr_count(questions) : 0));
    for (PB_INT i = 0; i < inDnsMessageQuestionLength(msg.get()); ++i) {
        pb::Ref<IN_DNS_QUESTION_RECORD> q(inDnsMessageQuestionRecordAt(msg.get(), i));
        const ldns_rr *other = ldns_rr_list_rr(questions, static_cast<size_t>(i));
        checkName(inDnsQuestionRecordName(q.get()), ldns_rr_owner(other));
        check(inDnsQuestionRecordType(q.get()) == ldns_rr_get_type(other));
        check(inDnsQuestionRecordClass(q.get()) == ldns_rr_get_class(other));
    }
    // ldns reads the data of the many types it knows field by field and carries on from where that
    // ends, not from the record's data length; for a type only it knows, data with more octets than
    // its fields puts ldns out of step. The records are compared when all their types are ours.
    for (auto section : {inDnsMessageAnswerVector, inDnsMessageAuthorityVector, inDnsMessageAdditionalVector}) {
        pb::Ref<PB_VECTOR> records(section(msg.get()));
        for (PB_INT i = 0; i < pbVectorLength(records.get()); ++i) {
            PB_INT type = inDnsResourceRecordType(inDnsResourceRecordFrom(pbVectorPeekAt(records.get(), i)));
            if (!decodedHere(type) && type != LDNS_RR_TYPE_OPT) {
                ldns_pkt_free(pkt);
                return 0;
            }
        }
    }
    checkSection(msg.get(), inDnsMessageAnswerLength(msg.get()), inDnsMessageAnswerResourceRecordAt,
                 ldns_pkt_answer(pkt), false);
    checkSection(msg.get(), inDnsMessageAuthorityLength(msg.get()), inDnsMessageAuthorityResourceRecordAt,
                 ldns_pkt_authority(pkt), false);
    checkSection(msg.get(), inDnsMessageAdditionalLength(msg.get()), inDnsMessageAdditionalResourceRecordAt,
                 ldns_pkt_additional(pkt), true);
    ldns_pkt_free(pkt);
    return 0;
}

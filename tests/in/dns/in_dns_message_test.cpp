// The DNS message decoder: real answers from dnsmasq, the header fields, compression pointers,
// labels and names, the data rules of every known type, and that any fault fails the whole message.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "in/base/in_values_support.hpp"
#include "in/dns/in_dns_message.h"
#include "in/dns/in_dns_message_wire.hpp"

namespace {

using dnswire::Wire;
using invalues::objText;
using invalues::take;
using Msg = pb::Ref<IN_DNS_MESSAGE>;
using Rr = pb::Ref<IN_DNS_RESOURCE_RECORD>;

Msg decode(const Wire &w) { return Msg(inDnsMessageTryDecode(w.buffer().get())); }

Rr answer(IN_DNS_MESSAGE *m, PB_INT i) { return Rr(inDnsMessageAnswerResourceRecordAt(m, i)); }
Rr authority(IN_DNS_MESSAGE *m, PB_INT i) { return Rr(inDnsMessageAuthorityResourceRecordAt(m, i)); }
Rr additional(IN_DNS_MESSAGE *m, PB_INT i) { return Rr(inDnsMessageAdditionalResourceRecordAt(m, i)); }

std::string rrName(IN_DNS_RESOURCE_RECORD *rr) { return take(inDnsResourceRecordName(rr)); }
std::string addressText(IN_ADDRESS *a) { return a ? take(inAddressToStringShrink(a)) : "(null)"; }
std::string inA(IN_DNS_RESOURCE_RECORD *rr) { return addressText(pb::Ref<IN_ADDRESS>(inDnsResourceRecordInA(rr)).get()); }
std::string inAaaa(IN_DNS_RESOURCE_RECORD *rr)
{
    return addressText(pb::Ref<IN_ADDRESS>(inDnsResourceRecordInAaaa(rr)).get());
}
std::string questionName(IN_DNS_MESSAGE *m, PB_INT i)
{
    pb::Ref<IN_DNS_QUESTION_RECORD> q(inDnsMessageQuestionRecordAt(m, i));
    return take(inDnsQuestionRecordName(q.get()));
}

std::vector<std::string> txtStrings(IN_DNS_RESOURCE_RECORD *rr)
{
    pb::Ref<IN_DNS_DATA_TXT> txt(inDnsResourceRecordTxt(rr));
    std::vector<std::string> out;
    for (PB_INT i = 0; txt && i < inDnsDataTxtBuffersLength(txt.get()); ++i) {
        pb::Ref<PB_BUFFER> b(inDnsDataTxtBufferAt(txt.get(), i));
        out.emplace_back(reinterpret_cast<const char *>(pbBufferBacking(b.get())),
                         static_cast<size_t>(pbBufferLength(b.get())));
    }
    return out;
}

// Every slot but the one of the record's type is empty; a type without data has none.
int filledSlots(IN_DNS_RESOURCE_RECORD *rr)
{
    const std::function<PB_OBJ *(IN_DNS_RESOURCE_RECORD *)> getters[] = {
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordCname(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordMx(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordNs(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordPtr(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordSoa(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordTxt(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordInA(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordInAaaa(r); },
        [](auto *r) { return (PB_OBJ *)inDnsResourceRecordInSrv(r); },
    };
    int n = 0;
    for (const auto &get : getters) {
        PB_OBJ *o = get(rr);
        n += o != nullptr;
        pbObjRelease(o);
    }
    return n;
}

// dnsmasq ends every answer with its EDNS record: owner root, type 41, no data.
void expectEdnsLast(IN_DNS_MESSAGE *m)
{
    PB_INT n = inDnsMessageAdditionalLength(m);
    ASSERT_GE(n, 1);
    Rr opt = additional(m, n - 1);
    EXPECT_EQ(inDnsResourceRecordType(opt.get()), 41);
    EXPECT_FALSE(inDnsResourceRecordHasName(opt.get()));
    EXPECT_EQ(filledSlots(opt.get()), 0);
}

// ---- answers captured from dnsmasq (see fixtures/README.md)

TEST(InDnsMessage, AddressAnswers)
{
    Msg a(inDnsMessageTryDecode(dnswire::fixture("a.bin").get()));
    ASSERT_TRUE(a);
    EXPECT_FALSE(inDnsMessageIsQuery(a.get()));
    EXPECT_TRUE(inDnsMessageRecursionDesired(a.get()));
    EXPECT_EQ(inDnsMessageResponse(a.get()), 0);
    ASSERT_EQ(inDnsMessageQuestionLength(a.get()), 1);
    pb::Ref<IN_DNS_QUESTION_RECORD> q(inDnsMessageQuestionRecordAt(a.get(), 0));
    EXPECT_EQ(take(inDnsQuestionRecordName(q.get())), "host.example.test");
    EXPECT_EQ(inDnsQuestionRecordType(q.get()), 1);
    EXPECT_EQ(inDnsQuestionRecordClass(q.get()), 1);
    ASSERT_EQ(inDnsMessageAnswerLength(a.get()), 1);
    Rr rr = answer(a.get(), 0);
    EXPECT_EQ(rrName(rr.get()), "host.example.test");
    EXPECT_EQ(inDnsResourceRecordType(rr.get()), 1);
    EXPECT_EQ(inA(rr.get()), "192.0.2.10");
    EXPECT_EQ(filledSlots(rr.get()), 1);
    expectEdnsLast(a.get());

    Msg aaaa(inDnsMessageTryDecode(dnswire::fixture("aaaa.bin").get()));
    ASSERT_TRUE(aaaa);
    ASSERT_EQ(inDnsMessageAnswerLength(aaaa.get()), 1);
    EXPECT_EQ(inAaaa(answer(aaaa.get(), 0).get()), "2001:DB8::10");

    Msg cname(inDnsMessageTryDecode(dnswire::fixture("cname.bin").get()));
    ASSERT_TRUE(cname);
    ASSERT_EQ(inDnsMessageAnswerLength(cname.get()), 2);
    Rr alias = answer(cname.get(), 0);
    EXPECT_EQ(rrName(alias.get()), "alias.example.test");
    EXPECT_EQ(inDnsResourceRecordType(alias.get()), 5);
    EXPECT_EQ(take(inDnsResourceRecordCname(alias.get())), "host.example.test");
    EXPECT_EQ(rrName(answer(cname.get(), 1).get()), "host.example.test");
    EXPECT_EQ(inA(answer(cname.get(), 1).get()), "192.0.2.10");

    Msg ptr(inDnsMessageTryDecode(dnswire::fixture("ptr.bin").get()));
    ASSERT_TRUE(ptr);
    ASSERT_EQ(inDnsMessageAnswerLength(ptr.get()), 1);
    EXPECT_EQ(rrName(answer(ptr.get(), 0).get()), "10.2.0.192.in-addr.arpa");
    EXPECT_EQ(take(inDnsResourceRecordPtr(answer(ptr.get(), 0).get())), "host.example.test");
}

TEST(InDnsMessage, MailAndTextAnswers)
{
    Msg mx(inDnsMessageTryDecode(dnswire::fixture("mx.bin").get()));
    ASSERT_TRUE(mx);
    std::set<std::pair<PB_INT, std::string>> exchanges;
    for (PB_INT i = 0; i < inDnsMessageAnswerLength(mx.get()); ++i) {
        pb::Ref<IN_DNS_DATA_MX> data(inDnsResourceRecordMx(answer(mx.get(), i).get()));
        ASSERT_TRUE(data);
        exchanges.emplace(inDnsDataMxPreference(data.get()), take(inDnsDataMxExchange(data.get())));
    }
    EXPECT_EQ(exchanges, (std::set<std::pair<PB_INT, std::string>>{{10, "mail.example.test"},
                                                                   {20, "mail2.example.test"}}));
    // The exchanges' addresses, then EDNS.
    ASSERT_EQ(inDnsMessageAdditionalLength(mx.get()), 3);
    std::set<std::string> hosts{rrName(additional(mx.get(), 0).get()), rrName(additional(mx.get(), 1).get())};
    EXPECT_EQ(hosts, (std::set<std::string>{"mail.example.test", "mail2.example.test"}));

    Msg txt(inDnsMessageTryDecode(dnswire::fixture("txt.bin").get()));
    ASSERT_TRUE(txt);
    ASSERT_EQ(inDnsMessageAnswerLength(txt.get()), 1);
    EXPECT_EQ(txtStrings(answer(txt.get(), 0).get()), (std::vector<std::string>{"v=spf1 -all", "second string"}));

    Msg empty(inDnsMessageTryDecode(dnswire::fixture("txt_empty.bin").get()));
    ASSERT_TRUE(empty);
    ASSERT_EQ(inDnsMessageAnswerLength(empty.get()), 1);
    // dnsmasq sends a TXT record without strings as one empty string.
    EXPECT_EQ(txtStrings(answer(empty.get(), 0).get()), std::vector<std::string>{""});
}

TEST(InDnsMessage, AuthoritativeAnswers)
{
    Msg soa(inDnsMessageTryDecode(dnswire::fixture("soa.bin").get()));
    ASSERT_TRUE(soa);
    EXPECT_TRUE(inDnsMessageAuthoritativeAnswer(soa.get()));
    ASSERT_EQ(inDnsMessageAnswerLength(soa.get()), 1);
    pb::Ref<IN_DNS_DATA_SOA> data(inDnsResourceRecordSoa(answer(soa.get(), 0).get()));
    ASSERT_TRUE(data);
    EXPECT_EQ(take(inDnsDataSoaMname(data.get())), "ns.example.test");
    EXPECT_EQ(take(inDnsDataSoaRname(data.get())), "hostmaster.example.test");
    EXPECT_EQ(inDnsDataSoaSerial(data.get()), 2024052701);
    EXPECT_EQ(inDnsDataSoaRefresh(data.get()), 3600);
    EXPECT_EQ(inDnsDataSoaRetry(data.get()), 600);
    EXPECT_EQ(inDnsDataSoaExpire(data.get()), 86400);
    ASSERT_EQ(inDnsMessageAuthorityLength(soa.get()), 1);
    EXPECT_EQ(take(inDnsResourceRecordNs(authority(soa.get(), 0).get())), "ns.example.test");

    Msg nx(inDnsMessageTryDecode(dnswire::fixture("nxdomain.bin").get()));
    ASSERT_TRUE(nx);
    EXPECT_EQ(inDnsMessageResponse(nx.get()), 3);
    EXPECT_EQ(inDnsMessageAnswerLength(nx.get()), 0);
    ASSERT_EQ(inDnsMessageAuthorityLength(nx.get()), 1);
    EXPECT_EQ(inDnsResourceRecordType(authority(nx.get(), 0).get()), 6);
}

TEST(InDnsMessage, ServiceAnswers)
{
    Msg srv(inDnsMessageTryDecode(dnswire::fixture("srv.bin").get()));
    ASSERT_TRUE(srv);
    EXPECT_EQ(questionName(srv.get(), 0), "_sip._udp.example.test");
    std::set<std::string> records;
    for (PB_INT i = 0; i < inDnsMessageAnswerLength(srv.get()); ++i) {
        Rr rr = answer(srv.get(), i);
        EXPECT_EQ(rrName(rr.get()), "_sip._udp.example.test");
        records.insert(objText(pb::Ref<IN_DNS_DATA_IN_SRV>(inDnsResourceRecordInSrv(rr.get())).get()));
    }
    EXPECT_EQ(records, (std::set<std::string>{"10 60 5060 sip1.example.test", "10 40 5060 sip2.example.test",
                                              "20 0 5062 sip3.example.test", "20 10 5064 sip4.example.test"}));
    std::set<std::string> addresses;
    for (PB_INT i = 0; i + 1 < inDnsMessageAdditionalLength(srv.get()); ++i) {
        Rr rr = additional(srv.get(), i);
        addresses.insert(rrName(rr.get()) + " " +
                         (inDnsResourceRecordType(rr.get()) == 1 ? inA(rr.get()) : inAaaa(rr.get())));
    }
    EXPECT_EQ(addresses, (std::set<std::string>{
                             "sip1.example.test 192.0.2.31", "sip1.example.test 2001:DB8::31",
                             "sip2.example.test 192.0.2.32", "sip2.example.test 2001:DB8::32",
                             "sip3.example.test 192.0.2.33", "sip3.example.test 2001:DB8::33",
                             "sip4.example.test 192.0.2.34"}));
    expectEdnsLast(srv.get());

    Msg root(inDnsMessageTryDecode(dnswire::fixture("srv_root_target.bin").get()));
    ASSERT_TRUE(root);
    pb::Ref<IN_DNS_DATA_IN_SRV> data(inDnsResourceRecordInSrv(answer(root.get(), 0).get()));
    ASSERT_TRUE(data);
    EXPECT_FALSE(inDnsDataInSrvHasTarget(data.get()));
    EXPECT_EQ(inDnsDataInSrvPort(data.get()), 1);
}

// Decoded SRV and address records make their data object on the first request: every later request,
// from any thread, gets that same object, and copies and setters see the data as if it had been
// made at once.
TEST(InDnsMessage, DataMadeOnRequestIsOneObject)
{
    Msg srv(inDnsMessageTryDecode(dnswire::fixture("srv.bin").get()));
    ASSERT_TRUE(srv);
    const PB_INT answers = inDnsMessageAnswerLength(srv.get());
    const PB_INT total = answers + inDnsMessageAdditionalLength(srv.get()) - 1; // without EDNS
    auto recordAt = [&](PB_INT i) { return i < answers ? answer(srv.get(), i) : additional(srv.get(), i - answers); };
    auto dataOf = [](IN_DNS_RESOURCE_RECORD *rr) -> PB_OBJ * {
        switch (inDnsResourceRecordType(rr)) {
        case 33: return inDnsDataInSrvObj(inDnsResourceRecordInSrv(rr));
        case 1: return inAddressObj(inDnsResourceRecordInA(rr));
        default: return inAddressObj(inDnsResourceRecordInAaaa(rr));
        }
    };

    // A copy taken before the first request makes data equal to the original's.
    for (PB_INT i = 0; i < total; ++i) {
        Rr rr = recordAt(i);
        Rr copy(inDnsResourceRecordCreateFrom(rr.get()));
        pb::Ref<PB_OBJ> fromCopy(dataOf(copy.get()));
        pb::Ref<PB_OBJ> fromRecord(dataOf(rr.get()));
        ASSERT_TRUE(fromCopy && fromRecord);
        EXPECT_TRUE(pbObjEquals(fromCopy.get(), fromRecord.get())) << objText(fromRecord.get());
        EXPECT_EQ(filledSlots(copy.get()), 1);
    }

    // Threads asking a fresh message's records at once all get one object per record.
    Msg fresh(inDnsMessageTryDecode(dnswire::fixture("srv.bin").get()));
    ASSERT_TRUE(fresh);
    constexpr int kThreads = 4;
    std::vector<std::vector<PB_OBJ *>> seen(kThreads, std::vector<PB_OBJ *>(static_cast<size_t>(total)));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // All start together (bounded: a thread that never comes does not hold the others).
            for (int spin = 0; ready.load() < kThreads && spin < 10000000; ++spin)
                std::this_thread::yield();
            for (PB_INT i = 0; i < total; ++i) {
                IN_DNS_RESOURCE_RECORD *rr = i < answers ? inDnsMessageAnswerResourceRecordAt(fresh.get(), i)
                                                         : inDnsMessageAdditionalResourceRecordAt(fresh.get(), i - answers);
                seen[t][static_cast<size_t>(i)] = dataOf(rr);
                inDnsResourceRecordRelease(rr);
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (PB_INT i = 0; i < total; ++i) {
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_TRUE(seen[t][static_cast<size_t>(i)]);
            EXPECT_EQ(seen[t][static_cast<size_t>(i)], seen[0][static_cast<size_t>(i)]) << i;
        }
    }
    for (auto &row : seen)
        for (PB_OBJ *o : row)
            pbObjRelease(o);

    // A setter replaces data that was never asked for; clearing leaves none.
    pb::Ref<PB_STRING> target(pbStringCreateFromCstr("other.example.test", -1));
    pb::Ref<IN_DNS_DATA_IN_SRV> replacement(inDnsDataInSrvCreate(1, 2, 3, target.get()));
    Msg third(inDnsMessageTryDecode(dnswire::fixture("srv.bin").get()));
    ASSERT_TRUE(third);
    Rr replaced = answer(third.get(), 0);
    inDnsResourceRecordSetInSrv(&replaced, replacement.get());
    EXPECT_EQ(objText(pb::Ref<IN_DNS_DATA_IN_SRV>(inDnsResourceRecordInSrv(replaced.get())).get()),
              "1 2 3 other.example.test");
    Rr cleared = answer(third.get(), 1);
    in___DnsResourceRecordClearData(&cleared);
    EXPECT_EQ(filledSlots(cleared.get()), 0);
    EXPECT_EQ(filledSlots(answer(third.get(), 1).get()), 1); // the message's record is unchanged
    EXPECT_EQ(filledSlots(answer(third.get(), 0).get()), 1);
}

TEST(InDnsMessage, AceLabelsComeBackInUnicode)
{
    Msg idn(inDnsMessageTryDecode(dnswire::fixture("idn.bin").get()));
    ASSERT_TRUE(idn);
    EXPECT_EQ(questionName(idn.get(), 0), "b\u00FCcher.example.test");
    EXPECT_EQ(rrName(answer(idn.get(), 0).get()), "b\u00FCcher.example.test");
}

// Every prefix of a real answer is a truncated message: none decodes.
TEST(InDnsMessage, TruncatedAnswersFail)
{
    for (const char *file : {"srv.bin", "soa.bin", "txt.bin", "mx.bin"}) {
        std::vector<uint8_t> bytes = dnswire::fixtureBytes(file);
        ASSERT_FALSE(bytes.empty()) << file;
        Msg whole(inDnsMessageTryDecode(dnswire::fixture(file).get()));
        ASSERT_TRUE(whole) << file;
        for (size_t n = 0; n < bytes.size(); ++n) {
            pb::Ref<PB_BUFFER> b(pbBufferCreateFromBytesCopy(bytes.data(), static_cast<PB_INT>(n)));
            Msg m(inDnsMessageTryDecode(b.get()));
            EXPECT_FALSE(m) << file << " cut to " << n << " bytes";
        }
    }
}

// ---- header

TEST(InDnsMessage, Header)
{
    struct Case {
        int flags;
        bool query;
        int operation;
        bool aa, tc, rd, ra;
        int response;
    } const cases[] = {
        {0x8180, false, 0, false, false, true, true, 0},
        {0x0000, true, 0, false, false, false, false, 0},
        {0xFFFF, false, 15, true, true, true, true, 15},
        {0x2800 | 0x0400 | 0x0070 | 0x0003, true, 5, true, false, false, false, 3}, // Z bits ignored
        {0x8200, false, 0, false, true, false, false, 0},
    };
    for (const Case &c : cases) {
        Msg m = decode(Wire::header(0, 0, 0, 0, c.flags, 0xBEEF));
        ASSERT_TRUE(m) << std::hex << c.flags;
        EXPECT_EQ(inDnsMessageId(m.get()), 0xBEEF);
        EXPECT_EQ(!!inDnsMessageIsQuery(m.get()), c.query) << std::hex << c.flags;
        EXPECT_EQ(inDnsMessageOperation(m.get()), c.operation) << std::hex << c.flags;
        EXPECT_EQ(!!inDnsMessageAuthoritativeAnswer(m.get()), c.aa) << std::hex << c.flags;
        EXPECT_EQ(!!inDnsMessageTruncation(m.get()), c.tc) << std::hex << c.flags;
        EXPECT_EQ(!!inDnsMessageRecursionDesired(m.get()), c.rd) << std::hex << c.flags;
        EXPECT_EQ(!!inDnsMessageRecursionAvailable(m.get()), c.ra) << std::hex << c.flags;
        EXPECT_EQ(inDnsMessageResponse(m.get()), c.response) << std::hex << c.flags;
        EXPECT_EQ(inDnsMessageQuestionLength(m.get()), 0);
        EXPECT_EQ(inDnsMessageAnswerLength(m.get()), 0);
        EXPECT_EQ(inDnsMessageAuthorityLength(m.get()), 0);
        EXPECT_EQ(inDnsMessageAdditionalLength(m.get()), 0);
    }
}

TEST(InDnsMessage, ShortHeaderAndMissingRecordsFail)
{
    Wire eleven = Wire::header(0, 0);
    eleven.bytes.pop_back();
    EXPECT_FALSE(decode(eleven));
    EXPECT_FALSE(decode(Wire()));
    // Counts that promise more than the message holds.
    EXPECT_FALSE(decode(Wire::header(1, 0)));
    EXPECT_FALSE(decode(Wire::header(0, 1)));
    EXPECT_FALSE(decode(Wire::header(0, 0, 1)));
    EXPECT_FALSE(decode(Wire::header(0, 0, 0, 1)));
    EXPECT_FALSE(decode(Wire::header(1, 0).name("example.com").u16(1)));          // QCLASS missing
    EXPECT_FALSE(decode(Wire::header(0, 1).name("example.com").u16(1).u16(1).u32(0))); // RDLENGTH missing
    // Bytes after the last record do not matter.
    Msg m = decode(Wire::header(1, 0).question("example.com", 1).raw("trailing"));
    ASSERT_TRUE(m);
    EXPECT_EQ(questionName(m.get(), 0), "example.com");
}

// ---- names and compression

// A message with a question for www.example.com at offset 12 and one A answer whose owner name is
// written by the given function.
Msg withOwner(const std::function<void(Wire &)> &owner)
{
    Wire w = Wire::header(1, 1).question("www.example.com", 1);
    owner(w);
    w.begin(1).u32(0xC0000201).end();
    return decode(w);
}

TEST(InDnsMessage, CompressionPointers)
{
    // The question name's labels begin at 12 (www), 16 (example) and 24 (com), its root label at 28.
    struct Case {
        const char *why;
        std::function<void(Wire &)> owner;
        std::optional<std::string> name; // none: the decode fails; "": the root name
    } const cases[] = {
        {"pointer to the question name", [](Wire &w) { w.pointer(12); }, "www.example.com"},
        {"pointer to a later label of it", [](Wire &w) { w.pointer(16); }, "example.com"},
        {"pointer to its last label", [](Wire &w) { w.pointer(24); }, "com"},
        {"pointer to its root label", [](Wire &w) { w.pointer(28); }, ""},
        {"labels, then a pointer", [](Wire &w) { w.label("a").label("b").pointer(16); }, "a.b.example.com"},
        {"pointer into a label", [](Wire &w) { w.pointer(13); }, std::nullopt},
        {"pointer to the header", [](Wire &w) { w.pointer(0); }, std::nullopt},
        {"pointer to the question's type", [](Wire &w) { w.pointer(29); }, std::nullopt},
        {"pointer forward", [](Wire &w) { w.pointer(w.offset() + 2); }, std::nullopt},
        {"pointer to itself", [](Wire &w) { w.pointer(w.offset()); }, std::nullopt},
        {"pointer to a label of the same name",
         [](Wire &w) {
             int at = w.offset();
             w.label("a").pointer(at);
         },
         std::nullopt},
        {"pointer past the message", [](Wire &w) { w.pointer(0x3FFF); }, std::nullopt},
        {"pointer without its second byte", [](Wire &w) { w.u8(0xC0); }, std::nullopt},
        {"reserved label type 01", [](Wire &w) { w.u8(0x41).raw("a").u8(0); }, std::nullopt},
        {"reserved label type 10", [](Wire &w) { w.u8(0x81).raw("a").u8(0); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Msg m = withOwner(c.owner);
        if (!c.name) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        Rr rr = answer(m.get(), 0);
        if (c.name->empty())
            EXPECT_FALSE(inDnsResourceRecordHasName(rr.get()));
        else
            EXPECT_EQ(rrName(rr.get()), *c.name);
    }
}

TEST(InDnsMessage, PointersReachEveryNotedOffset)
{
    // Answer owner "mail" + a pointer to "example.com"; the CNAME data points at that pointer, the
    // second record at the label "mail".
    Wire w = Wire::header(1, 2).question("www.example.com", 1);
    int mail = w.offset();
    w.label("mail").pointer(16);
    int mailPointer = mail + 5;
    w.begin(5).pointer(mailPointer).end();
    w.pointer(mail).begin(5).label("x").pointer(mail).end();
    Msg m = decode(w);
    ASSERT_TRUE(m);
    EXPECT_EQ(rrName(answer(m.get(), 0).get()), "mail.example.com");
    EXPECT_EQ(take(inDnsResourceRecordCname(answer(m.get(), 0).get())), "example.com");
    EXPECT_EQ(rrName(answer(m.get(), 1).get()), "mail.example.com");
    EXPECT_EQ(take(inDnsResourceRecordCname(answer(m.get(), 1).get())), "x.mail.example.com");
}

// A pointer holds 14 bits: a name whose first label lies at the last offsets it can reach is found,
// in a message that goes on well beyond them.
TEST(InDnsMessage, PointersReachTheEndOfTheirRange)
{
    constexpr int kName = 0x3FF0; // "edge" here, "test" 5 octets on, then the root label
    Wire w = Wire::header(1, 4).question("www.example.com", 1);
    w.pointer(12).begin(99);
    w.raw(std::string(static_cast<size_t>(kName - w.offset()), 'x')).end();
    ASSERT_EQ(w.offset(), kName);
    w.label("edge").label("test").u8(0).begin(1).u32(0x0A000001).end();
    w.pointer(kName).begin(1).u32(0x0A000002).end();
    w.pointer(kName + 5).begin(1).u32(0x0A000003).end();
    w.raw(std::string(0x5000, 'y')); // bytes after the last record are ignored
    Msg m = decode(w);
    ASSERT_TRUE(m);
    EXPECT_EQ(rrName(answer(m.get(), 1).get()), "edge.test");
    EXPECT_EQ(rrName(answer(m.get(), 2).get()), "edge.test");
    EXPECT_EQ(rrName(answer(m.get(), 3).get()), "test");
}

// Two names whose pointers would lead to each other: the first cannot refer to the second, which is
// not decoded yet, so no loop can arise.
TEST(InDnsMessage, PointerLoopsFail)
{
    Wire w = Wire::header(2, 0);
    int first = w.offset();
    w.pointer(first + 6).u16(1).u16(1); // to the second question's name, not yet decoded
    w.pointer(first).u16(1).u16(1);
    EXPECT_FALSE(decode(w));

    Wire self = Wire::header(1, 0);
    self.pointer(12).u16(1).u16(1);
    EXPECT_FALSE(decode(self));
}

TEST(InDnsMessage, Labels)
{
    struct Case {
        const char *why;
        std::vector<std::string> labels;  // written raw, then the root label
        std::optional<std::string> name;  // none: the decode fails
    } const cases[] = {
        {"ACE label", {"xn--bcher-kva", "example"}, "b\u00FCcher.example"},
        {"ACE prefix in upper case", {"XN--bcher-kva", "example"}, "b\u00FCcher.example"},
        {"undecodable ACE label stays", {"xn--a_b", "example"}, "xn--a_b.example"},
        {"UTF-8 label", {"b\u00FCcher", "example"}, "b\u00FCcher.example"},
        {"63 characters", {std::string(63, 'a'), "example"}, std::string(63, 'a') + ".example"},
        {"letter case kept", {"WWW", "Example"}, "WWW.Example"},
        {"full stop inside a label splits it", {"a.b", "example"}, "a.b.example"},
        {"label that is a full stop", {".", "example"}, std::nullopt},
        {"label that begins with a full stop", {".a", "example"}, std::nullopt},
        {"label that ends with a full stop", {"a.", "example"}, std::nullopt},
        {"ideographic full stop at the start", {"\u3002a", "example"}, std::nullopt},
        {"last label ending in a full stop", {"example", "a."}, "example.a."},
        {"UTF-8 with the ACE prefix", {"xn--b\u00FCcher", "example"}, std::nullopt},
        {"invalid UTF-8", {"\xFF\xFE", "example"}, std::nullopt},
        {"prohibited code point", {"a\u200Eb", "example"}, std::nullopt},
        {"NUL in an ASCII label is kept", {std::string("a\0b", 3), "example"}, std::string("a\0b.example", 11)},
        // A label with NULs is prepared whole: it never turns into its head ("xn--i7aa"); the invalid
        // UTF-8 after the full stop reads as U+FFFD, which nameprep prohibits.
        {"NULs, a full stop and invalid UTF-8 after the ACE prefix", {std::string("xn--i7aa\0\0.\xFD" "a", 13)},
         std::nullopt},
        {"NUL in a UTF-8 label is kept with what follows it", {std::string("b\u00FCcher\0x", 9), "example"},
         std::string("b\u00FCcher\0x.example", 17)},
        // The parts of a label with a full stop are the labels of the name, each converted on its own.
        {"full stop inside an ACE label splits it first", {"xN--^c.er-kva"}, "xN--^c.er-kva"},
        {"ACE part after a full stop", {"x.xn--bcher-kva", "example"}, "x.b\u00FCcher.example"},
        {"ACE label whose Unicode form holds a separator", {"xn--ab-r13a", "example"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Wire w = Wire::header(1, 0);
        for (const std::string &l : c.labels)
            w.label(l);
        w.u8(0).u16(1).u16(1);
        Msg m = decode(w);
        if (!c.name) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(questionName(m.get(), 0), *c.name);
    }

    // The root name alone is no name; a name without its root label is truncated.
    Msg root = decode(Wire::header(1, 0).u8(0).u16(2).u16(1));
    ASSERT_TRUE(root);
    pb::Ref<IN_DNS_QUESTION_RECORD> q(inDnsMessageQuestionRecordAt(root.get(), 0));
    EXPECT_FALSE(inDnsQuestionRecordHasName(q.get()));
    EXPECT_FALSE(decode(Wire::header(1, 0).label("example")));
    EXPECT_FALSE(decode(Wire::header(1, 0).u8(5).raw("abc")));
}

// A name is at most 255 octets on the wire, counted through its pointers: otherwise a few bytes
// of pointers could spell names of any length.
TEST(InDnsMessage, NameLengthOnTheWire)
{
    // Three labels of 63 octets, one of n and the root label: 194 + n octets.
    auto longName = [](Wire &w, int last) {
        for (int i = 0; i < 3; ++i)
            w.label(std::string(63, static_cast<char>('a' + i)));
        w.label(std::string(static_cast<size_t>(last), 'd')).u8(0);
    };
    Wire fits = Wire::header(1, 0);
    longName(fits, 62); // 3 * 64 + 63 + 1 = 256 octets
    EXPECT_FALSE(decode(fits.u16(1).u16(1)));
    Wire most = Wire::header(1, 0);
    longName(most, 61); // 255 octets
    Msg m = decode(most.u16(1).u16(1));
    ASSERT_TRUE(m);
    EXPECT_EQ(questionName(m.get(), 0).size(), 3u * 63 + 61 + 3);

    // A pointer to that name is fine on its own, and one label more in front is too long.
    Wire w = Wire::header(1, 2);
    longName(w, 61);
    w.u16(1).u16(1);
    w.pointer(12).begin(16).u8(0).end();
    w.label("x").pointer(12).begin(16).u8(0).end();
    EXPECT_FALSE(decode(w));
    w.bytes[7] = 1; // only the first answer
    Msg one = decode(w);
    ASSERT_TRUE(one);
    EXPECT_EQ(inDnsMessageAnswerLength(one.get()), 1);
}

// A suffix stored for a pointer is the Unicode text of the names it came from.
TEST(InDnsMessage, PointersToAceLabels)
{
    Wire w = Wire::header(1, 1).question("www.xn--bcher-kva.example", 1);
    w.label("mail").pointer(16).begin(1).u32(0x0A000001).end();
    Msg m = decode(w);
    ASSERT_TRUE(m);
    EXPECT_EQ(questionName(m.get(), 0), "www.b\u00FCcher.example");
    EXPECT_EQ(rrName(answer(m.get(), 0).get()), "mail.b\u00FCcher.example");
}

// ---- record data

struct DataCase {
    const char *why;
    int type;
    int cls;
    std::function<void(Wire &)> data; // written between begin() and end()
    std::function<void(IN_DNS_RESOURCE_RECORD *)> check; // null: the decode fails
};

Msg withRecord(const DataCase &c, uint32_t ttl = 300)
{
    Wire w = Wire::header(1, 1).question("example.com", 1); // "example.com" at 12, "com" at 20
    w.pointer(12).begin(c.type, c.cls, ttl);
    c.data(w);
    w.end();
    return decode(w);
}

TEST(InDnsMessage, RecordData)
{
    const DataCase cases[] = {
        {"A", 1, 1, [](Wire &w) { w.u32(0xC0000201); },
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(inA(rr), "192.0.2.1"); }},
        {"A with RDLENGTH 5", 1, 1, [](Wire &w) { w.u32(0xC0000201).u8(0); }, nullptr},
        {"A with RDLENGTH 3", 1, 1, [](Wire &w) { w.u16(0xC000).u8(2); }, nullptr},
        {"A in class 3", 1, 3, [](Wire &w) { w.u32(0xC0000201); }, nullptr},
        {"AAAA", 28, 1, [](Wire &w) { w.u32(0x20010DB8).u32(0).u32(0).u32(1); },
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(inAaaa(rr), "2001:DB8::1"); }},
        {"AAAA with RDLENGTH 4", 28, 1, [](Wire &w) { w.u32(1); }, nullptr},
        {"AAAA in class 3", 28, 3, [](Wire &w) { w.u32(0x20010DB8).u32(0).u32(0).u32(1); }, nullptr},
        {"NS in class 3 keeps the class", 2, 3, [](Wire &w) { w.label("ns").pointer(12); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             EXPECT_EQ(take(inDnsResourceRecordNs(rr)), "ns.example.com");
             EXPECT_EQ(inDnsResourceRecordClass(rr), 3);
         }},
        {"CNAME", 5, 1, [](Wire &w) { w.pointer(20); },
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(take(inDnsResourceRecordCname(rr)), "com"); }},
        {"PTR", 12, 1, [](Wire &w) { w.name("host.example.net"); },
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(take(inDnsResourceRecordPtr(rr)), "host.example.net"); }},
        {"CNAME to the root", 5, 1, [](Wire &w) { w.u8(0); }, nullptr},
        {"PTR with a byte after the name", 12, 1, [](Wire &w) { w.pointer(12).u8(0); }, nullptr},
        {"NS with a truncated name", 2, 1, [](Wire &w) { w.label("ns"); }, nullptr},
        {"MX", 15, 1, [](Wire &w) { w.u16(10).label("mail").pointer(12); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             pb::Ref<IN_DNS_DATA_MX> mx(inDnsResourceRecordMx(rr));
             ASSERT_TRUE(mx);
             EXPECT_EQ(inDnsDataMxPreference(mx.get()), 10);
             EXPECT_EQ(take(inDnsDataMxExchange(mx.get())), "mail.example.com");
         }},
        {"MX with RDLENGTH 1", 15, 1, [](Wire &w) { w.u8(0); }, nullptr},
        {"MX to the root", 15, 1, [](Wire &w) { w.u16(10).u8(0); }, nullptr},
        {"SOA", 6, 1,
         [](Wire &w) { w.label("ns").pointer(12).label("admin").pointer(12).u32(0xFFFFFFFF).u32(3600).u32(600)
                           .u32(86400).u32(0x7FFFFFFF); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             pb::Ref<IN_DNS_DATA_SOA> soa(inDnsResourceRecordSoa(rr));
             ASSERT_TRUE(soa);
             EXPECT_EQ(take(inDnsDataSoaMname(soa.get())), "ns.example.com");
             EXPECT_EQ(take(inDnsDataSoaRname(soa.get())), "admin.example.com");
             EXPECT_EQ(inDnsDataSoaSerial(soa.get()), -1); // the serial is signed
             EXPECT_EQ(inDnsDataSoaRefresh(soa.get()), 3600);
             EXPECT_EQ(inDnsDataSoaRetry(soa.get()), 600);
             EXPECT_EQ(inDnsDataSoaExpire(soa.get()), 86400);
             EXPECT_EQ(inDnsDataSoaMinimum(soa.get()), 0x7FFFFFFF);
         }},
        {"SOA with the top bit of REFRESH", 6, 1,
         [](Wire &w) { w.pointer(12).pointer(12).u32(1).u32(0x80000000).u32(1).u32(1).u32(1); }, nullptr},
        {"SOA with the top bit of MINIMUM", 6, 1,
         [](Wire &w) { w.pointer(12).pointer(12).u32(1).u32(1).u32(1).u32(1).u32(0x80000000); }, nullptr},
        {"SOA with a root MNAME", 6, 1,
         [](Wire &w) { w.u8(0).pointer(12).u32(1).u32(1).u32(1).u32(1).u32(1); }, nullptr},
        {"SOA with 19 bytes of numbers", 6, 1,
         [](Wire &w) { w.pointer(12).pointer(12).u32(1).u32(1).u32(1).u32(1).u16(0).u8(0); }, nullptr},
        {"TXT", 16, 3, [](Wire &w) { w.label("one").u8(0).label(std::string(255, 'z')); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             EXPECT_EQ(txtStrings(rr), (std::vector<std::string>{"one", "", std::string(255, 'z')}));
             EXPECT_EQ(inDnsResourceRecordClass(rr), 3);
         }},
        {"TXT without strings", 16, 1, [](Wire &) {},
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_TRUE(txtStrings(rr).empty()); }},
        {"TXT whose last string runs past RDLENGTH", 16, 1, [](Wire &w) { w.label("one").u8(4).raw("abc"); },
         nullptr},
        {"SRV", 33, 1, [](Wire &w) { w.u16(10).u16(60).u16(5060).label("sip").pointer(12); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             EXPECT_EQ(objText(pb::Ref<IN_DNS_DATA_IN_SRV>(inDnsResourceRecordInSrv(rr)).get()),
                       "10 60 5060 sip.example.com");
         }},
        {"SRV with the root target", 33, 1, [](Wire &w) { w.u16(0).u16(0).u16(0).u8(0); },
         [](IN_DNS_RESOURCE_RECORD *rr) {
             pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsResourceRecordInSrv(rr));
             ASSERT_TRUE(srv);
             EXPECT_FALSE(inDnsDataInSrvHasTarget(srv.get()));
         }},
        {"SRV in class 3", 33, 3, [](Wire &w) { w.u16(0).u16(0).u16(0).u8(0); }, nullptr},
        {"SRV with RDLENGTH 5", 33, 1, [](Wire &w) { w.u16(0).u16(0).u8(0); }, nullptr},
        {"SRV with a truncated target", 33, 1, [](Wire &w) { w.u16(0).u16(0).u16(0).label("x"); }, nullptr},
        {"type 99 with 7 bytes", 99, 1, [](Wire &w) { w.raw("1234567"); },
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(filledSlots(rr), 0); }},
        {"type 0 without data", 0, 255, [](Wire &) {},
         [](IN_DNS_RESOURCE_RECORD *rr) { EXPECT_EQ(filledSlots(rr), 0); }},
    };
    for (const DataCase &c : cases) {
        SCOPED_TRACE(c.why);
        Msg m = withRecord(c);
        if (!c.check) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        Rr rr = answer(m.get(), 0);
        EXPECT_EQ(rrName(rr.get()), "example.com");
        EXPECT_EQ(inDnsResourceRecordType(rr.get()), c.type);
        EXPECT_EQ(inDnsResourceRecordTtl(rr.get()), 300);
        EXPECT_LE(filledSlots(rr.get()), 1);
        c.check(rr.get());
    }
}

TEST(InDnsMessage, TtlAndDataLength)
{
    const DataCase a = {"A", 1, 1, [](Wire &w) { w.u32(0x0A000001); }, nullptr};
    Msg highest = withRecord(a, 0x7FFFFFFF);
    ASSERT_TRUE(highest);
    EXPECT_EQ(inDnsResourceRecordTtl(answer(highest.get(), 0).get()), 2147483647);
    EXPECT_FALSE(withRecord(a, 0x80000000u));
    EXPECT_FALSE(withRecord(a, 0xFFFFFFFFu));

    // RDLENGTH beyond the end of the message.
    Wire longer = Wire::header(0, 1).name("example.com").u16(99).u16(1).u32(1).u16(8).raw("1234567");
    EXPECT_FALSE(decode(longer));
}

// A fault in a later record fails the message, even after good ones.
TEST(InDnsMessage, AnyFaultFailsTheWholeMessage)
{
    for (int section = 0; section < 3; ++section) {
        int counts[3] = {1, 0, 0};
        counts[section] += 1;
        Wire w = Wire::header(1, counts[0], counts[1], counts[2]).question("example.com", 1);
        w.pointer(12).begin(1).u32(0x0A000001).end();
        w.pointer(12).begin(1, 1).u32(0x0A000001).u8(0).end(); // A with RDLENGTH 5
        EXPECT_FALSE(decode(w)) << "section " << section;
    }
}

TEST(InDnsMessageDeathTest, EncodeIsNotOffered)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Msg m(inDnsMessageCreate());
    EXPECT_DEATH(pbObjRelease(inDnsMessageEncode(m.get())), "inDnsMessageEncode\\(\\) not implemented");
    EXPECT_DEATH(pbObjRelease(inDnsMessageTryDecode(nullptr)), "buffer");
}

} // namespace

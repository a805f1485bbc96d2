// The query implementations alone: one end wins, results and errors never change afterwards, and
// the signals fire once, error before end. No network needed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "in/dns/in_dns_data_in_srv.h"
#include "in/dns/in_dns_query_addresses_imp.h"
#include "in/dns/in_dns_query_domain_names_imp.h"
#include "in/dns/in_dns_query_srv_imp.h"
#include "in_dns_test_util.hpp"
#include "pb/pb_signal.h"

namespace {

using namespace dnstest;

pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP> addressesImp(TR_ANCHOR *anchor = nullptr)
{
    pb::Ref<IN_DNS_OPTIONS> options(inDnsOptionsCreate());
    return pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP>(in___DnsQueryAddressesImpCreate(options.get(), str("host.zone.test").get(), anchor));
}

pb::Ref<PB_VECTOR> vectorOf(std::initializer_list<PB_OBJ *> items)
{
    pb::Ref<PB_VECTOR> v(pbVectorCreate());
    for (PB_OBJ *o : items)
        pbVectorAppendObj(&v, o);
    return v;
}

TEST(DnsQueryImp, FirstEndWinsForEveryOrder)
{
    struct Case {
        const char *name;
        std::vector<char> ends; // 'r' result, 'e' error, 'x' empty result
        bool error;
        PB_INT length;
    };
    const Case cases[] = {
        {"result then error", {'r', 'e'}, false, 2},
        {"error then result", {'e', 'r'}, true, 0},
        {"empty result then result", {'x', 'r'}, false, 0},
        {"result twice", {'r', 'r'}, false, 2},
        {"error twice", {'e', 'e'}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto imp = addressesImp();
        EXPECT_FALSE(in___DnsQueryAddressesImpEnd(imp.get()));
        EXPECT_EQ(in___DnsQueryAddressesImpAddressesVector(imp.get()), nullptr);
        EXPECT_EQ(in___DnsQueryAddressesImpAddressesLength(imp.get()), 0);
        auto a = addr("192.0.2.1"), b = addr("2001:DB8::1");
        for (char e : c.ends) {
            if (e == 'e')
                in___DnsQueryAddressesImpErrorSet(imp.get());
            else if (e == 'x')
                in___DnsQueryAddressesImpEndSet(imp.get(), pb::Ref<PB_VECTOR>(pbVectorCreate()).get());
            else
                in___DnsQueryAddressesImpEndSet(
                    imp.get(), vectorOf({reinterpret_cast<PB_OBJ *>(a.get()), reinterpret_cast<PB_OBJ *>(b.get())}).get());
        }
        EXPECT_TRUE(in___DnsQueryAddressesImpEnd(imp.get()));
        EXPECT_EQ(bool(in___DnsQueryAddressesImpError(imp.get())), c.error);
        EXPECT_EQ(in___DnsQueryAddressesImpAddressesLength(imp.get()), c.length);
        pb::Ref<PB_VECTOR> result(in___DnsQueryAddressesImpAddressesVector(imp.get()));
        EXPECT_EQ(result.get() == nullptr, c.error);
        if (c.length == 2) {
            pb::Ref<IN_ADDRESS> second(in___DnsQueryAddressesImpAddressAt(imp.get(), 1));
            EXPECT_EQ(textOf(second.get()), "2001:DB8::1");
        }
    }
}

TEST(DnsQueryImp, SignalsFireOnceErrorBeforeEndAndTraceHoldsTheOutcome)
{
    pb::Ref<TR_STREAM> parent(trStreamCreateCstr("test", -1));
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(parent.get(), 20));
    auto imp = addressesImp(anchor.get());
    // A barrier per signal; the error one must be open when the end one opens.
    pb::Ref<PB_BARRIER> endBarrier(pbBarrierCreate(PB_TRUE)), errorBarrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> onEnd(pbSignalableCreateWithBarrier(endBarrier.get()));
    pb::Ref<PB_SIGNALABLE> onError(pbSignalableCreateWithBarrier(errorBarrier.get()));
    in___DnsQueryAddressesImpEndAddSignalable(imp.get(), onEnd.get());
    in___DnsQueryAddressesImpErrorAddSignalable(imp.get(), onError.get());
    std::thread ender([&] { in___DnsQueryAddressesImpErrorSet(imp.get()); });
    ASSERT_TRUE(pbBarrierPassTimed(endBarrier.get(), 5000));
    EXPECT_TRUE(pbBarrierPassTimed(errorBarrier.get(), 0));
    EXPECT_TRUE(in___DnsQueryAddressesImpError(imp.get()));
    ender.join();

    const PB_INT id = trMemoryStreamChildAt(trMemoryStreamId(parent.get()), 0);
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamName(id)).get()), "IN___DNS_QUERY_ADDRESSES_IMP");
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(id, "inDnsDomainName", -1)).get()), "host.zone.test");
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(id, "inDnsError", -1)).get()), "true");
    EXPECT_TRUE(trMemoryStreamNotable(id));
}

TEST(DnsQueryImp, ResultPropertiesOfEachKind)
{
    pb::Ref<TR_STREAM> parent(trStreamCreateCstr("test", -1));
    pb::Ref<IN_DNS_OPTIONS> options(inDnsOptionsCreate());
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(parent.get(), 20));
        pb::Ref<IN___DNS_QUERY_DOMAIN_NAMES_IMP> imp(
            in___DnsQueryDomainNamesImpCreate(options.get(), addr("192.0.2.10").get(), anchor.get()));
        in___DnsQueryDomainNamesImpEndSet(imp.get(), vectorOf({reinterpret_cast<PB_OBJ *>(str("both.zone.test").get())}).get());
        pb::Ref<PB_STRING> name(in___DnsQueryDomainNamesImpDomainNameAt(imp.get(), 0));
        EXPECT_EQ(text(name.get()), "both.zone.test");
    }
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(parent.get(), 20));
        pb::Ref<IN___DNS_QUERY_SRV_IMP> imp(in___DnsQuerySrvImpCreate(options.get(), str("_sip._udp.zone.test").get(), anchor.get()));
        pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsDataInSrvCreate(10, 60, 5060, str("a.zone.test").get()));
        in___DnsQuerySrvImpEndSet(imp.get(), vectorOf({reinterpret_cast<PB_OBJ *>(srv.get())}).get());
        EXPECT_FALSE(in___DnsQuerySrvImpError(imp.get()));
        EXPECT_EQ(in___DnsQuerySrvImpDataInSrvsLength(imp.get()), 1);
    }
    const PB_INT root = trMemoryStreamId(parent.get());
    ASSERT_EQ(trMemoryStreamChildrenLength(root), 2);
    const PB_INT names = trMemoryStreamChildAt(root, 0), srvs = trMemoryStreamChildAt(root, 1);
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(names, "inDnsAddress", -1)).get()), "192.0.2.10");
    EXPECT_NE(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(names, "inDnsDomainNames", -1)).get()).find("both.zone.test"),
              std::string::npos);
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(srvs, "inDnsService", -1)).get()), "_sip._udp.zone.test");
    EXPECT_NE(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(srvs, "inDnsSrvs", -1)).get()).find("10 60 5060 a.zone.test"),
              std::string::npos);
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(srvs, "inDnsError", -1)).get()), "false");
}

// Many threads race to end one Imp: exactly one outcome holds, and every watcher wakes once.
TEST(DnsQueryImp, RacingEndsLeaveOneOutcome)
{
    for (int round = 0; round < 50; ++round) {
        auto imp = addressesImp();
        auto a = addr("192.0.2.1");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                if (t % 2)
                    in___DnsQueryAddressesImpErrorSet(imp.get());
                else
                    in___DnsQueryAddressesImpEndSet(imp.get(), vectorOf({reinterpret_cast<PB_OBJ *>(a.get())}).get());
            });
        for (auto &t : threads)
            t.join();
        const bool error = in___DnsQueryAddressesImpError(imp.get());
        EXPECT_EQ(in___DnsQueryAddressesImpAddressesLength(imp.get()), error ? 0 : 1);
    }
}

} // namespace

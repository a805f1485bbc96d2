#include "in/dns/in_dns_data_in_srv.h"

#include <vector>

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_message_decode.hpp"
#include "in/in_module.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_dict.h"
#include "pb/pb_random.h"
#include "pb/pb_ref.hpp"

struct IN_DNS_DATA_IN_SRV {
    PB___OBJ_HEADER header;
    PB_INT priority;
    PB_INT weight;
    PB_INT port;
    PB_STRING *target;
};

namespace {

void dataInSrvFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN_DNS_DATA_IN_SRV *>(o)->target); }

inline PB_INT order(PB_INT a, PB_INT b) { return a < b ? -1 : (a > b ? 1 : 0); }

PB_INT dataInSrvCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    auto *a = reinterpret_cast<IN_DNS_DATA_IN_SRV *>(oa);
    auto *b = reinterpret_cast<IN_DNS_DATA_IN_SRV *>(ob);
    if (PB_INT c = order(b->priority, a->priority))
        return c;
    if (PB_INT c = order(a->weight, b->weight))
        return c;
    if (!a->target != !b->target)
        return a->target ? 1 : -1;
    if (a->target)
        if (PB_INT c = pbStringCompare(a->target, b->target))
            return c;
    return order(a->port, b->port);
}

PB_STRING *dataInSrvToString(PB_OBJ *o)
{
    auto *srv = reinterpret_cast<IN_DNS_DATA_IN_SRV *>(o);
    return pbStringCreateFormatCstr("%i %i %i %s", -1, srv->priority, srv->weight, srv->port, srv->target);
}

IN_DNS_DATA_IN_SRV *writable(IN_DNS_DATA_IN_SRV **srv)
{
    PB_ASSERT(srv && *srv);
    if (pbObjShared(*srv)) {
        IN_DNS_DATA_IN_SRV *copy = inDnsDataInSrvCreateFrom(*srv);
        inDnsDataInSrvRelease(*srv);
        *srv = copy;
    }
    return *srv;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_DNS_DATA_IN_SRV, &in___module, "IN_DNS_DATA_IN_SRV", dataInSrvFree, dataInSrvCompare,
               dataInSrvToString);
PB_TYPE_DEFINE(inDnsDataInSrv, IN_DNS_DATA_IN_SRV, in___sort_IN_DNS_DATA_IN_SRV)

namespace {

IN_DNS_DATA_IN_SRV *create(PB_INT priority, PB_INT weight, PB_INT port, PB_STRING *target)
{
    // Every field is set, so only the header needs clearing.
    auto *srv = static_cast<IN_DNS_DATA_IN_SRV *>(
        pb___ObjCreateHeaderOnly(sizeof(IN_DNS_DATA_IN_SRV), &in___sort_IN_DNS_DATA_IN_SRV));
    srv->priority = priority;
    srv->weight = weight;
    srv->port = port;
    pbObjRetain(target);
    srv->target = target;
    return srv;
}

// Prefix sums over a fixed list with point updates and "first index whose prefix sum reaches x",
// so each weighted draw of the order of use costs O(log n) instead of a walk over the list.
class Fenwick {
public:
    explicit Fenwick(const std::vector<PB_INT> &values) : tree_(values.size() + 1, 0)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            size_t j = i + 1;
            tree_[j] += values[i];
            size_t parent = j + (j & (~j + 1));
            if (parent < tree_.size())
                tree_[parent] += tree_[j];
        }
        step_ = 1;
        while (step_ * 2 < tree_.size())
            step_ *= 2;
    }

    void add(size_t index, PB_INT delta)
    {
        for (size_t j = index + 1; j < tree_.size(); j += j & (~j + 1))
            tree_[j] += delta;
    }

    // The smallest index whose prefix sum (that element included) is at least x; x >= 1 and at
    // most the total.
    size_t lowerBound(PB_INT x) const
    {
        size_t pos = 0;
        for (size_t step = step_; step > 0; step /= 2) {
            size_t next = pos + step;
            if (next < tree_.size() && tree_[next] < x) {
                pos = next;
                x -= tree_[next];
            }
        }
        return pos; // one-based pos + 1, as a zero-based index
    }

private:
    std::vector<PB_INT> tree_;
    size_t step_;
};

// One priority's records in the order of use, appended to *result.
void orderGroup(PB_VECTOR **result, const std::vector<IN_DNS_DATA_IN_SRV *> &group)
{
    std::vector<IN_DNS_DATA_IN_SRV *> weighted;
    std::vector<IN_DNS_DATA_IN_SRV *> unweighted;
    std::vector<PB_INT> weights;
    PB_INT sum = 0;
    for (IN_DNS_DATA_IN_SRV *srv : group) {
        if (srv->weight > 0) {
            weighted.push_back(srv);
            weights.push_back(srv->weight);
            PB_ASSERT(sum <= PB_INT_MAX - srv->weight);
            sum += srv->weight;
        } else {
            unweighted.push_back(srv);
        }
    }

    // Draw r of 0..sum and take the first remaining record whose running total reaches r. Taken
    // records count 0 in the sums, so the first remaining record is the first whose running total
    // reaches max(r, 1) (every remaining weight is at least 1).
    Fenwick sums(weights);
    for (size_t left = weighted.size(); left > 0; --left) {
        PB_INT r = pbRandomNonNegativeIntRange(0, sum);
        size_t index = sums.lowerBound(r > 0 ? r : 1);
        IN_DNS_DATA_IN_SRV *srv = weighted[index];
        sums.add(index, -srv->weight);
        sum -= srv->weight;
        pbVectorAppendObj(result, inDnsDataInSrvObj(srv));
    }

    // Weight 0 last, in random order: draw the position among those remaining, with a count per
    // record in the sums so that removal keeps the others in order.
    Fenwick present(std::vector<PB_INT>(unweighted.size(), 1));
    for (size_t left = unweighted.size(); left > 0; --left) {
        PB_INT k = pbRandomNonNegativeIntRange(0, static_cast<PB_INT>(left) - 1);
        size_t index = present.lowerBound(k + 1);
        present.add(index, -1);
        pbVectorAppendObj(result, inDnsDataInSrvObj(unweighted[index]));
    }
}

} // namespace

IN_DNS_DATA_IN_SRV *inDnsDataInSrvCreate(PB_INT priority, PB_INT weight, PB_INT port, PB_STRING *optionalTarget)
{
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(priority));
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(weight));
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(port));
    PB_ASSERT(!optionalTarget || inDnsIdnaDomainNameOk(optionalTarget));
    return create(priority, weight, port, optionalTarget);
}

IN_DNS_DATA_IN_SRV *in___DnsDataInSrvCreateDecoded(PB_INT priority, PB_INT weight, PB_INT port, PB_STRING *target)
{
    IN_DNS_DATA_IN_SRV *srv = create(priority, weight, port, nullptr);
    srv->target = target; // taken over
    return srv;
}

IN_DNS_DATA_IN_SRV *inDnsDataInSrvCreateFrom(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    return create(srv->priority, srv->weight, srv->port, srv->target);
}

PB_INT inDnsDataInSrvPriority(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    return srv->priority;
}

void inDnsDataInSrvSetPriority(IN_DNS_DATA_IN_SRV **srv, PB_INT priority)
{
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(priority));
    writable(srv)->priority = priority;
}

PB_INT inDnsDataInSrvWeight(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    return srv->weight;
}

void inDnsDataInSrvSetWeight(IN_DNS_DATA_IN_SRV **srv, PB_INT weight)
{
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(weight));
    writable(srv)->weight = weight;
}

PB_INT inDnsDataInSrvPort(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    return srv->port;
}

void inDnsDataInSrvSetPort(IN_DNS_DATA_IN_SRV **srv, PB_INT port)
{
    PB_ASSERT(IN_DNS_DATA_IN_SRV_VALUE_OK(port));
    writable(srv)->port = port;
}

PB_STRING *inDnsDataInSrvTarget(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    pbObjRetain(srv->target);
    return srv->target;
}

PB_BOOL inDnsDataInSrvHasTarget(IN_DNS_DATA_IN_SRV *srv)
{
    PB_ASSERT(srv);
    return srv->target != nullptr;
}

void inDnsDataInSrvSetTarget(IN_DNS_DATA_IN_SRV **srv, PB_STRING *target)
{
    PB_ASSERT(target && inDnsIdnaDomainNameOk(target));
    pbObjSet(&writable(srv)->target, target);
}

void inDnsDataInSrvDelTarget(IN_DNS_DATA_IN_SRV **srv) { pbObjClear(&writable(srv)->target); }

PB_VECTOR *inDnsDataInSrvVectorOrder(PB_VECTOR *vector)
{
    PB_ASSERT(vector);
    PB_INT n = pbVectorLength(vector);

    // Groups by priority: the dictionary's ascending key order is the order of the priorities; its
    // values index the groups, which keep the input order.
    pb::Ref<PB_DICT> byPriority(pbDictCreate());
    std::vector<std::vector<IN_DNS_DATA_IN_SRV *>> groups;
    for (PB_INT i = 0; i < n; ++i) {
        PB_OBJ *element = pbVectorPeekAt(vector, i);
        PB_ASSERT(element && pbObjSort(element) == &in___sort_IN_DNS_DATA_IN_SRV);
        auto *srv = reinterpret_cast<IN_DNS_DATA_IN_SRV *>(element);
        pb::Ref<PB_BOXED_INT> slot(pbBoxedIntFrom(pbDictIntKey(byPriority.get(), srv->priority)));
        if (!slot) {
            slot.reset(pbBoxedIntCreate(static_cast<PB_INT>(groups.size())));
            pbDictSetIntKey(&byPriority, srv->priority, pbBoxedIntObj(slot.get()));
            groups.emplace_back();
        }
        groups[static_cast<size_t>(pbBoxedIntValue(slot.get()))].push_back(srv);
    }

    pb::Ref<PB_VECTOR> result(pbVectorCreate());
    PB_INT groupCount = pbDictLength(byPriority.get());
    for (PB_INT g = 0; g < groupCount; ++g) {
        pb::Ref<PB_BOXED_INT> slot(pbBoxedIntFrom(pbDictValueAt(byPriority.get(), g)));
        orderGroup(&result, groups[static_cast<size_t>(pbBoxedIntValue(slot.get()))]);
    }
    return result.detach();
}

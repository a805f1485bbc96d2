// Stores against a model (a vector in first-set order): random sets, replacements, deletes, appends,
// index reads and lookups, through growth past the hash index and back, with deletes that leave
// holes in the middle and at the end; shared copies taken on the way must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

using Store = pb::Ref<PB_STORE>;
using Str = pb::Ref<PB_STRING>;

std::string text(PB_STRING *s)
{
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

// The model: keys in first-set order with their text (a sub-store is modelled as "{store}" plus the
// one text it holds under "v").
using Model = std::vector<std::pair<std::string, std::string>>;

Model::iterator findIn(Model &m, const std::string &k)
{
    return std::find_if(m.begin(), m.end(), [&](const auto &e) { return e.first == k; });
}

std::string valueText(PB_STORE *s, PB_INT i)
{
    if (Str v{pbStoreValueAt(s, i)})
        return text(v.get());
    Store sub(pbStoreStoreAt(s, i));
    if (!sub)
        return "(neither)";
    Str inner(pbStoreValueCstr(sub.get(), "v", -1));
    return "{store}" + (inner ? text(inner.get()) : std::string("?"));
}

void expectSame(PB_STORE *s, const Model &m, const char *where)
{
    ASSERT_EQ(pbStoreLength(s), static_cast<PB_INT>(m.size())) << where;
    for (size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(text(Str(pbStoreKeyAt(s, static_cast<PB_INT>(i))).get()), m[i].first) << where << " at " << i;
        ASSERT_EQ(valueText(s, static_cast<PB_INT>(i)), m[i].second) << where << " at " << i;
    }
}

// A store built afresh from the model, for comparing.
Store build(const Model &m)
{
    Store s(pbStoreCreate());
    for (const auto &[k, v] : m) {
        if (v.rfind("{store}", 0) == 0) {
            Store sub(pbStoreCreate());
            pbStoreSetValueCstrCstr(&sub, "v", -1, v.c_str() + 7, -1);
            pbStoreSetStoreCstr(&s, k.c_str(), -1, sub.get());
        } else {
            pbStoreSetValueCstrCstr(&s, k.c_str(), -1, v.c_str(), -1);
        }
    }
    return s;
}

TEST(PbStoreModel, RandomOperationsKeepFirstSetOrderAndLookupsRight)
{
    std::mt19937_64 rng(424242);
    Store s(pbStoreCreate());
    Model m;
    std::vector<std::pair<Store, Model>> snapshots;
    // Small key spaces keep the store around the index threshold; the large one grows it to
    // thousands of entries.
    const int phases[][3] = {{3000, 20, 60}, {8000, 3000, 70}, {6000, 3000, 40}, {9000, 3000, 5}};
    int serial = 0;
    for (const auto &phase : phases) {
        for (int op = 0; op < phase[0]; ++op) {
            std::string k = "k" + std::to_string(rng() % static_cast<unsigned>(phase[1]));
            unsigned roll = static_cast<unsigned>(rng() % 100);
            if (roll < static_cast<unsigned>(phase[2])) {
                std::string v = std::to_string(++serial);
                auto it = findIn(m, k);
                if (rng() % 5 == 0) {
                    Store sub(pbStoreCreate());
                    pbStoreSetValueCstrCstr(&sub, "v", -1, v.c_str(), -1);
                    pbStoreSetStoreCstr(&s, k.c_str(), -1, sub.get());
                    v = "{store}" + v;
                } else if (rng() % 2) {
                    pbStoreSetValueCstrCstr(&s, k.c_str(), -1, v.c_str(), -1);
                } else {
                    Str key(pbStringCreateFromCstr(k.c_str(), -1)), value(pbStringCreateFromCstr(v.c_str(), -1));
                    pbStoreSetValue(&s, key.get(), value.get());
                }
                if (it == m.end())
                    m.emplace_back(k, v);
                else
                    it->second = v;
            } else if (roll < 90) {
                if (rng() % 2)
                    pbStoreDelCstr(&s, k.c_str(), -1);
                else
                    pbStoreDel(&s, Str(pbStringCreateFromCstr(k.c_str(), -1)).get());
                auto it = findIn(m, k);
                if (it != m.end())
                    m.erase(it);
            } else if (roll < 93 && !m.empty()) {
                // The last entry goes: no hole is left behind it.
                pbStoreDelCstr(&s, m.back().first.c_str(), -1);
                m.pop_back();
            } else if (roll < 95) {
                // An append takes the entry count as its key, or the first free index above it.
                std::string v = std::to_string(++serial);
                pbStoreAppendValue(&s, Str(pbStringCreateFromCstr(v.c_str(), -1)).get());
                for (size_t n = m.size();; ++n)
                    if (findIn(m, std::to_string(n)) == m.end()) {
                        m.emplace_back(std::to_string(n), v);
                        break;
                    }
            } else if (roll < 99 && !m.empty()) {
                size_t i = rng() % m.size();
                ASSERT_EQ(text(Str(pbStoreKeyAt(s.get(), static_cast<PB_INT>(i))).get()), m[i].first) << "op " << op;
                ASSERT_EQ(valueText(s.get(), static_cast<PB_INT>(i)), m[i].second);
            } else if (snapshots.size() < 8) {
                snapshots.emplace_back(s, m);
            }
            std::string probe = "k" + std::to_string(rng() % static_cast<unsigned>(phase[1]));
            auto it = findIn(m, probe);
            ASSERT_EQ(pbStoreHasCstr(s.get(), probe.c_str(), -1), it != m.end()) << "op " << op << " " << probe;
            if (it != m.end() && it->second.rfind("{store}", 0) != 0) {
                ASSERT_EQ(text(Str(pbStoreValueCstr(s.get(), probe.c_str(), -1)).get()), it->second);
            }
            ASSERT_EQ(pbStoreLength(s.get()), static_cast<PB_INT>(m.size()));
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(s.get(), m, "phase end"));
        // Holes or not, the store equals one built afresh, entry for entry and as JSON.
        Store fresh = build(m);
        EXPECT_EQ(pbStoreCompare(s.get(), fresh.get()), 0);
        EXPECT_EQ(text(Str(pbStoreEncodeJson(s.get(), PB_FALSE)).get()), text(Str(pbStoreEncodeJson(fresh.get(), PB_FALSE)).get()));
        Store copy(pbStoreCreateFrom(s.get()));
        EXPECT_EQ(pbStoreCompare(copy.get(), s.get()), 0);
    }
    ASSERT_GE(snapshots.size(), 4u);
    for (const auto &[copy, model] : snapshots)
        ASSERT_NO_FATAL_FAILURE(expectSame(copy.get(), model, "snapshot"));
}

TEST(PbStoreModel, EmptyingALargeStoreKeyByKeyKeepsTheRestInOrder)
{
    // Deletes in random order, from the front and from the back, with every key's presence checked
    // along the way: holes, the compactions they cause and the index must agree throughout.
    std::mt19937_64 rng(17);
    for (int mode = 0; mode < 3; ++mode) {
        Store s(pbStoreCreate());
        Model m;
        for (int i = 0; i < 3000; ++i) {
            std::string k = "192.0.2." + std::to_string(i);
            pbStoreSetValueCstrCstr(&s, k.c_str(), -1, "x", -1);
            m.emplace_back(k, "x");
        }
        std::vector<std::string> order;
        for (const auto &e : m)
            order.push_back(e.first);
        if (mode == 0)
            std::shuffle(order.begin(), order.end(), rng);
        else if (mode == 2)
            std::reverse(order.begin(), order.end());
        for (size_t n = 0; n < order.size(); ++n) {
            pbStoreDelCstr(&s, order[n].c_str(), -1);
            m.erase(findIn(m, order[n]));
            if (n % 500 == 0 || m.size() < 20) {
                ASSERT_NO_FATAL_FAILURE(expectSame(s.get(), m, "emptying"));
                for (size_t j = 0; j < order.size(); j += 7)
                    ASSERT_EQ(pbStoreHasCstr(s.get(), order[j].c_str(), -1), j > n) << mode << " " << order[j];
            }
        }
        EXPECT_EQ(pbStoreLength(s.get()), 0);
        // Refilled after that, it starts from index 0 again.
        pbStoreAppendValue(&s, Str(pbStringCreateFromCstr("a", -1)).get());
        EXPECT_EQ(text(Str(pbStoreKeyAt(s.get(), 0)).get()), "0");
    }
}

TEST(PbStoreModel, CStringReadsFindTheSameEntriesAsStringKeys)
{
    // ASCII, multi-byte and invalid UTF-8 keys (the latter read as U+FFFD), counted and terminated,
    // in a store small enough to be searched and in one that is indexed.
    const char *const keys[] = {"port", "p", "por", "\xC3\xA9t\xC3\xA9", "\xFF" "x", "\xEF\xBF\xBD" "x", "flag", ""};
    for (int fill : {0, 200}) {
        Store s(pbStoreCreate());
        for (int i = 0; i < fill; ++i)
            pbStoreSetValueCstrCstr(&s, ("filler" + std::to_string(i)).c_str(), -1, "f", -1);
        pbStoreSetValueCstrCstr(&s, "port", -1, "5060", -1);
        pbStoreSetValueCstrCstr(&s, "\xC3\xA9t\xC3\xA9", -1, "summer", -1);
        pbStoreSetValueCstrCstr(&s, "\xFF" "x", -1, "replaced", -1);
        pbStoreSetValueCstrCstr(&s, "flag", -1, "true", -1);
        Store sub(pbStoreCreate());
        pbStoreSetStoreCstr(&s, "", -1, sub.get());
        for (const char *k : keys) {
            Str key(pbStringCreateFromCstr(k, -1));
            Str byString(pbStoreValue(s.get(), key.get())), byCstr(pbStoreValueCstr(s.get(), k, -1));
            EXPECT_EQ(byString ? text(byString.get()) : "-", byCstr ? text(byCstr.get()) : "-") << fill << " " << k;
            EXPECT_EQ(pbStoreHas(s.get(), key.get()), pbStoreHasCstr(s.get(), k, -1)) << k;
            EXPECT_EQ(Store(pbStoreStore(s.get(), key.get())).get() != nullptr,
                      Store(pbStoreStoreCstr(s.get(), k, -1)).get() != nullptr) << k;
        }
        // U+FFFD and the invalid byte it stands for name one entry.
        EXPECT_EQ(text(Str(pbStoreValueCstr(s.get(), "\xEF\xBF\xBD" "x", -1)).get()), "replaced");
        // A counted key is only its first bytes.
        EXPECT_TRUE(pbStoreHasCstr(s.get(), "portable", 4));
        EXPECT_FALSE(pbStoreHasCstr(s.get(), "por", -1));
        EXPECT_TRUE(pbStoreHasCstr(s.get(), "", 0));
        PB_INT port = 0;
        PB_BOOL flag = PB_FALSE;
        EXPECT_TRUE(pbStoreValueIntCstr(s.get(), &port, "port", -1));
        EXPECT_EQ(port, 5060);
        EXPECT_TRUE(pbStoreValueBoolCstr(s.get(), &flag, "flag", -1));
        EXPECT_TRUE(flag);
        EXPECT_FALSE(pbStoreValueIntCstr(s.get(), &port, "", -1));  // a sub-store is no integer
        EXPECT_FALSE(pbStoreValueBoolCstr(s.get(), &flag, "port", -1));
    }
}

} // namespace

// Dictionaries against a std::map model: random mixes of every way to set, replace, delete, look up
// and read by index, with integer, string and C-string keys in one dictionary, large enough for a tree
// of several levels, grown and then emptied again; shared copies taken on the way must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pb/pb_boxed_int.h"
#include "pb/pb_dict.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"

namespace {

using Obj = pb::Ref<PB_OBJ>;

struct ObjLess {
    bool operator()(const Obj &a, const Obj &b) const { return pbObjCompare(a.get(), b.get()) < 0; }
};
using Model = std::map<Obj, Obj, ObjLess>;

// A key in every form the dictionary takes: as an object, and as the integer or C string it came from.
struct Key {
    enum Kind { Int, Text } kind;
    PB_INT number = 0;
    std::string text; // UTF-8, possibly invalid
    Obj obj;
};

Key intKey(PB_INT v) { return Key{Key::Int, v, {}, Obj(pbBoxedIntObj(pbBoxedIntCreate(v)))}; }
Key textKey(std::string t)
{
    Obj o(pbStringObj(pbStringCreateFromCstr(t.data(), static_cast<PB_INT>(t.size()))));
    return Key{Key::Text, 0, std::move(t), std::move(o)};
}

// Keys that mix sorts and the C string forms: ASCII, multi-byte UTF-8, invalid bytes (which read as
// U+FFFD), and texts longer than any on-stack decoding buffer.
std::vector<Key> keyPool(std::mt19937_64 &rng, size_t n)
{
    static const char *const pieces[] = {"a", "b", "z", "0", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xFF", "\xC3"};
    std::vector<Key> keys;
    for (size_t i = 0; i < n; ++i) {
        switch (rng() % 4) {
        case 0:
            keys.push_back(intKey(static_cast<PB_INT>(rng() % 2000) - 1000));
            break;
        case 1:
            keys.push_back(intKey(static_cast<PB_INT>(rng())));
            break;
        default: {
            std::string t;
            size_t len = rng() % 50 == 0 ? 140 + rng() % 60 : 1 + rng() % 6;
            while (t.size() < len)
                t += pieces[rng() % 9];
            keys.push_back(textKey(t));
        }
        }
    }
    return keys;
}

// The value the dictionary holds for k, by one of the lookups that suits the key.
Obj lookup(PB_DICT *d, const Key &k, unsigned how)
{
    if (how % 2 == 0)
        return Obj(pbDictObjKey(d, k.obj.get()));
    if (k.kind == Key::Int)
        return Obj(pbDictIntKey(d, k.number));
    if (how % 4 == 1)
        return Obj(pbDictCstrKey(d, k.text.data(), static_cast<PB_INT>(k.text.size())));
    return Obj(pbDictStringKey(d, pbStringFrom(k.obj.get())));
}

void set(PB_DICT **d, const Key &k, PB_OBJ *v, unsigned how)
{
    if (how % 2 == 0)
        pbDictSetObjKey(d, k.obj.get(), v);
    else if (k.kind == Key::Int)
        pbDictSetIntKey(d, k.number, v);
    else if (how % 4 == 1 && k.text.find('\0') == std::string::npos)
        pbDictSetCstrKey(d, k.text.c_str(), -1, v);
    else
        pbDictSetStringKey(d, pbStringFrom(k.obj.get()), v);
}

void del(PB_DICT **d, const Key &k, unsigned how)
{
    if (how % 2 == 0)
        pbDictDelObjKey(d, k.obj.get());
    else if (k.kind == Key::Int)
        pbDictDelIntKey(d, k.number);
    else if (how % 4 == 1)
        pbDictDelCstrKey(d, k.text.data(), static_cast<PB_INT>(k.text.size()));
    else
        pbDictDelStringKey(d, pbStringFrom(k.obj.get()));
}

// Every entry by index, in order, equal to the model's.
void expectSame(PB_DICT *d, const Model &m, const char *where)
{
    ASSERT_EQ(pbDictLength(d), static_cast<PB_INT>(m.size())) << where;
    PB_INT i = 0;
    for (const auto &[k, v] : m) {
        Obj key(pbDictKeyAt(d, i)), value(pbDictValueAt(d, i));
        ASSERT_EQ(pbObjCompare(key.get(), k.get()), 0) << where << " at " << i;
        ASSERT_EQ(value.get(), v.get()) << where << " at " << i;
        ++i;
    }
}

TEST(PbDictModel, RandomOperationsMatchAnOrderedMapAcrossGrowthAndShrinking)
{
    std::mt19937_64 rng(20240611);
    const std::vector<Key> keys = keyPool(rng, 6000);
    pb::Ref<PB_DICT> d(pbDictCreate());
    Model m;
    std::vector<std::pair<pb::Ref<PB_DICT>, Model>> snapshots;
    int serial = 0;

    // Three phases: growing to a few thousand entries, churning, and emptying.
    const int phases[][2] = {{9000, 85}, {6000, 50}, {12000, 10}}; // operations, percent of sets
    for (const auto &phase : phases) {
        for (int op = 0; op < phase[0]; ++op) {
            const Key &k = keys[rng() % keys.size()];
            unsigned how = static_cast<unsigned>(rng());
            unsigned roll = static_cast<unsigned>(rng() % 100);
            if (roll < static_cast<unsigned>(phase[1])) {
                Obj v(pbBoxedIntObj(pbBoxedIntCreate(++serial)));
                set(&d, k, v.get(), how);
                m[k.obj] = v;
            } else if (roll < static_cast<unsigned>(phase[1]) + 30 || m.empty()) {
                del(&d, k, how);
                m.erase(k.obj);
            } else if (roll < 97) {
                // Index access and the index of a key, against the model's n-th entry.
                PB_INT i = static_cast<PB_INT>(rng() % m.size());
                auto it = std::next(m.begin(), i);
                Obj key(pbDictKeyAt(d.get(), i)), value(pbDictValueAt(d.get(), i));
                ASSERT_EQ(pbObjCompare(key.get(), it->first.get()), 0) << "op " << op;
                ASSERT_EQ(value.get(), it->second.get());
                ASSERT_EQ(pbDictIndexOfObjKey(d.get(), it->first.get()), i);
                if (rng() % 2) {
                    pbDictDelAt(&d, i);
                    m.erase(it);
                }
            } else if (snapshots.size() < 6) {
                snapshots.emplace_back(d, m);
            }
            // Lookups of a present or absent key, every way the key allows.
            const Key &probe = keys[rng() % keys.size()];
            auto found = m.find(probe.obj);
            Obj got = lookup(d.get(), probe, static_cast<unsigned>(rng()));
            ASSERT_EQ(got.get(), found == m.end() ? nullptr : found->second.get()) << "op " << op;
            ASSERT_EQ(pbDictHasObjKey(d.get(), probe.obj.get()), found != m.end());
            ASSERT_EQ(pbDictLength(d.get()), static_cast<PB_INT>(m.size()));
            if (op % 1500 == 0)
                expectSame(d.get(), m, "periodic");
        }
        expectSame(d.get(), m, "phase end");
    }
    // Emptied for good, then refilled: the structure starts over cleanly.
    while (!m.empty()) {
        pbDictDelObjKey(&d, m.begin()->first.get());
        m.erase(m.begin());
    }
    expectSame(d.get(), m, "emptied");
    for (size_t i = 0; i < 300; ++i) {
        Obj v(pbBoxedIntObj(pbBoxedIntCreate(++serial)));
        set(&d, keys[i], v.get(), static_cast<unsigned>(i));
        m[keys[i].obj] = v;
    }
    expectSame(d.get(), m, "refilled");
    // Every shared copy still holds exactly what it held when taken.
    ASSERT_FALSE(snapshots.empty());
    for (const auto &[copy, model] : snapshots)
        expectSame(copy.get(), model, "snapshot");
}

TEST(PbDictModel, SharedCopiesStayApartWhileEitherSideChanges)
{
    std::mt19937_64 rng(7);
    pb::Ref<PB_DICT> a(pbDictCreate());
    Model ma;
    for (PB_INT i = 0; i < 5000; ++i) {
        Obj v(pbBoxedIntObj(pbBoxedIntCreate(i)));
        pbDictSetIntKey(&a, i * 3, v.get());
        ma[Obj(pbBoxedIntObj(pbBoxedIntCreate(i * 3)))] = v;
    }
    pb::Ref<PB_DICT> b = a;
    Model mb = ma;
    // Interleaved changes on both holders: the first change of each copies, later ones stay private.
    for (int op = 0; op < 4000; ++op) {
        bool onA = rng() % 2;
        pb::Ref<PB_DICT> &d = onA ? a : b;
        Model &m = onA ? ma : mb;
        PB_INT key = static_cast<PB_INT>(rng() % 16000);
        Obj k(pbBoxedIntObj(pbBoxedIntCreate(key)));
        if (rng() % 2) {
            Obj v(pbBoxedIntObj(pbBoxedIntCreate(op)));
            pbDictSetIntKey(&d, key, v.get());
            m[k] = v;
        } else {
            pbDictDelIntKey(&d, key);
            m.erase(k);
        }
    }
    EXPECT_NE(a.get(), b.get());
    expectSame(a.get(), ma, "a");
    expectSame(b.get(), mb, "b");
    // A copy by pbDictCreateFrom compares equal and is independent too.
    pb::Ref<PB_DICT> c(pbDictCreateFrom(a.get()));
    EXPECT_EQ(pbDictCompare(a.get(), c.get()), 0);
    pbDictDelAt(&c, 0);
    EXPECT_NE(pbDictCompare(a.get(), c.get()), 0);
    expectSame(a.get(), ma, "a after c changed");
}

TEST(PbDictModel, DeletingRunsOfNeighboursEmptiesWholeSubtrees)
{
    // Ascending, descending and shuffled fills, then runs of adjacent entries deleted by index and by
    // key: the runs leave some subtrees nearly empty next to full ones, which refills and merges inner
    // nodes as well as leaves.
    std::mt19937_64 rng(5);
    for (int fill = 0; fill < 3; ++fill) {
        pb::Ref<PB_DICT> d(pbDictCreate());
        Model m;
        const PB_INT n = 30000;
        std::vector<PB_INT> order(static_cast<size_t>(n));
        for (PB_INT i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = fill == 1 ? n - 1 - i : i;
        if (fill == 2)
            std::shuffle(order.begin(), order.end(), rng);
        for (PB_INT key : order) {
            Obj v(pbBoxedIntObj(pbBoxedIntCreate(key)));
            pbDictSetIntKey(&d, key, v.get());
            m[Obj(pbBoxedIntObj(pbBoxedIntCreate(key)))] = v;
        }
        expectSame(d.get(), m, "filled");
        for (int run = 0; !m.empty(); ++run) {
            PB_INT len = static_cast<PB_INT>(1 + rng() % (run % 3 == 0 ? 4000 : 300));
            // Every fourth run takes the tail, whose subtrees only have neighbours on their left.
            PB_INT size = static_cast<PB_INT>(m.size());
            PB_INT at = run % 4 == 3 ? std::max<PB_INT>(0, size - len) : static_cast<PB_INT>(rng() % m.size());
            auto it = std::next(m.begin(), at);
            for (PB_INT j = 0; j < len && it != m.end(); ++j) {
                if (run % 2)
                    pbDictDelAt(&d, at);
                else
                    pbDictDelIntKey(&d, pbBoxedIntValue(pbBoxedIntFrom(it->first.get())));
                it = m.erase(it);
            }
            ASSERT_NO_FATAL_FAILURE(expectSame(d.get(), m, "after a run"));
        }
    }
}

TEST(PbDictModel, KeysAndValuesAreReleasedExactlyOnceWhateverTheTreeDid)
{
    // Keys we hold ourselves, inserted in an order that splits leaves and inner nodes, then deleted
    // in another that merges and refills them: every count must come back to our one reference.
    std::mt19937_64 rng(99);
    std::vector<Obj> keys;
    for (int i = 0; i < 4000; ++i)
        keys.emplace_back(pbStringObj(pbStringCreateFormatCstr("k%i", -1, static_cast<PB_INT>(rng() % 1000000))));
    Obj v(pbBoxedIntObj(pbBoxedIntCreate(0)));
    {
        pb::Ref<PB_DICT> d(pbDictCreate());
        for (const Obj &k : keys)
            pbDictSetObjKey(&d, k.get(), v.get());
        pb::Ref<PB_DICT> copy(pbDictCreateFrom(d.get()));
        std::shuffle(keys.begin(), keys.end(), rng);
        for (size_t i = 0; i < keys.size(); i += 2)
            pbDictDelObjKey(&d, keys[i].get());
        pbDictClear(&copy);
        for (size_t i = 0; i < keys.size(); i += 2)
            EXPECT_EQ(pbObjRefCount(keys[i].get()), 1);
        for (size_t i = 1; i < keys.size(); i += 4)
            pbDictDelObjKey(&d, keys[i].get());
    }
    for (const Obj &k : keys)
        ASSERT_EQ(pbObjRefCount(k.get()), 1);
    EXPECT_EQ(pbObjRefCount(v.get()), 1);
}

} // namespace

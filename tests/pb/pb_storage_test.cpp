// How objects, strings and vectors keep their memory: reused blocks come back cleared, text and
// elements survive the moves between inline and heap storage, and references are held exactly once.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

int freed = 0;
void countFree(PB_OBJ *) { ++freed; }
const PB_SORT kCounted = {PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "STORAGE_COUNTED", countFree, nullptr,
                          nullptr, {}};
const PB_SORT kPlain = {PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "STORAGE_PLAIN", nullptr, nullptr, nullptr,
                        {}};

PB_OBJ *counted() { return static_cast<PB_OBJ *>(pb___ObjCreate(sizeof(PB___OBJ_HEADER) + 8, &kCounted)); }

TEST(PbStorage, ReusedBlocksOfEverySizeComeBackCleared)
{
    const size_t header = sizeof(PB___OBJ_HEADER);
    for (size_t size = header; size <= 300; size += 4) {
        // Dirty blocks of this size (and so of its class) go back to the cache first.
        std::vector<void *> dirty;
        for (int i = 0; i < 3; ++i) {
            auto *p = static_cast<unsigned char *>(pb___ObjCreate(size, &kPlain));
            std::memset(p + header, 0xA5, size - header);
            PB___OBJ_HEADER *h = reinterpret_cast<PB___OBJ_HEADER *>(p);
            h->reserved[0] = h->reserved[4] = 0x5A5A;
            dirty.push_back(p);
        }
        for (void *p : dirty)
            pbObjRelease(p);
        for (int i = 0; i < 3; ++i) {
            auto *p = static_cast<unsigned char *>(pb___ObjCreate(size, &kPlain));
            const PB___OBJ_HEADER *h = reinterpret_cast<const PB___OBJ_HEADER *>(p);
            EXPECT_EQ(h->kind, PB___OBJ_KIND_DYNAMIC) << size;
            EXPECT_EQ(h->sort, &kPlain) << size;
            EXPECT_EQ(h->staticMarker, 0u) << size;
            EXPECT_EQ(pbObjRefCount(p), 1) << size;
            for (int w = 0; w < 5; ++w)
                EXPECT_EQ(h->reserved[w], 0u) << size << " word " << w;
            size_t nonzero = 0;
            for (size_t b = header; b < size; ++b)
                nonzero += p[b] != 0;
            EXPECT_EQ(nonzero, 0u) << size;
            dirty[static_cast<size_t>(i)] = p;
        }
        for (void *p : dirty)
            pbObjRelease(p);
    }
}

// Lengths around the sizes where a string's room changes: the few code points of the smallest
// block, the 20 of a string made to be added to, the largest block, and the largest inline room.
TEST(PbStorage, StringsOfEveryLengthKeepTheirTextThroughGrowth)
{
    std::vector<PB_INT> lengths;
    for (PB_INT n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (PB_INT n : {255, 256, 1022, 1023, 1024, 1025, 1030, 5000})
        lengths.push_back(n);
    for (PB_INT n : lengths) {
        std::vector<PB_CHAR> text(static_cast<size_t>(n) + 3);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<PB_CHAR>(i % 3 == 0 ? 0x1F600 + i : 'a' + i % 26);
        pb::Ref<PB_STRING> s(pbStringCreateFromChars(text.data(), n));
        ASSERT_EQ(pbStringLength(s.get()), n);
        EXPECT_TRUE(std::equal(text.begin(), text.begin() + n, pbStringBacking(s.get()))) << n;
        // Appending past the room of a block of exactly this size moves the text.
        pbStringAppendChar(&s, text[static_cast<size_t>(n)]);
        pbStringAppendChars(&s, text.data() + n + 1, 2);
        ASSERT_EQ(pbStringLength(s.get()), n + 3);
        EXPECT_TRUE(std::equal(text.begin(), text.end(), pbStringBacking(s.get()))) << n;

        std::string ascii(static_cast<size_t>(n), 'x');
        for (size_t i = 0; i < ascii.size(); ++i)
            ascii[i] = static_cast<char>('0' + i % 10);
        pb::Ref<PB_STRING> c(pbStringCreateFromCstr(ascii.c_str(), -1));
        EXPECT_TRUE(pbStringEqualsCstr(c.get(), ascii.c_str(), -1)) << n;
        pbStringAppendCstr(&c, "\xC3\xBC", -1);
        EXPECT_EQ(pbStringLength(c.get()), n + 1);
        EXPECT_EQ(pbStringCharAt(c.get(), n), 0xFCu);
    }
}

TEST(PbStorage, AppendTakeoverHoldsTheCallersReferenceOnly)
{
    freed = 0;
    {
        pb::Ref<PB_VECTOR> v(pbVectorCreate());
        PB_OBJ *o = counted();
        pbVectorAppendObjTakeover(&v, o);
        pbVectorAppendObjTakeover(&v, nullptr);
        EXPECT_EQ(pbObjRefCount(o), 1);
        EXPECT_EQ(pbVectorPeekAt(v.get(), 0), o);
        EXPECT_EQ(pbVectorPeekAt(v.get(), 1), nullptr);

        // A shared vector is copied first; the original keeps its elements.
        pb::Ref<PB_VECTOR> shared = v;
        pbVectorAppendObjTakeover(&shared, counted());
        EXPECT_NE(shared.get(), v.get());
        EXPECT_EQ(pbVectorLength(v.get()), 2);
        EXPECT_EQ(pbVectorLength(shared.get()), 3);
        EXPECT_EQ(pbObjRefCount(o), 2);
    }
    EXPECT_EQ(freed, 2);
}

TEST(PbStorage, VectorsGrowFromTheirCapacityKeepingOrderAndCounts)
{
    for (PB_INT capacity : {0, 1, 2, 5, 18, 19, 20, 64, 300}) {
        freed = 0;
        std::vector<PB_OBJ *> objs;
        for (int i = 0; i < 700; ++i)
            objs.push_back(counted());
        {
            pb::Ref<PB_VECTOR> v(pbVectorCreateWithCapacity(capacity));
            pbVectorReserve(&v, capacity / 2); // less than the room: nothing changes
            for (size_t i = 0; i < objs.size(); ++i) {
                if (i == 400)
                    pbVectorReserve(&v, 650);
                pbVectorAppendObj(&v, objs[i]);
            }
            ASSERT_EQ(pbVectorLength(v.get()), 700);
            for (PB_INT i = 0; i < 700; ++i)
                ASSERT_EQ(pbVectorPeekAt(v.get(), i), objs[static_cast<size_t>(i)]) << capacity;
            EXPECT_EQ(pbObjRefCount(objs[0]), 2);
            // More than a handful deleted at once, then the rest by clearing.
            pbVectorDelRange(&v, 10, 600);
            EXPECT_EQ(pbVectorLength(v.get()), 100);
            EXPECT_EQ(pbVectorPeekAt(v.get(), 10), objs[610]);
            EXPECT_EQ(pbObjRefCount(objs[10]), 1);
            pbVectorAppend(&v, v.get());
            EXPECT_EQ(pbVectorLength(v.get()), 200);
            EXPECT_EQ(pbVectorPeekAt(v.get(), 199), objs[699]);
            EXPECT_EQ(pbObjRefCount(objs[699]), 3);
        }
        EXPECT_EQ(freed, 0);
        for (PB_OBJ *o : objs) {
            EXPECT_EQ(pbObjRefCount(o), 1);
            pbObjRelease(o);
        }
        EXPECT_EQ(freed, 700);
    }
}

TEST(PbStorage, ReserveOnASharedVectorCopiesIt)
{
    pb::Ref<PB_VECTOR> v(pbVectorCreate());
    PB_OBJ *o = counted();
    pbVectorAppendObjTakeover(&v, o);
    pb::Ref<PB_VECTOR> shared = v;
    pbVectorReserve(&shared, 100);
    EXPECT_NE(shared.get(), v.get());
    EXPECT_EQ(pbVectorPeekAt(shared.get(), 0), o);
    EXPECT_EQ(pbObjRefCount(o), 2);
    EXPECT_EQ(pbObjRefCount(v.get()), 1);
}

} // namespace

// Property values and keys as the in-memory trace keeps them: short ASCII texts in the record's own
// entries, other strings as objects, keys and stream names shared or copied. All read back as set.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "tr/tr_memory.h"
#include "tr/tr_stream.h"
#include "tr_test_support.hpp"

namespace {

using trtest::str;

pb::Ref<PB_STRING> fromChars(const std::vector<PB_CHAR> &chars)
{
    return pb::Ref<PB_STRING>(pbStringCreateFromChars(chars.data(), static_cast<PB_INT>(chars.size())));
}

TEST(TrProperty, StringValuesReadBackAsSet)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_PROPERTY_VALUES", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    // Around the in-entry limit of 16 bytes, and strings whose UTF-8 form is not their characters.
    const std::vector<std::vector<PB_CHAR>> values = {
        {},
        {'1', '2', '7', '.', '0', '.', '0', '.', '1', ':', '1', '0', '0', '0', '1'},
        {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'},
        {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'},
        {'g', 'r', 0xFC, 0xDF, 'e'},
        {'x', 0, 'y'},
        {0x1F600, 'z'},
        {0xD800},
        {0x7F, '\n', '\\'},
    };
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        pb::Ref<PB_STRING> v(fromChars(values[i]));
        const std::string key = "value" + std::to_string(i);
        trStreamSetPropertyCstrString(s.get(), key.c_str(), -1, v.get());
        pb::Ref<PB_STRING> back(trMemoryStreamPropertyCstr(id, key.c_str(), -1));
        ASSERT_TRUE(back);
        EXPECT_EQ(pbObjCompare(back.get(), v.get()), 0) << str(back.get());
    }
    // All of them still there after the others were added.
    for (size_t i = 0; i < values.size(); ++i) {
        pb::Ref<PB_STRING> v(fromChars(values[i]));
        pb::Ref<PB_STRING> back(trMemoryStreamPropertyCstr(id, ("value" + std::to_string(i)).c_str(), -1));
        EXPECT_EQ(pbObjCompare(back.get(), v.get()), 0) << i;
    }
}

TEST(TrProperty, ValuesChangeTypeInPlace)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_PROPERTY_TYPES", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    pb::Ref<PB_STRING> shortText(pbStringCreateFromCstr("short", -1));
    pb::Ref<PB_STRING> longText(pbStringCreateFromCstr("a text longer than an entry holds", -1));
    pb::Ref<PB_STORE> store(pbStoreCreate());
    pbStoreSetValueCstr(&store, "k", -1, shortText.get());

    trStreamSetPropertyCstrString(s.get(), "p", -1, longText.get());
    EXPECT_EQ(trtest::property(id, "p"), "a text longer than an entry holds");
    trStreamSetPropertyCstrStore(s.get(), "p", -1, store.get());
    EXPECT_EQ(trtest::property(id, "p"), str(pb::Ref<PB_STRING>(pbObjToString(store.get())).get()));
    EXPECT_TRUE(pb::Ref<PB_STORE>(trMemoryStreamPropertyStoreCstr(id, "p", -1)));
    trStreamSetPropertyCstrString(s.get(), "p", -1, shortText.get());
    EXPECT_EQ(trtest::property(id, "p"), "short");
    EXPECT_FALSE(pb::Ref<PB_STORE>(trMemoryStreamPropertyStoreCstr(id, "p", -1)));
    trStreamSetPropertyCstrBool(s.get(), "p", -1, PB_TRUE);
    EXPECT_EQ(trtest::property(id, "p"), "true");
    trStreamSetPropertyCstrString(s.get(), "p", -1, longText.get());
    EXPECT_EQ(trtest::property(id, "p"), "a text longer than an entry holds");

    // Clearing forgets every property of a live stream.
    trMemoryClear();
    EXPECT_EQ(trMemoryStreamPropertyCstr(id, "p", -1), nullptr);
    trStreamSetPropertyCstrString(s.get(), "p", -1, shortText.get());
    EXPECT_EQ(trtest::property(id, "p"), "short");
}

// More keys and names than are shared process-wide: the rest are kept per record, found the same.
TEST(TrProperty, ManyKeysAndNamesInAnyOrder)
{
    constexpr int kKeys = 1500;
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_PROPERTY_KEYS", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    std::vector<int> order(kKeys);
    for (int i = 0; i < kKeys; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    const std::string longPrefix = "a key longer than twenty-four bytes ";
    for (int i : order) {
        const std::string key = (i % 3 ? "key" : longPrefix) + std::to_string(i);
        pb::Ref<PB_STRING> v(pbStringCreateFromCstr(std::to_string(i * 7).c_str(), -1));
        trStreamSetPropertyCstrString(s.get(), key.c_str(), -1, v.get());
    }
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = (i % 3 ? "key" : longPrefix) + std::to_string(i);
        ASSERT_EQ(trtest::property(id, key.c_str()), std::to_string(i * 7)) << key;
    }
    EXPECT_EQ(trMemoryStreamPropertyCstr(id, "key", -1), nullptr);

    std::vector<pb::Ref<TR_STREAM>> streams;
    for (int i = 0; i < kKeys; ++i)
        streams.emplace_back(trStreamCreateCstr(("TEST_NAME_" + std::to_string(i)).c_str(), -1));
    for (int i = 0; i < kKeys; i += 97) {
        const PB_INT sid = trMemoryStreamId(streams[static_cast<size_t>(i)].get());
        EXPECT_EQ(str(pb::Ref<PB_STRING>(trMemoryStreamName(sid)).get()), "TEST_NAME_" + std::to_string(i));
        EXPECT_EQ(trMemoryFindStreamCstr(("TEST_NAME_" + std::to_string(i)).c_str(), -1), sid);
    }
}

} // namespace

// Streams, properties, texts, notable marks, messages and their in-memory records.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pb/pb_boxed_int.h"
#include "pb/pb_buffer.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_memory.h"
#include "tr/tr_stream.h"
#include "tr_test_support.hpp"

namespace {

using trtest::str;
using trtest::texts;

TEST(TrStream, TextsAreKeptInOrderAndFormatted)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_TEXTS", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    trStreamTextCstr(s.get(), "[f()] one", -1);
    trStreamTextCstr(s.get(), "[f()] two and more", 12);
    trStreamTextFormatCstr(s.get(), "[g()] %i/%b", -1, static_cast<PB_INT>(42), PB_TRUE);
    pb::Ref<PB_STRING> line(pbStringCreateFromCstr("[h()] from a string", -1));
    trStreamText(s.get(), line.get());

    EXPECT_EQ(texts(id), (std::vector<std::string>{"[f()] one", "[f()] two an", "[g()] 42/true", "[h()] from a string"}));
    EXPECT_TRUE(trMemoryStreamHasTextCstr(id, "42/tr", -1));
    EXPECT_FALSE(trMemoryStreamHasTextCstr(id, "three", -1));
    EXPECT_EQ(str(pb::Ref<PB_STRING>(trMemoryStreamName(id)).get()), "TEST_TEXTS");
}

TEST(TrStream, PropertiesOfEveryTypeReplaceEarlierValues)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_PROPERTIES", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    pb::Ref<PB_STRING> v(pbStringCreateFromCstr("10.0.0.1", -1));
    trStreamSetPropertyCstrString(s.get(), "address", -1, v.get());
    trStreamSetPropertyCstrBool(s.get(), "up", -1, PB_TRUE);
    trStreamSetPropertyCstrStringFormatCstr(s.get(), "portXYZ", 4, "%i-%i", -1, static_cast<PB_INT>(5060),
                                            static_cast<PB_INT>(5070));
    pb::Ref<PB_STORE> store(pbStoreCreate());
    pbStoreSetValueCstr(&store, "k", -1, v.get());
    trStreamSetPropertyCstrStore(s.get(), "options", -1, store.get());

    EXPECT_EQ(trtest::property(id, "address"), "10.0.0.1");
    EXPECT_EQ(trtest::property(id, "up"), "true");
    EXPECT_EQ(trtest::property(id, "port"), "5060-5070");
    EXPECT_EQ(trtest::property(id, "options"), str(pb::Ref<PB_STRING>(pbObjToString(store.get())).get()));
    pb::Ref<PB_STORE> kept(trMemoryStreamPropertyStoreCstr(id, "options", -1));
    EXPECT_TRUE(pbObjEquals(kept.get(), store.get()));
    EXPECT_EQ(trMemoryStreamPropertyStoreCstr(id, "up", -1), nullptr);
    EXPECT_EQ(trMemoryStreamPropertyCstr(id, "missing", -1), nullptr);

    // A later value replaces the earlier one, of whatever type.
    trStreamSetPropertyCstrBool(s.get(), "up", -1, PB_FALSE);
    trStreamSetPropertyCstrBool(s.get(), "address", -1, PB_FALSE);
    EXPECT_EQ(trtest::property(id, "up"), "false");
    EXPECT_EQ(trtest::property(id, "address"), "false");
}

TEST(TrStream, ConfigurationIsASnapshotOfTheStore)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_CONFIGURATION", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    pb::Ref<PB_STRING> one(pbStringCreateFromCstr("1", -1));
    pb::Ref<PB_STRING> two(pbStringCreateFromCstr("2", -1));
    pb::Ref<PB_STORE> config(pbStoreCreate());
    pbStoreSetValueCstr(&config, "a", -1, one.get());
    trStreamSetConfiguration(s.get(), config.get());
    // The caller goes on changing its store: copy on write keeps the recorded one as it was.
    pbStoreSetValueCstr(&config, "a", -1, two.get());

    pb::Ref<PB_STORE> kept(trMemoryStreamConfiguration(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(str(pb::Ref<PB_STRING>(pbStoreValueCstr(kept.get(), "a", -1)).get()), "1");
}

TEST(TrStream, NotableMarkSetAndTakenAway)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_NOTABLE", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    EXPECT_FALSE(trMemoryStreamNotable(id));
    trStreamSetNotable(s.get());
    trStreamSetNotable(s.get());
    EXPECT_TRUE(trMemoryStreamNotable(id));
    trStreamDelNotable(s.get());
    EXPECT_FALSE(trMemoryStreamNotable(id));
}

TEST(TrStream, MessagesCarryKindTextAndPayload)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_MESSAGES", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    trStreamSetPayloadTypeCstr(s.get(), "PB_BUFFER", -1);
    const uint8_t bytes[] = {0x01, 0x02, 0xff};
    pb::Ref<PB_BUFFER> payload(pbBufferCreateFromBytesCopy(bytes, 3));
    trStreamMessageCstr(s.get(), 1, pbBufferObj(payload.get()), "[send()] datagram", -1);
    trStreamMessageFormatCstr(s.get(), 2, nullptr, "[recv()] %i bytes", -1, static_cast<PB_INT>(0));
    trStreamTextCstr(s.get(), "[x()] a text between", -1);

    EXPECT_EQ(str(pb::Ref<PB_STRING>(trMemoryStreamPayloadType(id)).get()), "PB_BUFFER");
    pb::Ref<PB_VECTOR> msgTexts(trMemoryStreamMessageTexts(id));
    ASSERT_EQ(pbVectorLength(msgTexts.get()), 2);
    EXPECT_EQ(str(pbStringFrom(pbVectorPeekAt(msgTexts.get(), 0))), "[send()] datagram");
    EXPECT_EQ(str(pbStringFrom(pbVectorPeekAt(msgTexts.get(), 1))), "[recv()] 0 bytes");
    pb::Ref<PB_VECTOR> payloads(trMemoryStreamMessagePayloads(id));
    ASSERT_EQ(pbVectorLength(payloads.get()), 2);
    EXPECT_EQ(pbVectorPeekAt(payloads.get(), 0), pbBufferObj(payload.get()));
    EXPECT_EQ(pbVectorPeekAt(payloads.get(), 1), nullptr);
    EXPECT_EQ(trMemoryStreamMessageKindAt(id, 0), 1);
    EXPECT_EQ(trMemoryStreamMessageKindAt(id, 1), 2);
    EXPECT_EQ(trMemoryStreamMessageKindAt(id, 2), -1);
    // Messages are not text lines.
    EXPECT_EQ(texts(id), (std::vector<std::string>{"[x()] a text between"}));
}

TEST(TrStream, RecordOutlivesTheStreamWhenAskedAndNewestOfANameIsFound)
{
    trtest::KeepFreed keepFreed;
    PB_INT first, second;
    {
        pb::Ref<TR_STREAM> a(trStreamCreateCstr("TEST_OUTLIVE", -1));
        pb::Ref<TR_STREAM> b(trStreamCreateCstr("TEST_OUTLIVE", -1));
        first = trMemoryStreamId(a.get());
        second = trMemoryStreamId(b.get());
        trStreamTextCstr(a.get(), "[a()] before free", -1);
        EXPECT_TRUE(trMemoryStreamAlive(first));
    }
    EXPECT_NE(first, second);
    EXPECT_FALSE(trMemoryStreamAlive(first));
    EXPECT_EQ(texts(first), (std::vector<std::string>{"[a()] before free"}));
    EXPECT_EQ(trMemoryFindStreamCstr("TEST_OUTLIVE", -1), second);
    EXPECT_EQ(trMemoryCountStreamsCstr("TEST_OUTLIVE", -1), 2);
    EXPECT_EQ(trMemoryFindStreamCstr("TEST_NO_SUCH_STREAM", -1), -1);
    EXPECT_EQ(trMemoryStreamTexts(-5), nullptr);
    EXPECT_EQ(trMemoryStreamName(0), nullptr);
}

TEST(TrStream, EventsPerStreamAreBounded)
{
    trtest::Limits keep;
    trMemorySetMaxEventsPerStream(5);
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_BOUNDED", -1));
    const PB_INT id = trMemoryStreamId(s.get());
    for (PB_INT i = 0; i < 12; ++i) {
        if (i == 9)
            trStreamMessageCstr(s.get(), 1, nullptr, "[m()] message", -1);
        else
            trStreamTextFormatCstr(s.get(), "[t()] %i", -1, i);
    }
    // The newest five events stay: texts 7, 8, 10, 11 and the message.
    EXPECT_EQ(texts(id), (std::vector<std::string>{"[t()] 7", "[t()] 8", "[t()] 10", "[t()] 11"}));
    EXPECT_EQ(pbVectorLength(pb::Ref<PB_VECTOR>(trMemoryStreamMessageTexts(id)).get()), 1);
    EXPECT_EQ(trMemoryStreamDroppedEvents(id), 7);
}

TEST(TrStream, RecordsOfFreedStreamsAreBoundedLiveOnesStay)
{
    trtest::Limits keep;
    trtest::KeepFreed keepFreed;
    trMemoryClear();
    pb::Ref<TR_STREAM> live(trStreamCreateCstr("TEST_LIVE", -1));
    const PB_INT liveId = trMemoryStreamId(live.get());
    trMemorySetMaxStreams(3);
    std::vector<PB_INT> ids;
    for (int i = 0; i < 6; ++i) {
        pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_SHORT_LIVED", -1));
        ids.push_back(trMemoryStreamId(s.get()));
    }
    EXPECT_LE(trMemoryStreamsLength(), 3);
    EXPECT_TRUE(trMemoryStreamAlive(liveId));
    // The newest freed records are the ones kept.
    EXPECT_EQ(trMemoryFindStreamCstr("TEST_SHORT_LIVED", -1), ids.back());
    EXPECT_EQ(trMemoryStreamName(ids.front()), nullptr);
}

TEST(TrStream, ClearForgetsEventsAndFreedStreams)
{
    trtest::KeepFreed keepFreed;
    pb::Ref<TR_STREAM> live(trStreamCreateCstr("TEST_CLEAR_LIVE", -1));
    PB_INT gone;
    {
        pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_CLEAR_GONE", -1));
        gone = trMemoryStreamId(s.get());
    }
    // Kept until the clear.
    ASSERT_TRUE(pb::Ref<PB_STRING>(trMemoryStreamName(gone)));
    trStreamTextCstr(live.get(), "[x()] old", -1);
    trStreamSetNotable(live.get());
    trStreamSetPropertyCstrBool(live.get(), "p", -1, PB_TRUE);
    trMemoryClear();

    const PB_INT id = trMemoryFindStreamCstr("TEST_CLEAR_LIVE", -1);
    EXPECT_EQ(id, trMemoryStreamId(live.get()));
    EXPECT_TRUE(texts(id).empty());
    EXPECT_FALSE(trMemoryStreamNotable(id));
    EXPECT_EQ(trMemoryStreamPropertyCstr(id, "p", -1), nullptr);
    EXPECT_EQ(trMemoryStreamName(gone), nullptr);
    // The live stream goes on recording.
    trStreamTextCstr(live.get(), "[x()] new", -1);
    EXPECT_EQ(texts(id), (std::vector<std::string>{"[x()] new"}));
}

TEST(TrStream, ConcurrentWritersLoseNothing)
{
    pb::Ref<TR_STREAM> shared(trStreamCreateCstr("TEST_SHARED", -1));
    const PB_INT id = trMemoryStreamId(shared.get());
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&shared] {
            pb::Ref<TR_STREAM> own(trStreamCreateCstr("TEST_WORKER", -1));
            for (int i = 0; i < perThread; ++i) {
                trStreamTextFormatCstr(shared.get(), "[w()] %i", -1, static_cast<PB_INT>(i));
                trStreamSetPropertyCstrBool(own.get(), "busy", -1, i % 2 == 0);
                pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(own.get(), 9));
                pb::Ref<TR_STREAM> child(trStreamCreateCstr("TEST_WORKER_CHILD", -1));
                trAnchorComplete(anchor.get(), child.get());
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(static_cast<int>(texts(id).size()), threads * perThread);
}

} // namespace

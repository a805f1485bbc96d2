// Anchors link a child stream to the place in the parent where the anchor was made.
#include <gtest/gtest.h>

#include "pb/pb_ref.hpp"
#include "tr/tr_anchor.h"
#include "tr/tr_memory.h"
#include "tr_test_support.hpp"

namespace {

TEST(TrAnchor, CompleteLinksChildToParentWithKindAndAnnotation)
{
    pb::Ref<TR_STREAM> parent(trStreamCreateCstr("TEST_PARENT", -1));
    const PB_INT parentId = trMemoryStreamId(parent.get());
    trStreamTextCstr(parent.get(), "[p()] before", -1);
    pb::Ref<TR_ANCHOR> plain(trAnchorCreate(parent.get(), 9));
    pb::Ref<TR_ANCHOR> annotated(trAnchorCreateWithAnnotationCstr(parent.get(), 17, "dnsQueryXYZ", 8));

    pb::Ref<TR_STREAM> first(trStreamCreateCstr("TEST_CHILD", -1));
    pb::Ref<TR_STREAM> second(trStreamCreateCstr("TEST_CHILD", -1));
    trAnchorComplete(plain.get(), first.get());
    trAnchorComplete(annotated.get(), second.get());
    const PB_INT firstId = trMemoryStreamId(first.get()), secondId = trMemoryStreamId(second.get());

    EXPECT_EQ(trMemoryStreamParent(firstId), parentId);
    EXPECT_EQ(trMemoryStreamAnchorKind(firstId), 9);
    EXPECT_EQ(trMemoryStreamAnchorAnnotation(firstId), nullptr);
    EXPECT_EQ(trMemoryStreamParent(secondId), parentId);
    EXPECT_EQ(trMemoryStreamAnchorKind(secondId), 17);
    EXPECT_EQ(trtest::str(pb::Ref<PB_STRING>(trMemoryStreamAnchorAnnotation(secondId)).get()), "dnsQuery");

    ASSERT_EQ(trMemoryStreamChildrenLength(parentId), 2);
    EXPECT_EQ(trMemoryStreamChildAt(parentId, 0), firstId);
    EXPECT_EQ(trMemoryStreamChildAt(parentId, 1), secondId);
    EXPECT_EQ(trMemoryStreamParent(parentId), -1);
    EXPECT_EQ(trMemoryStreamChildrenLength(firstId), 0);
}

TEST(TrAnchor, AnchorKeepsItsParentAfterTheParentStreamIsFreed)
{
    trtest::KeepFreed keepFreed;
    PB_INT parentId;
    pb::Ref<TR_ANCHOR> anchor;
    {
        pb::Ref<TR_STREAM> parent(trStreamCreateCstr("TEST_SHORT_PARENT", -1));
        parentId = trMemoryStreamId(parent.get());
        anchor.reset(trAnchorCreate(parent.get(), 12));
    }
    pb::Ref<TR_STREAM> child(trStreamCreateCstr("TEST_LATE_CHILD", -1));
    trAnchorComplete(anchor.get(), child.get());
    // An anchor completed twice links both children.
    pb::Ref<TR_STREAM> other(trStreamCreateCstr("TEST_LATE_CHILD", -1));
    trAnchorComplete(anchor.get(), other.get());
    EXPECT_EQ(trMemoryStreamParent(trMemoryStreamId(child.get())), parentId);
    EXPECT_EQ(trMemoryStreamParent(trMemoryStreamId(other.get())), parentId);
    EXPECT_EQ(trMemoryStreamChildrenLength(parentId), 2);
}

} // namespace

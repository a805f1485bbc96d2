#include "tr/tr_anchor.h"

#include "tr/tr_stream_imp.hpp"

struct TR_ANCHOR {
    PB___OBJ_HEADER header;
    tr::RecordPtr parent;
    PB_INT kind = 0;
    PB_INT position = 0;
    pb::Ref<PB_STRING> annotation;
};

PB___STATIC_LINKAGE PB_EXPORT const PB_SORT tr___sort_TR_ANCHOR = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "TR_ANCHOR", pb::destroy<TR_ANCHOR>, nullptr, nullptr, {}};
PB_TYPE_DEFINE(trAnchor, TR_ANCHOR, tr___sort_TR_ANCHOR)

namespace {

TR_ANCHOR *anchorCreate(TR_STREAM *stream, PB_INT kind, pb::Ref<PB_STRING> annotation)
{
    PB_ASSERT(stream);
    PB_ASSERT(kind >= 0);
    TR_ANCHOR *anchor = pb::create<TR_ANCHOR>(&tr___sort_TR_ANCHOR);
    anchor->parent = stream->record;
    anchor->kind = kind;
    anchor->annotation = std::move(annotation);
    std::lock_guard<std::mutex> lock(stream->record->mutex);
    anchor->position = stream->record->written;
    return anchor;
}

} // namespace

TR_ANCHOR *trAnchorCreate(TR_STREAM *stream, PB_INT kind)
{
    return anchorCreate(stream, kind, pb::Ref<PB_STRING>());
}

TR_ANCHOR *trAnchorCreateWithAnnotationCstr(TR_STREAM *stream, PB_INT kind, const char *annotation, PB_INT length)
{
    PB_ASSERT(annotation);
    return anchorCreate(stream, kind, pb::Ref<PB_STRING>(pbStringCreateFromCstr(annotation, length)));
}

void trAnchorComplete(TR_ANCHOR *anchor, TR_STREAM *stream)
{
    PB_ASSERT(anchor);
    PB_ASSERT(stream);
    tr::Record &parent = *anchor->parent;
    tr::Record &child = *stream->record;
    if (tr::fileWriting()) {
        std::string what = "link parent=#" + std::to_string(parent.id) + " " + std::string(parent.name()) +
                           " kind=" + std::to_string(anchor->kind) + " at=" + std::to_string(anchor->position);
        if (anchor->annotation)
            what += " annotation=\"" + tr::oneLine(tr::utf8(anchor->annotation.get())) + "\"";
        tr::fileLine(child, what);
    }
    const PB_INT max = tr::Registry::instance().maxEvents.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(child.mutex);
        if (static_cast<PB_INT>(child.parents.size()) < max)
            child.parents.push_back(tr::Link{parent.id, anchor->kind, anchor->position, pb::retain(anchor->annotation.get())});
    }
    // A stream may be linked to itself: the two locks are taken one after the other.
    std::lock_guard<std::mutex> lock(parent.mutex);
    parent.children.push_back(child.id);
    while (static_cast<PB_INT>(parent.children.size()) > max)
        parent.children.pop_front();
}

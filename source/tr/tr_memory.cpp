#include "tr/tr_memory.h"

#include <cstring>
#include <string>
#include <string_view>

#include "tr/tr_stream_imp.hpp"

namespace {

tr::Registry &registry()
{
    return tr::Registry::instance();
}

std::string cstrText(const char *text, PB_INT length)
{
    PB_ASSERT(text);
    return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

PB_STRING *stringOf(const tr::EntryView &e)
{
    return pbStringCreateFromUtf8(reinterpret_cast<const uint8_t *>(e.text), static_cast<PB_INT>(e.bytes));
}

// Runs f(Record &) with the record's lock held; false for an unknown id. Whatever f lets go of goes
// into g, released by the caller after the lock.
template <class F>
bool withRecord(PB_INT id, tr::Garbage &g, F f)
{
    tr::RecordPtr rec = registry().find(id);
    if (!rec)
        return false;
    std::lock_guard<std::mutex> lock(rec->mutex);
    f(*rec);
    // The last reference may be this one (the stream was freed meanwhile): drop it after the lock.
    g.record(std::move(rec));
    return true;
}

template <class F>
bool withRecord(PB_INT id, F f)
{
    tr::Garbage g;
    return withRecord(id, g, f);
}

} // namespace

void trMemoryClear(void)
{
    registry().clear();
}

void trMemorySetMaxEventsPerStream(PB_INT max)
{
    PB_ASSERT(max >= 1);
    registry().maxEvents = max;
}

PB_INT trMemoryMaxEventsPerStream(void)
{
    return registry().maxEvents.load();
}

void trMemorySetMaxStreams(PB_INT max)
{
    PB_ASSERT(max >= 1);
    registry().maxStreams = max;
}

PB_INT trMemoryMaxStreams(void)
{
    return registry().maxStreams.load();
}

void trMemorySetBudget(PB_INT bytes)
{
    PB_ASSERT(bytes >= 0);
    registry().setBudget(bytes);
}

PB_INT trMemoryBudget(void)
{
    return registry().budget();
}

PB_INT trMemoryBytes(void)
{
    return registry().charged();
}

void trMemorySetKeepFreedStreams(PB_BOOL keep)
{
    registry().keepFreed = keep != PB_FALSE;
}

PB_BOOL trMemoryKeepsFreedStreams(void)
{
    return registry().keepFreed.load() ? PB_TRUE : PB_FALSE;
}

PB_INT trMemoryStreamsLength(void)
{
    return static_cast<PB_INT>(registry().records().size());
}

PB_INT trMemoryStreamIdAt(PB_INT index)
{
    std::vector<tr::RecordPtr> records = registry().records();
    PB_ASSERT(index >= 0 && index < static_cast<PB_INT>(records.size()));
    const PB_INT id = records[static_cast<size_t>(index)]->id;
    tr::Garbage g;
    for (tr::RecordPtr &r : records)
        g.record(std::move(r));
    return id;
}

PB_INT trMemoryFindStreamCstr(const char *name, PB_INT length)
{
    std::string n = cstrText(name, length);
    tr::Garbage g;
    std::vector<tr::RecordPtr> records = registry().records();
    PB_INT found = -1;
    for (auto it = records.rbegin(); it != records.rend() && found < 0; ++it)
        if ((*it)->name() == n)
            found = (*it)->id;
    for (tr::RecordPtr &r : records)
        g.record(std::move(r));
    return found;
}

PB_INT trMemoryCountStreamsCstr(const char *name, PB_INT length)
{
    std::string n = cstrText(name, length);
    tr::Garbage g;
    std::vector<tr::RecordPtr> records = registry().records();
    PB_INT count = 0;
    for (tr::RecordPtr &r : records) {
        if (r->name() == n)
            ++count;
        g.record(std::move(r));
    }
    return count;
}

PB_INT trMemoryStreamId(TR_STREAM *stream)
{
    PB_ASSERT(stream);
    return stream->record->id;
}

PB_STRING *trMemoryStreamName(PB_INT id)
{
    PB_STRING *name = nullptr;
    withRecord(id, [&](tr::Record &r) {
        const std::string_view n = r.name();
        name = pbStringCreateFromUtf8(reinterpret_cast<const uint8_t *>(n.data()), static_cast<PB_INT>(n.size()));
    });
    return name;
}

PB_BOOL trMemoryStreamAlive(PB_INT id)
{
    bool alive = false;
    withRecord(id, [&](tr::Record &r) { alive = r.alive; });
    return alive ? PB_TRUE : PB_FALSE;
}

PB_BOOL trMemoryStreamNotable(PB_INT id)
{
    bool notable = false;
    withRecord(id, [&](tr::Record &r) { notable = r.notable; });
    return notable ? PB_TRUE : PB_FALSE;
}

PB_VECTOR *trMemoryStreamTexts(PB_INT id)
{
    PB_VECTOR *texts = nullptr;
    withRecord(id, [&](tr::Record &r) {
        texts = pbVectorCreate();
        r.forEach([&](const tr::EntryView &e) {
            if (!e.message) {
                pb::Ref<PB_STRING> s(stringOf(e));
                pbVectorAppendObj(&texts, pbStringObj(s.get()));
            }
        });
    });
    return texts;
}

PB_BOOL trMemoryStreamHasTextCstr(PB_INT id, const char *fragment, PB_INT length)
{
    PB_ASSERT(fragment);
    const std::string f = tr::cstrUtf8(fragment, length);
    bool found = false;
    withRecord(id, [&](tr::Record &r) {
        r.forEach([&](const tr::EntryView &e) {
            if (!found && !e.message && std::string_view(e.text, e.bytes).find(f) != std::string_view::npos)
                found = true;
        });
    });
    return found ? PB_TRUE : PB_FALSE;
}

PB_INT trMemoryStreamDroppedEvents(PB_INT id)
{
    PB_INT dropped = 0;
    withRecord(id, [&](tr::Record &r) { dropped = r.written - r.kept; });
    return dropped;
}

PB_STRING *trMemoryStreamPropertyCstr(PB_INT id, const char *key, PB_INT length)
{
    const std::string k = cstrText(key, length);
    PB_STRING *out = nullptr;
    pb::Ref<PB_STORE> store;
    char text[tr::Property::kInline];
    size_t textSize = 0;
    bool inlineText = false;
    withRecord(id, [&](tr::Record &r) {
        const tr::Property *p = r.properties.find(k);
        if (!p)
            return;
        switch (p->type) {
        case tr::Property::Inline:
            // Copied out: the string is made after the lock.
            inlineText = true;
            textSize = p->size;
            std::memcpy(text, p->text, textSize);
            break;
        case tr::Property::String:
            pbObjRetain(p->object);
            out = reinterpret_cast<PB_STRING *>(p->object);
            break;
        case tr::Property::Bool: out = pbStringCreateFromCstr(p->flag ? "true" : "false", -1); break;
        case tr::Property::Store:
            pbObjRetain(p->object);
            store.reset(reinterpret_cast<PB_STORE *>(p->object));
            break;
        }
    });
    if (inlineText)
        return pbStringCreateFromCstr(text, static_cast<PB_INT>(textSize));
    // The store's text is made outside the lock: a store may hold objects of any kind.
    return store ? pbObjToString(store.get()) : out;
}

PB_STORE *trMemoryStreamPropertyStoreCstr(PB_INT id, const char *key, PB_INT length)
{
    const std::string k = cstrText(key, length);
    PB_STORE *out = nullptr;
    withRecord(id, [&](tr::Record &r) {
        const tr::Property *p = r.properties.find(k);
        if (p && p->type == tr::Property::Store) {
            pbObjRetain(p->object);
            out = reinterpret_cast<PB_STORE *>(p->object);
        }
    });
    return out;
}

PB_STORE *trMemoryStreamConfiguration(PB_INT id)
{
    PB_STORE *out = nullptr;
    withRecord(id, [&](tr::Record &r) { out = r.configuration.share(); });
    return out;
}

PB_STRING *trMemoryStreamPayloadType(PB_INT id)
{
    PB_STRING *out = nullptr;
    withRecord(id, [&](tr::Record &r) { out = r.payloadType.share(); });
    return out;
}

PB_VECTOR *trMemoryStreamMessageTexts(PB_INT id)
{
    PB_VECTOR *texts = nullptr;
    withRecord(id, [&](tr::Record &r) {
        texts = pbVectorCreate();
        r.forEach([&](const tr::EntryView &e) {
            if (e.message) {
                pb::Ref<PB_STRING> s(stringOf(e));
                pbVectorAppendObj(&texts, pbStringObj(s.get()));
            }
        });
    });
    return texts;
}

PB_VECTOR *trMemoryStreamMessagePayloads(PB_INT id)
{
    PB_VECTOR *payloads = nullptr;
    withRecord(id, [&](tr::Record &r) {
        payloads = pbVectorCreate();
        r.forEach([&](const tr::EntryView &e) {
            if (e.message)
                pbVectorAppendObj(&payloads, e.payload);
        });
    });
    return payloads;
}

PB_INT trMemoryStreamMessageKindAt(PB_INT id, PB_INT index)
{
    PB_INT kind = -1;
    if (index < 0)
        return -1;
    withRecord(id, [&](tr::Record &r) {
        PB_INT n = 0;
        r.forEach([&](const tr::EntryView &e) {
            if (e.message && n++ == index)
                kind = e.kind;
        });
    });
    return kind;
}

PB_INT trMemoryStreamParent(PB_INT childId)
{
    PB_INT parent = -1;
    withRecord(childId, [&](tr::Record &r) {
        if (!r.parents.empty())
            parent = r.parents.front().parent;
    });
    return parent;
}

PB_INT trMemoryStreamAnchorKind(PB_INT childId)
{
    PB_INT kind = -1;
    withRecord(childId, [&](tr::Record &r) {
        if (!r.parents.empty())
            kind = r.parents.front().kind;
    });
    return kind;
}

PB_STRING *trMemoryStreamAnchorAnnotation(PB_INT childId)
{
    PB_STRING *out = nullptr;
    withRecord(childId, [&](tr::Record &r) {
        if (!r.parents.empty())
            out = r.parents.front().annotation.share();
    });
    return out;
}

PB_INT trMemoryStreamChildrenLength(PB_INT parentId)
{
    PB_INT n = 0;
    withRecord(parentId, [&](tr::Record &r) { n = static_cast<PB_INT>(r.children.size()); });
    return n;
}

PB_INT trMemoryStreamChildAt(PB_INT parentId, PB_INT index)
{
    PB_INT child = -1;
    const bool known = withRecord(parentId, [&](tr::Record &r) {
        if (index >= 0 && index < static_cast<PB_INT>(r.children.size()))
            child = r.children[static_cast<size_t>(index)];
    });
    PB_ASSERT(known && child >= 0);
    return child;
}

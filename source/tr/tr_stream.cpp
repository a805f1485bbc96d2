#include "tr/tr_stream.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include "tr/tr_stream_imp.hpp"

namespace {

tr::Registry &registry()
{
    return tr::Registry::instance();
}

void streamFree(PB_OBJ *obj)
{
    TR_STREAM *stream = reinterpret_cast<TR_STREAM *>(obj);
    if (tr::fileWriting())
        tr::fileLine(*stream->record, "end");
    registry().ended(stream->record);
    pb::destroy<TR_STREAM>(obj);
}

PB_STRING *streamToString(PB_OBJ *obj)
{
    TR_STREAM *stream = reinterpret_cast<TR_STREAM *>(obj);
    std::string text = "<TR_STREAM #" + std::to_string(stream->record->id) + " ";
    text += stream->record->name();
    text += ">";
    return pbStringCreateFromCstr(text.c_str(), static_cast<PB_INT>(text.size()));
}

std::string_view cstrText(const char *text, PB_INT length)
{
    PB_ASSERT(text);
    return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

// Sets the property key to what set(tr::Property &) writes into its entry; the entry's old value
// is let go of first.
template <class Set>
void setProperty(TR_STREAM *stream, const char *key, PB_INT length, const std::string &shown, Set set)
{
    PB_ASSERT(stream);
    const std::string_view k = cstrText(key, length);
    tr::Record &rec = *stream->record;
    if (tr::fileWriting())
        tr::fileLine(rec, "property " + tr::oneLine(std::string(k)) + "=" + shown);
    tr::Garbage g;
    std::lock_guard<std::mutex> lock(rec.mutex);
    set(rec.properties.put(k, g));
}

// Whether s is ASCII of at most n characters (its UTF-8 form is then the same bytes).
bool shortAscii(PB_STRING *s, size_t n)
{
    const PB_INT length = pbStringLength(s);
    if (length > static_cast<PB_INT>(n))
        return false;
    const PB_CHAR *chars = pbStringBacking(s);
    for (PB_INT i = 0; i < length; ++i)
        if (chars[i] >= 0x80)
            return false;
    return true;
}

// Keeps one text line or message; bytes are UTF-8 as a string made from them gives back.
void record(TR_STREAM *stream, bool message, PB_INT kind, PB_OBJ *payload, const char *bytes, size_t n)
{
    tr::Registry &reg = registry();
    tr::Record &rec = *stream->record;
    {
        tr::Garbage g;
        std::lock_guard<std::mutex> lock(rec.mutex);
        reg.append(rec, message, kind, payload, bytes, n, g);
    }
    if (reg.overBudget())
        reg.enforceBudget();
}

bool ascii(const char *text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

void text(TR_STREAM *stream, const char *bytes, size_t n)
{
    PB_ASSERT(stream);
    if (tr::fileWriting())
        tr::fileLine(*stream->record, "text ", std::string_view(bytes, n));
    record(stream, false, 0, nullptr, bytes, n);
}

void message(TR_STREAM *stream, PB_INT kind, PB_OBJ *payload, const std::string &line)
{
    PB_ASSERT(stream);
    if (tr::fileWriting()) {
        const std::string head = "message kind=" + std::to_string(kind) + " payload=" + tr::describePayload(payload) + " ";
        tr::fileLine(*stream->record, head, line);
    }
    record(stream, true, kind, payload, line.data(), line.size());
}

// Payload types are a handful of sort names, set on every stream of a kind: the streams share one
// string per name. Kept for the life of the process, like the registry.
pb::Ref<PB_STRING> sharedPayloadType(const char *type, PB_INT length)
{
    constexpr size_t kMaxShared = 32;
    static std::mutex mutex;
    static std::vector<PB_STRING *> *shared = new std::vector<PB_STRING *>;
    pb::Ref<PB_STRING> t(pbStringCreateFromCstr(type, length));
    std::lock_guard<std::mutex> lock(mutex);
    for (PB_STRING *s : *shared)
        if (pbObjCompare(s, t.get()) == 0)
            return pb::retain(s);
    if (shared->size() < kMaxShared)
        shared->push_back(pb::retain(t.get()).detach());
    return t;
}

} // namespace

PB___STATIC_LINKAGE PB_EXPORT const PB_SORT tr___sort_TR_STREAM = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "TR_STREAM", streamFree, nullptr, streamToString, {}};
PB_TYPE_DEFINE(trStream, TR_STREAM, tr___sort_TR_STREAM)

TR_STREAM *trStreamCreateCstr(const char *name, PB_INT length)
{
    const std::string_view n = cstrText(name, length);
    TR_STREAM *stream = pb::create<TR_STREAM>(&tr___sort_TR_STREAM);
    stream->record = registry().create(n);
    if (tr::fileWriting())
        tr::fileLine(*stream->record, "create");
    return stream;
}

TR_STREAM *trStreamCreate(PB_STRING *name)
{
    PB_ASSERT(name);
    std::string n = tr::utf8(name);
    return trStreamCreateCstr(n.c_str(), static_cast<PB_INT>(n.size()));
}

void trStreamSetPropertyCstrString(TR_STREAM *stream, const char *key, PB_INT length, PB_STRING *value)
{
    PB_ASSERT(value);
    const bool compact = shortAscii(value, tr::Property::kInline);
    setProperty(stream, key, length, tr::fileWriting() ? "\"" + tr::oneLine(tr::utf8(value)) + "\"" : "", [&](tr::Property &p) {
        if (compact) {
            p.type = tr::Property::Inline;
            const PB_INT n = pbStringLength(value);
            const PB_CHAR *chars = pbStringBacking(value);
            for (PB_INT i = 0; i < n; ++i)
                p.text[i] = static_cast<char>(chars[i]);
            p.size = static_cast<uint32_t>(n);
        } else {
            p.type = tr::Property::String;
            pbObjRetain(value);
            p.object = reinterpret_cast<PB_OBJ *>(value);
        }
    });
}

void trStreamSetPropertyCstrBool(TR_STREAM *stream, const char *key, PB_INT length, PB_BOOL value)
{
    const bool flag = value != PB_FALSE;
    setProperty(stream, key, length, flag ? "true" : "false", [&](tr::Property &p) {
        p.type = tr::Property::Bool;
        p.flag = flag;
    });
}

void trStreamSetPropertyCstrStore(TR_STREAM *stream, const char *key, PB_INT length, PB_STORE *value)
{
    PB_ASSERT(value);
    std::string shown;
    if (tr::fileWriting()) {
        pb::Ref<PB_STRING> json(pbObjToString(value));
        shown = tr::oneLine(tr::utf8(json.get()));
    }
    setProperty(stream, key, length, shown, [&](tr::Property &p) {
        p.type = tr::Property::Store;
        pbObjRetain(value);
        p.object = reinterpret_cast<PB_OBJ *>(value);
    });
}

void trStreamSetPropertyCstrStringFormatCstr(TR_STREAM *stream, const char *key, PB_INT length, const char *format,
                                             PB_INT formatLength, ...)
{
    PB_ASSERT(format);
    va_list args;
    va_start(args, formatLength);
    pb::Ref<PB_STRING> value(pbStringCreateFormatCstrVa(format, formatLength, args));
    va_end(args);
    trStreamSetPropertyCstrString(stream, key, length, value.get());
}

void trStreamSetConfiguration(TR_STREAM *stream, PB_STORE *configuration)
{
    PB_ASSERT(stream);
    PB_ASSERT(configuration);
    tr::Record &rec = *stream->record;
    if (tr::fileWriting()) {
        pb::Ref<PB_STRING> json(pbObjToString(configuration));
        tr::fileLine(rec, "configuration " + tr::oneLine(tr::utf8(json.get())));
    }
    tr::Garbage g;
    std::lock_guard<std::mutex> lock(rec.mutex);
    tr::put(rec.configuration, pb::retain(configuration), g);
}

void trStreamText(TR_STREAM *stream, PB_STRING *line)
{
    PB_ASSERT(line);
    const std::string bytes = tr::utf8(line);
    text(stream, bytes.data(), bytes.size());
}

void trStreamTextCstr(TR_STREAM *stream, const char *line, PB_INT length)
{
    PB_ASSERT(line);
    const size_t n = length < 0 ? std::strlen(line) : static_cast<size_t>(length);
    if (ascii(line, n)) {
        text(stream, line, n);
        return;
    }
    const std::string bytes = tr::cstrUtf8(line, static_cast<PB_INT>(n));
    text(stream, bytes.data(), bytes.size());
}

void trStreamTextFormatCstr(TR_STREAM *stream, const char *format, PB_INT length, ...)
{
    PB_ASSERT(format);
    va_list args;
    va_start(args, length);
    pb::Ref<PB_STRING> line(pbStringCreateFormatCstrVa(format, length, args));
    va_end(args);
    const std::string bytes = tr::utf8(line.get());
    text(stream, bytes.data(), bytes.size());
}

void trStreamSetNotable(TR_STREAM *stream)
{
    PB_ASSERT(stream);
    tr::Record &rec = *stream->record;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(rec.mutex);
        changed = !rec.notable;
        rec.notable = true;
    }
    if (changed && tr::fileWriting())
        tr::fileLine(rec, "notable set");
}

void trStreamDelNotable(TR_STREAM *stream)
{
    PB_ASSERT(stream);
    tr::Record &rec = *stream->record;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(rec.mutex);
        changed = rec.notable;
        rec.notable = false;
    }
    if (changed && tr::fileWriting())
        tr::fileLine(rec, "notable del");
}

void trStreamSetPayloadTypeCstr(TR_STREAM *stream, const char *type, PB_INT length)
{
    PB_ASSERT(stream);
    pb::Ref<PB_STRING> t(sharedPayloadType(type, length));
    tr::Record &rec = *stream->record;
    if (tr::fileWriting())
        tr::fileLine(rec, "payload-type " + tr::oneLine(tr::utf8(t.get())));
    tr::Garbage g;
    std::lock_guard<std::mutex> lock(rec.mutex);
    tr::put(rec.payloadType, std::move(t), g);
}

void trStreamMessageCstr(TR_STREAM *stream, PB_INT kind, PB_OBJ *payload, const char *line, PB_INT length)
{
    PB_ASSERT(line);
    message(stream, kind, payload, tr::cstrUtf8(line, length));
}

void trStreamMessageFormatCstr(TR_STREAM *stream, PB_INT kind, PB_OBJ *payload, const char *format, PB_INT length,
                               ...)
{
    PB_ASSERT(format);
    va_list args;
    va_start(args, length);
    pb::Ref<PB_STRING> line(pbStringCreateFormatCstrVa(format, length, args));
    va_end(args);
    message(stream, kind, payload, tr::utf8(line.get()));
}

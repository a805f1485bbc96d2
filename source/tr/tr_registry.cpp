#include "tr/tr_registry.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "pb/pb_buffer.h"
#include "pb/pb_mem.h"
#include "tr/tr_file.hpp"

namespace tr {

namespace {

constexpr uint32_t kTextHead = 8;
constexpr uint32_t kMessageHead = 24;
// Most streams keep a line or two: the first chunk holds about one, and chunks double from there.
constexpr uint32_t kFirstChunk = 64;
constexpr uint32_t kSmallestLargestChunk = 256;
constexpr uint32_t kLargestChunk = 16 * 1024;
// What a retained payload is taken to cost besides its bytes.
constexpr size_t kPayloadCost = 64;

uint32_t entrySize(bool message, size_t bytes)
{
    const size_t n = (message ? kMessageHead : kTextHead) + bytes;
    return static_cast<uint32_t>((n + 7) & ~size_t(7));
}

size_t payloadCost(PB_OBJ *payload)
{
    if (!payload)
        return 0;
    if (pbObjSort(payload) == pbBufferSort())
        return kPayloadCost + static_cast<size_t>(pbBufferLength(pbBufferFrom(payload)));
    return kPayloadCost;
}

// "123", "64k", "32M", "1G" (binary multiples); -1 when not a size.
int64_t parseSize(const char *text)
{
    if (!text || !*text)
        return -1;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || end == text || v < 0)
        return -1;
    int64_t scale = 1;
    switch (*end) {
    case '\0': break;
    case 'k': case 'K': scale = 1024; ++end; break;
    case 'm': case 'M': scale = 1024 * 1024; ++end; break;
    case 'g': case 'G': scale = 1024 * 1024 * 1024; ++end; break;
    default: return -1;
    }
    if (*end == 'B' || *end == 'b')
        ++end;
    if (*end || v > INT64_MAX / scale)
        return -1;
    return v * scale;
}

void freeChunk(Chunk *c)
{
    c->~Chunk();
    ::operator delete(static_cast<void *>(c));
}

} // namespace

EntryView readEntry(const unsigned char *p, uint32_t *size)
{
    EntryView e;
    uint32_t bytes, type;
    std::memcpy(&bytes, p, 4);
    std::memcpy(&type, p + 4, 4);
    e.message = type == 1;
    e.bytes = bytes;
    if (e.message) {
        std::memcpy(&e.kind, p + 8, 8);
        std::memcpy(&e.payload, p + 16, sizeof(PB_OBJ *));
        e.text = reinterpret_cast<const char *>(p + kMessageHead);
    } else {
        e.text = reinterpret_cast<const char *>(p + kTextHead);
    }
    *size = entrySize(e.message, bytes);
    return e;
}

Garbage::~Garbage()
{
    for (const void *o : objects_)
        pbObjRelease(o);
    while (Chunk *c = chunks_) {
        chunks_ = c->next;
        freeChunk(c);
    }
    records_.clear();
}

void Garbage::chunk(Chunk *c)
{
    // Payloads of the entries still in it are released with the other objects.
    uint32_t off = c->head;
    while (off < c->tail) {
        uint32_t size = 0;
        EntryView e = readEntry(c->data() + off, &size);
        object(e.payload);
        off += size;
    }
    c->next = chunks_;
    chunks_ = c;
}

Text *copyText(std::string_view s)
{
    Text *t = static_cast<Text *>(::operator new(sizeof(Text) + s.size()));
    t->size = static_cast<uint32_t>(s.size());
    if (!s.empty())
        std::memcpy(t->bytes(), s.data(), s.size());
    return t;
}

void freeText(const Text *t) { ::operator delete(const_cast<Text *>(t)); }

const Text *internText(std::string_view s)
{
    // Bounded: names and keys made up at run time (a counter in them) are copied per record instead.
    constexpr size_t kMaxInterned = 1024;
    static std::mutex mutex;
    static auto *table = new std::unordered_map<std::string_view, const Text *>;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(s);
    if (it != table->end())
        return it->second;
    if (table->size() >= kMaxInterned || s.size() > UINT32_MAX)
        return nullptr;
    Text *t = copyText(s);
    table->emplace(t->view(), t);
    return t;
}

Properties::~Properties()
{
    for (uint32_t i = 0; i < size_; ++i) {
        Property &p = items_[i];
        if (p.type == Property::String || p.type == Property::Store)
            pbObjRelease(p.object);
        if (p.ownsKey)
            freeText(p.key);
    }
    std::free(items_);
}

size_t Properties::lowerBound(std::string_view key) const
{
    size_t lo = 0, hi = size_;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (items_[mid].key->view() < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Property *Properties::find(std::string_view key)
{
    const size_t at = lowerBound(key);
    return at < size_ && items_[at].key->view() == key ? &items_[at] : nullptr;
}

void Properties::dropValue(Property &p, Garbage &g)
{
    if (p.type == Property::String || p.type == Property::Store)
        g.object(p.object);
    p.type = Property::Bool;
    p.flag = false;
    p.size = 0;
}

Property &Properties::put(std::string_view key, Garbage &g)
{
    const size_t at = lowerBound(key);
    if (at < size_ && items_[at].key->view() == key) {
        dropValue(items_[at], g);
        return items_[at];
    }
    if (size_ == capacity_) {
        // One more at a time while small: most records keep their first few for life.
        const uint32_t capacity = capacity_ < 4 ? capacity_ + 1 : capacity_ * 2;
        void *grown = std::realloc(items_, sizeof(Property) * capacity);
        if (!grown)
            PB_ABORT("out of memory");
        items_ = static_cast<Property *>(grown);
        capacity_ = capacity;
    }
    std::memmove(items_ + at + 1, items_ + at, sizeof(Property) * (size_ - at));
    ++size_;
    Property &p = items_[at];
    std::memset(static_cast<void *>(&p), 0, sizeof p);
    p.key = internText(key);
    if (!p.key) {
        p.key = copyText(key);
        p.ownsKey = true;
    }
    p.type = Property::Bool;
    return p;
}

void Properties::clear(Garbage &g)
{
    for (uint32_t i = 0; i < size_; ++i) {
        dropValue(items_[i], g);
        if (items_[i].ownsKey)
            freeText(items_[i].key);
    }
    std::free(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
}

Record::Record(PB_INT i, std::string_view n) : id(i), ownsName(false), name_(internText(n))
{
    if (!name_) {
        name_ = copyText(n);
        ownsName = true;
    }
}

const std::shared_ptr<Pending> &Record::pending() const
{
    std::shared_ptr<Pending> *p = pending_.load(std::memory_order_acquire);
    if (p)
        return *p;
    auto *made = new std::shared_ptr<Pending>(std::make_shared<Pending>());
    if (pending_.compare_exchange_strong(p, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return *made;
    // Another thread made it first.
    delete made;
    return *p;
}

Record::~Record()
{
    // Records leave the table only after their history went (see Registry); this is for safety.
    if (first) {
        Garbage g;
        Registry::instance().releaseHistory(*this, g);
    }
    if (ownsName)
        freeText(name_);
    delete pending_.load(std::memory_order_relaxed);
}

// A record is one allocation with its shared count: past 208 bytes it takes a 224-byte block.
static_assert(sizeof(Record) <= 200, "a trace record outgrew its block");

void RecordTable::insert(RecordPtr rec)
{
    // Ids are taken before the table lock, so one may come a little after a greater one.
    const PB_INT id = rec->id;
    auto at = items_.end();
    while (at != items_.begin() && (at - 1)->id > id)
        --at;
    items_.insert(at, Entry{id, std::move(rec)});
}

RecordPtr *RecordTable::find(PB_INT id)
{
    auto it = std::lower_bound(items_.begin(), items_.end(), id, [](const Entry &e, PB_INT v) { return e.id < v; });
    if (it == items_.end() || it->id != id || !it->rec)
        return nullptr;
    return &it->rec;
}

void RecordTable::settle()
{
    if (holes_ == 0 || holes_ * 2 < items_.size())
        return;
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Entry &e) { return !e.rec; }), items_.end());
    holes_ = 0;
    items_.shrink_to_fit();
}

Registry &Registry::instance()
{
    // Never destroyed: streams may be freed by other libraries' static destructors at exit.
    static Registry *registry = new Registry;
    return *registry;
}

Registry::Registry()
{
    const int64_t budget = parseSize(std::getenv("BRIVANTEQ_TRACE_MEMORY"));
    if (budget >= 0)
        budget_ = budget;
    const char *keep = std::getenv("BRIVANTEQ_TRACE_KEEP_FREED");
    keepFreed = keep && std::strcmp(keep, "1") == 0;
}

void Registry::setBudget(int64_t bytes)
{
    budget_ = bytes;
    enforceBudget();
}

RecordPtr Registry::create(std::string_view name)
{
    auto rec = std::make_shared<Record>(nextId_.fetch_add(1, std::memory_order_relaxed), name);
    Garbage g;
    std::lock_guard<std::mutex> lock(recordsMutex_);
    records_.insert(rec);
    trim(g);
    return rec;
}

void Registry::ended(const RecordPtr &rec)
{
    Garbage g;
    const bool keep = keepFreed.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->alive = false;
        if (!keep)
            releaseHistory(*rec, g);
    }
    std::lock_guard<std::mutex> lock(recordsMutex_);
    RecordPtr *slot = records_.find(rec->id);
    if (!slot)
        return;
    if (keep) {
        ++ended_;
        trim(g);
    } else {
        records_.erase(*slot, g);
        records_.settle();
    }
}

void Registry::trim(Garbage &g)
{
    const PB_INT max = maxStreams.load(std::memory_order_relaxed);
    if (static_cast<PB_INT>(records_.size()) <= max || ended_ == 0)
        return;
    for (size_t i = 0; i < records_.slots() && static_cast<PB_INT>(records_.size()) > max; ++i) {
        RecordPtr &slot = records_.slot(i);
        if (!slot)
            continue;
        Record &r = *slot;
        bool gone;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            gone = !r.alive;
            if (gone)
                releaseHistory(r, g);
        }
        if (gone) {
            records_.erase(slot, g);
            --ended_;
        }
    }
    records_.settle();
}

RecordPtr Registry::find(PB_INT id)
{
    std::lock_guard<std::mutex> lock(recordsMutex_);
    RecordPtr *slot = records_.find(id);
    return slot ? *slot : nullptr;
}

std::vector<RecordPtr> Registry::records()
{
    std::lock_guard<std::mutex> lock(recordsMutex_);
    std::vector<RecordPtr> out;
    out.reserve(records_.size());
    for (size_t i = 0; i < records_.slots(); ++i)
        if (const RecordPtr &rec = records_.slot(i))
            out.push_back(rec);
    return out;
}

void Registry::clear()
{
    Garbage g;
    std::vector<RecordPtr> live;
    {
        std::lock_guard<std::mutex> lock(recordsMutex_);
        for (size_t i = 0; i < records_.slots(); ++i) {
            RecordPtr &slot = records_.slot(i);
            if (!slot)
                continue;
            bool gone;
            {
                std::lock_guard<std::mutex> recLock(slot->mutex);
                gone = !slot->alive;
                if (gone)
                    releaseHistory(*slot, g);
            }
            if (gone)
                records_.erase(slot, g);
            else
                live.push_back(slot);
        }
        records_.settle();
        ended_ = 0;
    }
    for (const RecordPtr &rec : live) {
        Record &r = *rec;
        std::lock_guard<std::mutex> lock(r.mutex);
        r.notable = false;
        r.properties.clear(g);
        g.take(r.configuration);
        g.take(r.payloadType);
        releaseHistory(r, g);
        r.written = 0;
        r.parents.clear(g);
        r.children.clear();
    }
}

void Registry::append(Record &rec, bool message, PB_INT kind, PB_OBJ *payload, const char *text, size_t bytes,
                      Garbage &g)
{
    // Longer texts are cut to what an entry can say it holds.
    if (bytes > UINT32_MAX / 2)
        bytes = UINT32_MAX / 2;
    const uint32_t size = entrySize(message, bytes);
    Chunk *c = rec.last;
    if (!c || c->capacity - c->tail < size) {
        // Chunks grow from small (most streams say little) to a size that keeps eviction fine-grained
        // against the budget.
        const int64_t budget = budget_.load(std::memory_order_relaxed);
        uint32_t largest = static_cast<uint32_t>(std::min<int64_t>(kLargestChunk, std::max<int64_t>(kSmallestLargestChunk, budget / 256)));
        uint32_t capacity = rec.nextCapacity ? rec.nextCapacity : kFirstChunk;
        if (capacity > largest)
            capacity = largest;
        rec.nextCapacity = capacity < largest ? capacity * 2 : largest;
        if (capacity < size)
            capacity = size;
        c = new (::operator new(sizeof(Chunk) + capacity)) Chunk;
        c->owner = &rec;
        c->capacity = capacity;
        c->charged = sizeof(Chunk) + capacity;
        if (rec.last)
            rec.last->next = c;
        else
            rec.first = c;
        rec.last = c;
        {
            std::lock_guard<std::mutex> lock(ageMutex_);
            c->older = newest_;
            if (newest_)
                newest_->newer = c;
            else
                oldest_ = c;
            newest_ = c;
        }
        charged_.fetch_add(static_cast<int64_t>(c->charged), std::memory_order_relaxed);
    }
    unsigned char *p = c->data() + c->tail;
    const uint32_t n = static_cast<uint32_t>(bytes), type = message ? 1 : 0;
    std::memcpy(p, &n, 4);
    std::memcpy(p + 4, &type, 4);
    if (message) {
        std::memcpy(p + 8, &kind, 8);
        pbObjRetain(payload);
        std::memcpy(p + 16, &payload, sizeof payload);
        std::memcpy(p + kMessageHead, text, bytes);
        if (const size_t cost = payloadCost(payload)) {
            c->charged += cost;
            charged_.fetch_add(static_cast<int64_t>(cost), std::memory_order_relaxed);
        }
    } else if (bytes) {
        std::memcpy(p + kTextHead, text, bytes);
    }
    c->tail += size;
    ++c->entries;
    ++rec.kept;
    ++rec.written;
    const PB_INT max = maxEvents.load(std::memory_order_relaxed);
    while (rec.kept > max)
        dropFront(rec, g);
}

void Registry::dropFront(Record &rec, Garbage &g)
{
    Chunk *c = rec.first;
    uint32_t size = 0;
    EntryView e = readEntry(c->data() + c->head, &size);
    g.object(e.payload);
    c->head += size;
    --c->entries;
    --rec.kept;
    if (c->entries)
        return;
    rec.first = c->next;
    if (!rec.first)
        rec.last = nullptr;
    unlinkAge(c);
    charged_.fetch_sub(static_cast<int64_t>(c->charged), std::memory_order_relaxed);
    g.chunk(c);
}

void Registry::unlinkAge(Chunk *c)
{
    std::lock_guard<std::mutex> lock(ageMutex_);
    (c->older ? c->older->newer : oldest_) = c->newer;
    (c->newer ? c->newer->older : newest_) = c->older;
    c->older = c->newer = nullptr;
}

void Registry::releaseHistory(Record &rec, Garbage &g)
{
    if (!rec.first)
        return;
    int64_t released = 0;
    {
        std::lock_guard<std::mutex> lock(ageMutex_);
        for (Chunk *c = rec.first; c; c = c->next) {
            (c->older ? c->older->newer : oldest_) = c->newer;
            (c->newer ? c->newer->older : newest_) = c->older;
            c->older = c->newer = nullptr;
            released += static_cast<int64_t>(c->charged);
        }
    }
    charged_.fetch_sub(released, std::memory_order_relaxed);
    for (Chunk *c = rec.first; c;) {
        Chunk *next = c->next;
        g.chunk(c);
        c = next;
    }
    rec.first = rec.last = nullptr;
    rec.kept = 0;
}

void Registry::evictFirst(Record &rec, Garbage &g)
{
    Chunk *c = rec.first;
    rec.first = c->next;
    if (!rec.first)
        rec.last = nullptr;
    rec.kept -= c->entries;
    (c->older ? c->older->newer : oldest_) = c->newer;
    (c->newer ? c->newer->older : newest_) = c->older;
    c->older = c->newer = nullptr;
    charged_.fetch_sub(static_cast<int64_t>(c->charged), std::memory_order_relaxed);
    g.chunk(c);
}

void Registry::enforceBudget()
{
    if (!overBudget())
        return;
    Garbage g;
    // One evictor at a time; the others go on writing, unless they write faster than it evicts:
    // an eighth over the budget, they wait their turn.
    const int64_t budget = budget_.load(std::memory_order_relaxed);
    std::unique_lock<std::mutex> evicting(evictMutex_, std::try_to_lock);
    if (!evicting) {
        if (charged_.load(std::memory_order_relaxed) <= budget + budget / 8)
            return;
        evicting.lock();
    }
    // Down to a little under the budget, so that eviction comes in batches, not on every chunk.
    const int64_t target = budget - budget / 16;
    int misses = 0;
    while (charged_.load(std::memory_order_relaxed) > target) {
        // The oldest chunk's record is looked up in the table (a record lets go of its history
        // before it leaves the table); its id is read under the age lock, which a record takes to
        // drop its chunks before it goes.
        PB_INT id = -1;
        {
            std::lock_guard<std::mutex> age(ageMutex_);
            if (oldest_)
                id = oldest_->owner->id;
        }
        if (id < 0)
            break;
        RecordPtr owner = find(id);
        if (!owner) {
            // It ended a moment ago and its chunks went with it; unless one is still the oldest.
            std::lock_guard<std::mutex> age(ageMutex_);
            if ((oldest_ && oldest_->owner->id == id) || ++misses > 64)
                break;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            std::lock_guard<std::mutex> age(ageMutex_);
            // Its first chunk is its oldest, and was the oldest of all a moment ago.
            if (owner->first)
                evictFirst(*owner, g);
        }
        g.record(std::move(owner));
    }
}

std::string utf8(PB_STRING *s)
{
    if (!s)
        return std::string();
    const PB_INT n = pbStringLength(s);
    const PB_CHAR *chars = pbStringBacking(s);
    std::string out;
    out.resize(static_cast<size_t>(n));
    for (PB_INT i = 0; i < n; ++i) {
        if (chars[i] >= 0x80) {
            PB_INT length = 0;
            char *c = pbStringConvertToCstr(s, &length);
            out.assign(c, static_cast<size_t>(length));
            pbMemFree(c);
            return out;
        }
        out[static_cast<size_t>(i)] = static_cast<char>(chars[i]);
    }
    return out;
}

std::string cstrUtf8(const char *text, PB_INT length)
{
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            pb::Ref<PB_STRING> s(pbStringCreateFromCstr(text, static_cast<PB_INT>(n)));
            return utf8(s.get());
        }
    }
    return std::string(text, n);
}

void appendOneLine(std::string &out, const char *text, size_t bytes)
{
    size_t i = 0;
    while (i < bytes) {
        // Runs that need no escape are appended whole.
        size_t run = i;
        while (run < bytes) {
            const unsigned char ch = static_cast<unsigned char>(text[run]);
            if (ch < 0x20 || ch == 0x7f || ch == '\\')
                break;
            ++run;
        }
        out.append(text + i, run - i);
        if (run == bytes)
            return;
        const unsigned char ch = static_cast<unsigned char>(text[run]);
        switch (ch) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escaped[4] = {'\\', 'x', hex[ch >> 4], hex[ch & 15]};
            out.append(escaped, 4);
        }
        }
        i = run + 1;
    }
}

std::string oneLine(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    appendOneLine(out, text.data(), text.size());
    return out;
}

std::string describePayload(PB_OBJ *payload)
{
    if (!payload)
        return "none";
    if (pbObjSort(payload) == pbBufferSort()) {
        PB_BUFFER *b = pbBufferFrom(payload);
        PB_INT n = pbBufferLength(b);
        std::string out = "PB_BUFFER " + std::to_string(n) + " bytes";
        if (n > 0) {
            const uint8_t *bytes = pbBufferBacking(b);
            out += " ";
            const PB_INT shown = n < 32 ? n : 32;
            for (PB_INT i = 0; i < shown; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
                out += hex;
            }
            if (shown < n)
                out += "...";
        }
        return out;
    }
    pb::Ref<PB_STRING> text(pbObjToString(payload));
    return oneLine(utf8(text.get()));
}

} // namespace tr

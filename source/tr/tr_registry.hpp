// The in-memory trace records behind streams and anchors.
//
// Locks: each record has its own mutex, so streams written on different threads do not meet. The
// table of records has one (taken to create, end and look up records), and the age list of history
// chunks has one (taken when a record starts or drops a chunk, and briefly by eviction). Order:
// evictor -> table -> record -> age list. Eviction (one thread at a time) reads the oldest
// chunk's record id under the age lock, lets go, finds the record in the table, then takes that
// record's lock and the age lock again. Nothing is released inside a lock: what a locked section lets go of goes
// into a Garbage, released when it goes out of scope after the locks (a payload's free function
// may take locks of its own, or write trace).
//
// History is stored compactly: text lines and messages are entries in chunks owned by the record,
// the text as UTF-8 bytes inside the chunk. All chunks count against one byte budget; when it is
// exceeded, the oldest chunks of all records go first.
#ifndef TR_REGISTRY_HPP
#define TR_REGISTRY_HPP

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace tr {

struct Record;
struct Pending;
using RecordPtr = std::shared_ptr<Record>;

// A block of history entries. Entries are [u32 bytes][u32 type] then, for messages, [i64 kind]
// [payload pointer], then the text bytes, padded to 8.
struct Chunk {
    Chunk *next = nullptr;                       // the record's next newer chunk
    Chunk *older = nullptr, *newer = nullptr;    // the age list of all chunks
    Record *owner = nullptr;
    uint32_t capacity = 0;
    uint32_t head = 0;                           // offset of the oldest live entry
    uint32_t tail = 0;                           // offset where the next entry goes
    uint32_t entries = 0;                        // live entries
    size_t charged = 0;                          // bytes counted against the budget

    unsigned char *data() { return reinterpret_cast<unsigned char *>(this + 1); }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(this + 1); }
};

// One entry as read back.
struct EntryView {
    bool message = false;
    PB_INT kind = 0;
    PB_OBJ *payload = nullptr;
    const char *text = nullptr;
    size_t bytes = 0;
};

// Objects, chunks and records let go of under a lock; released by the destructor.
class Garbage {
public:
    Garbage() = default;
    Garbage(const Garbage &) = delete;
    Garbage &operator=(const Garbage &) = delete;
    ~Garbage();
    void object(const void *obj)
    {
        if (obj)
            objects_.push_back(obj);
    }
    template <class T>
    void take(pb::Ref<T> &ref)
    {
        object(ref.detach());
    }
    void chunk(Chunk *c);
    void record(RecordPtr rec) { records_.push_back(std::move(rec)); }

private:
    std::vector<const void *> objects_;
    Chunk *chunks_ = nullptr;
    std::vector<RecordPtr> records_;
};

// An immutable text: property keys and record names. The few that streams use are interned for the
// life of the process (every channel sets the same keys), so a record holds a pointer, not a copy.
struct Text {
    uint32_t size;
    char *bytes() { return reinterpret_cast<char *>(this + 1); }
    const char *bytes() const { return reinterpret_cast<const char *>(this + 1); }
    std::string_view view() const { return std::string_view(bytes(), size); }
};

// The interned text equal to s, or null once the table is full (the caller then owns a copy).
const Text *internText(std::string_view s);
Text *copyText(std::string_view s);
void freeText(const Text *t);

// One property. A short ASCII string is kept as its bytes in the entry (a string object takes some
// 190 bytes, and every channel has a few addresses for values); other strings as the object.
struct Property {
    static constexpr size_t kInline = 16;
    enum Type : uint8_t { Inline, String, Bool, Store };
    const Text *key;
    uint32_t size;   // bytes of an Inline value
    Type type;
    bool flag;
    bool ownsKey;
    union {
        PB_OBJ *object; // String: PB_STRING, Store: PB_STORE (retained)
        char text[kInline];
    };
};

// A record's properties sorted by key in one array that grows one entry at a time (most records
// have one to three). Entries are moved as bytes.
class Properties {
public:
    Properties() = default;
    Properties(const Properties &) = delete;
    Properties &operator=(const Properties &) = delete;
    ~Properties();

    Property *find(std::string_view key);
    // The entry for key, made with type Bool when new (the caller sets it).
    Property &put(std::string_view key, Garbage &g);
    // Lets go of a value (objects into g).
    static void dropValue(Property &p, Garbage &g);
    void clear(Garbage &g);

private:
    size_t lowerBound(std::string_view key) const;
    Property *items_ = nullptr;
    uint32_t size_ = 0, capacity_ = 0;
};

struct Link {
    PB_INT parent = -1;
    PB_INT kind = 0;
    PB_INT position = 0;    // events the parent had written when the anchor was made
    pb::Ref<PB_STRING> annotation;
};

// A record's links to its parents. The first is kept in the record (a channel's record has one
// parent, and a vector of one link takes a block of its own); more go to a vector made for them.
class Parents {
public:
    Parents() = default;
    Parents(const Parents &) = delete;
    Parents &operator=(const Parents &) = delete;
    ~Parents() { delete rest_; }

    bool empty() const { return first_.parent < 0; }
    size_t size() const { return empty() ? 0 : 1 + (rest_ ? rest_->size() : 0); }
    const Link &front() const { return first_; }
    void push_back(Link &&link)
    {
        if (empty()) {
            first_.parent = link.parent;
            first_.kind = link.kind;
            first_.position = link.position;
            first_.annotation.reset(link.annotation.detach());
            return;
        }
        if (!rest_)
            rest_ = new std::vector<Link>;
        rest_->push_back(std::move(link));
    }
    // The annotations go into g.
    void clear(Garbage &g)
    {
        if (empty())
            return;
        g.take(first_.annotation);
        first_.parent = -1;
        first_.kind = first_.position = 0;
        if (rest_) {
            for (Link &l : *rest_)
                g.take(l.annotation);
            delete rest_;
            rest_ = nullptr;
        }
    }

private:
    Link first_;
    std::vector<Link> *rest_ = nullptr;
};

// The ids of a record's children, oldest first, in a ring that holds no memory until the second
// child (the first is kept in place of the ring's pointer: most records get none or one).
class ChildIds {
public:
    ChildIds() = default;
    ChildIds(const ChildIds &) = delete;
    ChildIds &operator=(const ChildIds &) = delete;
    ~ChildIds() { clear(); }

    size_t size() const { return size_; }
    PB_INT operator[](size_t i) const
    {
        return capacity_ <= 1 ? one_ : ring_[(head_ + i) % capacity_];
    }
    void push_back(PB_INT id)
    {
        if (size_ == 0 && capacity_ <= 1) {
            one_ = id;
            capacity_ = 1;
            size_ = 1;
            return;
        }
        if (size_ == capacity_)
            grow();
        ring_[(head_ + size_) % capacity_] = id;
        ++size_;
    }
    void pop_front()
    {
        if (size_ == 0)
            return;
        if (capacity_ > 1)
            head_ = (head_ + 1) % capacity_;
        --size_;
    }
    void clear()
    {
        if (capacity_ > 1)
            delete[] ring_;
        one_ = 0;
        head_ = size_ = capacity_ = 0;
    }

private:
    void grow()
    {
        // From two: a channel's record has two children for life (its socket and its stack).
        const uint32_t capacity = capacity_ < 2 ? 2 : capacity_ * 2;
        PB_INT *ring = new PB_INT[capacity];
        for (uint32_t i = 0; i < size_; ++i)
            ring[i] = (*this)[i];
        if (capacity_ > 1)
            delete[] ring_;
        ring_ = ring;
        head_ = 0;
        capacity_ = capacity;
    }

    union {
        PB_INT one_ = 0;   // capacity_ <= 1
        PB_INT *ring_;
    };
    uint32_t head_ = 0, size_ = 0, capacity_ = 0;
};

struct Record {
    Record(PB_INT id, std::string_view name);
    ~Record();

    const PB_INT id;
    std::string_view name() const { return name_->view(); }
    // Lines waiting for the trace file, made with the record's first line (most records are never
    // written while a file is open, so a record holds only a pointer until then); has its own lock.
    const std::shared_ptr<Pending> &pending() const;

    // Everything below is guarded by mutex (the small fields sit together, no padding between).
    std::mutex mutex;
    bool alive = true;
    bool notable = false;
    bool ownsName;        // set once when made (beside the flags, in their padding)
    uint32_t nextCapacity = 0;
    Properties properties;
    pb::Ref<PB_STORE> configuration;
    pb::Ref<PB_STRING> payloadType;
    Chunk *first = nullptr, *last = nullptr;
    PB_INT kept = 0;        // entries in the chunks
    PB_INT written = 0;     // text lines and messages ever written
    Parents parents;
    ChildIds children;

    // Calls f(const EntryView &) for each kept entry, oldest first.
    template <class F>
    void forEach(F f) const;

private:
    const Text *name_;
    mutable std::atomic<std::shared_ptr<Pending> *> pending_{nullptr};
};

// Moves value into slot (the runtime's Ref has no usable move assignment: its operator& is taken),
// handing the old value to the garbage.
template <class T>
void put(pb::Ref<T> &slot, pb::Ref<T> &&value, Garbage &g)
{
    g.take(slot);
    slot.reset(value.detach());
}

// The records by id, in creation order: a sorted deque (a map node per record costs 64 bytes, and
// a vector leaves the blocks it outgrew behind). A record taken out leaves a hole that keeps its id,
// so slots stay in place while a loop goes over them; settle() closes the holes once they are half.
class RecordTable {
public:
    size_t size() const { return items_.size() - holes_; }
    size_t slots() const { return items_.size(); }
    // Null for a hole.
    RecordPtr &slot(size_t i) { return items_[i].rec; }
    void insert(RecordPtr rec);
    // The slot holding id, or null.
    RecordPtr *find(PB_INT id);
    // Moves the record of a slot into g.
    void erase(RecordPtr &slot, Garbage &g)
    {
        g.record(std::move(slot));
        slot.reset();
        ++holes_;
    }
    void settle();

private:
    struct Entry {
        PB_INT id;
        RecordPtr rec;
    };
    std::deque<Entry> items_;
    size_t holes_ = 0;
};

class Registry {
public:
    static Registry &instance();

    static constexpr int64_t kDefaultBudget = 32 * 1024 * 1024;

    // Records.
    RecordPtr create(std::string_view name);
    // The stream of rec is being freed.
    void ended(const RecordPtr &rec);
    RecordPtr find(PB_INT id);
    // The records in creation order.
    std::vector<RecordPtr> records();
    void clear();

    // History; the caller holds rec.mutex.
    void append(Record &rec, bool message, PB_INT kind, PB_OBJ *payload, const char *text, size_t bytes,
                Garbage &g);
    void releaseHistory(Record &rec, Garbage &g);
    // Evicts the oldest history while over budget; the caller holds no trace lock.
    void enforceBudget();
    bool overBudget() const
    {
        return charged_.load(std::memory_order_relaxed) > budget_.load(std::memory_order_relaxed);
    }

    int64_t charged() const { return charged_.load(std::memory_order_relaxed); }
    int64_t budget() const { return budget_.load(std::memory_order_relaxed); }
    void setBudget(int64_t bytes);

    std::atomic<PB_INT> maxEvents{10000};
    std::atomic<PB_INT> maxStreams{10000};
    std::atomic<bool> keepFreed{false};

private:
    Registry();
    void dropFront(Record &rec, Garbage &g);
    // Takes the record's first chunk out; the caller holds rec.mutex and ageMutex_.
    void evictFirst(Record &rec, Garbage &g);
    void unlinkAge(Chunk *c);
    void trim(Garbage &g);

    std::mutex recordsMutex_;
    RecordTable records_;
    PB_INT ended_ = 0;                       // records of freed streams in records_
    std::atomic<PB_INT> nextId_{1};

    std::mutex evictMutex_;
    std::mutex ageMutex_;
    Chunk *oldest_ = nullptr, *newest_ = nullptr;
    std::atomic<int64_t> charged_{0};
    std::atomic<int64_t> budget_{kDefaultBudget};
};

// Reads an entry at p.
EntryView readEntry(const unsigned char *p, uint32_t *size);

template <class F>
void Record::forEach(F f) const
{
    for (const Chunk *c = first; c; c = c->next) {
        uint32_t off = c->head;
        while (off < c->tail) {
            uint32_t size = 0;
            EntryView e = readEntry(c->data() + off, &size);
            f(e);
            off += size;
        }
    }
}

// UTF-8 text of a string (empty for null), the way pbStringConvertToCstr gives it.
std::string utf8(PB_STRING *s);
// The text of a C string in the form a string made from it would give back (invalid sequences
// become U+FFFD), without making the string when it is plain ASCII.
std::string cstrUtf8(const char *text, PB_INT length);
// The text with control characters escaped so that it stays on one line.
std::string oneLine(const std::string &text);
void appendOneLine(std::string &out, const char *text, size_t bytes);
// Text of a payload for the trace file: buffers as length and leading bytes, others by their text.
std::string describePayload(PB_OBJ *payload);

} // namespace tr

#endif

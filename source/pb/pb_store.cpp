// Stores: an ordered list of (key, text or sub-store) entries. Small stores are searched linearly;
// larger ones keep a hash index (open addressing, linear probing) from key to entry slot so that
// building a big store from JSON stays linear. A delete leaves a hole in the slot list instead of
// moving the later entries, and takes its key out of the index by shifting back the probe run, so it
// costs O(1); while there are holes a Fenwick tree of live slots answers index access in O(log n), and
// once the holes outnumber the entries the list is compacted. The index is only ever changed by
// writers (which own an unshared store), so concurrent readers of a shared store never race.
#include "pb/pb_module.h"
#include "pb/pb_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"

namespace {

struct Entry {
    PB_STRING *key;  // null: a hole left by a delete
    PB_OBJ *value;   // a PB_STRING or a PB_STORE
    uint64_t hash;
    bool isStore;
};

// Above this many slots the hash index is kept.
constexpr size_t kIndexThreshold = 12;
// Holes are compacted away once they are more than the entries and at least this many.
constexpr size_t kMinHolesToCompact = 16;

} // namespace

struct PB_STORE {
    PB___OBJ_HEADER header;
    std::vector<Entry> slots;     // first-set order, with holes
    size_t live = 0;              // entries (slots that are no hole)
    // Index: 0 is free, else the slot + 1 in the low half and the hash's high half above it.
    std::vector<uint64_t> table;  // empty, or a power of two at least twice the slots
    // Live slots counted in a Fenwick tree (1-based), kept only while there are holes.
    std::vector<uint32_t> fenwick;
};

static void pb___StoreFree(PB_OBJ *obj);
static PB_INT pb___StoreCompare(PB_OBJ *a, PB_OBJ *b);
static PB_STRING *pb___StoreToString(PB_OBJ *obj);

PB_EXPORT extern const PB_SORT pb___sort_PB_STORE = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_STORE", pb___StoreFree, pb___StoreCompare,
    pb___StoreToString, {}};
PB_TYPE_DEFINE(pbStore, PB_STORE, pb___sort_PB_STORE)

namespace {

// Over code points; C is PB_CHAR, or uint8_t for ASCII text (whose bytes are its code points).
template <class C>
uint64_t hashChars(const C *c, PB_INT n)
{
    uint64_t h = 14695981039346656037ull;
    for (PB_INT i = 0; i < n; ++i) {
        h ^= c[i];
        h *= 1099511628211ull;
    }
    // Mixed so that both the low bits (the table position) and the high ones (the tag) spread.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

uint64_t hashKey(PB_STRING *key) { return hashChars(pbStringBacking(key), pbStringLength(key)); }

bool keysEqual(PB_STRING *a, PB_STRING *b)
{
    if (a == b)
        return true;
    PB_INT n = pbStringLength(a);
    if (n != pbStringLength(b))
        return false;
    const PB_CHAR *ca = pbStringBacking(a), *cb = pbStringBacking(b);
    for (PB_INT i = 0; i < n; ++i)
        if (ca[i] != cb[i])
            return false;
    return true;
}

PB_INT compareKeys(PB_STRING *a, PB_STRING *b)
{
    PB_INT na = pbStringLength(a), nb = pbStringLength(b);
    const PB_CHAR *ca = pbStringBacking(a), *cb = pbStringBacking(b);
    for (PB_INT i = 0; i < na && i < nb; ++i)
        if (ca[i] != cb[i])
            return ca[i] < cb[i] ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

inline uint64_t tagOf(uint64_t hash) { return hash & 0xFFFFFFFF00000000ull; }
inline size_t slotOf(uint64_t cell) { return static_cast<size_t>(cell & 0xFFFFFFFFu) - 1; }

void tablePut(std::vector<uint64_t> &table, uint64_t hash, size_t slot)
{
    const size_t mask = table.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    while (table[at])
        at = (at + 1) & mask;
    table[at] = tagOf(hash) | (slot + 1);
}

// Builds the index anew for the current slots (none when few).
void rebuildIndex(PB_STORE *s)
{
    s->table.clear();
    if (s->slots.size() <= kIndexThreshold)
        return;
    size_t size = 32;
    while (size < 2 * s->slots.size())
        size *= 2;
    s->table.assign(size, 0);
    for (size_t i = 0; i < s->slots.size(); ++i)
        if (s->slots[i].key)
            tablePut(s->table, s->slots[i].hash, i);
}

// Table position of key, or -1; its slot in *slot.
PB_INT findCell(PB_STORE *s, PB_STRING *key, uint64_t hash, size_t *slot)
{
    const size_t mask = s->table.size() - 1;
    const uint64_t tag = tagOf(hash);
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        uint64_t cell = s->table[at];
        if (!cell)
            return -1;
        if (tagOf(cell) == tag) {
            const Entry &e = s->slots[slotOf(cell)];
            if (e.hash == hash && keysEqual(e.key, key)) {
                *slot = slotOf(cell);
                return static_cast<PB_INT>(at);
            }
        }
    }
}

// Frees a table cell; later cells of its probe run move back so that every key stays reachable.
void tableErase(std::vector<uint64_t> &table, size_t at, const std::vector<Entry> &slots)
{
    const size_t mask = table.size() - 1;
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; table[next]; next = (next + 1) & mask) {
        size_t home = static_cast<size_t>(slots[slotOf(table[next])].hash) & mask;
        // The cell at next may fill the hole unless its home lies cyclically in (hole, next].
        bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!stays) {
            table[hole] = table[next];
            hole = next;
        }
    }
    table[hole] = 0;
}

// Slot of the ASCII key, or -1: C-string reads find their entry without creating a key string.
PB_INT findSlotAscii(PB_STORE *s, const uint8_t *key, PB_INT n)
{
    auto equal = [key, n](PB_STRING *k) {
        if (pbStringLength(k) != n)
            return false;
        const PB_CHAR *c = pbStringBacking(k);
        for (PB_INT i = 0; i < n; ++i)
            if (c[i] != key[i])
                return false;
        return true;
    };
    if (s->table.empty()) {
        for (size_t i = 0; i < s->slots.size(); ++i)
            if (s->slots[i].key && equal(s->slots[i].key))
                return (PB_INT)i;
        return -1;
    }
    const uint64_t hash = hashChars(key, n);
    const size_t mask = s->table.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        uint64_t cell = s->table[at];
        if (!cell)
            return -1;
        if (tagOf(cell) == tagOf(hash)) {
            const Entry &e = s->slots[slotOf(cell)];
            if (e.hash == hash && equal(e.key))
                return (PB_INT)slotOf(cell);
        }
    }
}

// Slot of key, or -1.
PB_INT findSlot(PB_STORE *s, PB_STRING *key)
{
    if (s->table.empty()) {
        for (size_t i = 0; i < s->slots.size(); ++i)
            if (s->slots[i].key && keysEqual(s->slots[i].key, key))
                return (PB_INT)i;
        return -1;
    }
    size_t slot;
    return findCell(s, key, hashKey(key), &slot) < 0 ? -1 : (PB_INT)slot;
}

// Fenwick tree over the slots: 1 for an entry, 0 for a hole.
void fenwickAdd(std::vector<uint32_t> &f, size_t slot, int32_t delta)
{
    for (size_t i = slot + 1; i < f.size(); i += i & (0 - i))
        f[i] += static_cast<uint32_t>(delta);
}

size_t fenwickPrefix(const std::vector<uint32_t> &f, size_t n)  // entries in slots [0, n)
{
    size_t sum = 0;
    for (size_t i = n; i > 0; i -= i & (0 - i))
        sum += f[i];
    return sum;
}

void fenwickBuild(PB_STORE *s)
{
    std::vector<uint32_t> &f = s->fenwick;
    f.assign(s->slots.size() + 1, 0);
    for (size_t i = 1; i < f.size(); ++i) {
        f[i] += s->slots[i - 1].key ? 1 : 0;
        size_t parent = i + (i & (0 - i));
        if (parent < f.size())
            f[parent] += f[i];
    }
}

void fenwickAppend(std::vector<uint32_t> &f, bool live)
{
    size_t i = f.size();
    size_t low = i & (0 - i);
    f.push_back(static_cast<uint32_t>((live ? 1 : 0) + fenwickPrefix(f, i - 1) - fenwickPrefix(f, i - low)));
}

// The slot of the entry at index (0 <= index < live).
size_t slotAt(PB_STORE *s, size_t index)
{
    if (s->live == s->slots.size())
        return index;
    const std::vector<uint32_t> &f = s->fenwick;
    size_t pos = 0, step = 1;
    while (step * 2 < f.size())
        step *= 2;
    size_t left = index + 1;
    for (; step; step /= 2)
        if (pos + step < f.size() && f[pos + step] < left) {
            pos += step;
            left -= f[pos];
        }
    return pos;  // the 1-based position pos + 1 holds the entry
}

// Removes the holes: the entries close up in their order.
void compact(PB_STORE *s)
{
    size_t to = 0;
    for (size_t i = 0; i < s->slots.size(); ++i)
        if (s->slots[i].key)
            s->slots[to++] = s->slots[i];
    s->slots.resize(to);
    s->fenwick.clear();
    s->fenwick.shrink_to_fit();
    rebuildIndex(s);
}


pb::Ref<PB_STRING> cstrKey(const char *key, PB_INT length)
{
    PB_ASSERT(key);
    return pb::Ref<PB_STRING>(pbStringCreateFromCstr(key, length));
}

// The entry for a C-string key, or null.
const Entry *entryForCstr(PB_STORE *s, const char *key, PB_INT length)
{
    PB_ASSERT(s);
    PB_ASSERT(key);
    const PB_INT n = length < 0 ? (PB_INT)std::strlen(key) : length;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(key);
    bool ascii = true;
    for (PB_INT i = 0; i < n && ascii; ++i)
        ascii = bytes[i] < 0x80;
    PB_INT at = ascii ? findSlotAscii(s, bytes, n) : findSlot(s, cstrKey(key, length).get());
    return at < 0 ? nullptr : &s->slots[(size_t)at];
}

// Makes *s private to the caller before a change.
void makeWritable(PB_STORE **s)
{
    PB_ASSERT(s && *s);
    if (pbObjShared(*s)) {
        PB_STORE *copy = pbStoreCreateFrom(*s);
        pbStoreRelease(*s);
        *s = copy;
    }
}

// Takes over the reference to value.
void setEntry(PB_STORE **s, PB_STRING *key, PB_OBJ *value, bool isStore)
{
    makeWritable(s);
    PB_STORE *st = *s;
    const uint64_t hash = hashKey(key);
    size_t at = 0;
    bool found;
    if (st->table.empty()) {
        PB_INT slot = findSlot(st, key);
        found = slot >= 0;
        at = (size_t)slot;
    } else {
        found = findCell(st, key, hash, &at) >= 0;
    }
    if (found) {
        Entry &e = st->slots[at];
        PB_OBJ *old = e.value;
        e.value = value;
        e.isStore = isStore;
        pbObjRelease(old);
        return;
    }
    PB_ASSERT(st->slots.size() < 0xFFFFFFFEu);
    pbObjRetain(key);
    st->slots.push_back(Entry{key, value, hash, isStore});
    ++st->live;
    if (!st->fenwick.empty())
        fenwickAppend(st->fenwick, true);
    if (st->table.empty() ? st->slots.size() > kIndexThreshold : 2 * st->slots.size() > st->table.size())
        rebuildIndex(st);
    else if (!st->table.empty())
        tablePut(st->table, hash, st->slots.size() - 1);
}

const Entry &entryAt(PB_STORE *s, PB_INT index)
{
    PB_ASSERT(s);
    PB_ASSERT(index >= 0 && (size_t)index < s->live);
    return s->slots[slotAt(s, (size_t)index)];
}

PB_STRING *valueOf(const Entry &e)
{
    if (e.isStore)
        return nullptr;
    pbObjRetain(e.value);
    return reinterpret_cast<PB_STRING *>(e.value);
}

PB_STORE *storeOf(const Entry &e)
{
    if (!e.isStore)
        return nullptr;
    pbObjRetain(e.value);
    return reinterpret_cast<PB_STORE *>(e.value);
}

// The key the next array element gets: the entry count, or the first free index after it.
PB_STRING *nextIndexKey(PB_STORE *s)
{
    for (PB_INT n = (PB_INT)s->live;; ++n) {
        PB_STRING *key = pbStringCreateFormatCstr("%i", -1, n);
        if (findSlot(s, key) < 0)
            return key;
        pbStringRelease(key);
    }
}

// Optional sign, then decimal digits or "0x"/"0X" and hexadecimal digits, nothing else.
bool parseInt(PB_STRING *text, PB_INT *value)
{
    const PB_CHAR *c = pbStringBacking(text);
    PB_INT n = pbStringLength(text), i = 0;
    bool negative = false;
    if (i < n && (c[i] == '+' || c[i] == '-'))
        negative = c[i++] == '-';
    unsigned base = 10;
    if (i + 1 < n && c[i] == '0' && (c[i + 1] == 'x' || c[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    // Magnitude limit: 2^63 for negative values, 2^63 - 1 otherwise.
    const uint64_t limit = negative ? (uint64_t)PB_INT_MAX + 1 : (uint64_t)PB_INT_MAX;
    uint64_t acc = 0;
    for (; i < n; ++i) {
        PB_CHAR ch = c[i];
        unsigned d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return false;
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    *value = negative ? (PB_INT)(0 - acc) : (PB_INT)acc;
    return true;
}

bool parseBool(PB_STRING *text, PB_BOOL *value)
{
    if (pbStringEqualsCstr(text, "true", 4))
        *value = PB_TRUE;
    else if (pbStringEqualsCstr(text, "false", 5))
        *value = PB_FALSE;
    else
        return false;
    return true;
}

} // namespace

static void pb___StoreFree(PB_OBJ *obj)
{
    PB_STORE *s = reinterpret_cast<PB_STORE *>(obj);
    for (Entry &e : s->slots)
        if (e.key) {
            pbObjRelease(e.key);
            pbObjRelease(e.value);
        }
    pb::destroy<PB_STORE>(obj);
}

static PB_INT pb___StoreCompare(PB_OBJ *a, PB_OBJ *b)
{
    PB_STORE *sa = reinterpret_cast<PB_STORE *>(a), *sb = reinterpret_cast<PB_STORE *>(b);
    for (size_t i = 0, j = 0;; ++i, ++j) {
        while (i < sa->slots.size() && !sa->slots[i].key)
            ++i;
        while (j < sb->slots.size() && !sb->slots[j].key)
            ++j;
        if (i == sa->slots.size() || j == sb->slots.size())
            break;
        const Entry &ea = sa->slots[i], &eb = sb->slots[j];
        if (PB_INT c = compareKeys(ea.key, eb.key))
            return c;
        if (ea.isStore != eb.isStore)
            return ea.isStore ? 1 : -1;
        PB_INT c = ea.isStore ? pb___StoreCompare(ea.value, eb.value)
                              : compareKeys(reinterpret_cast<PB_STRING *>(ea.value),
                                            reinterpret_cast<PB_STRING *>(eb.value));
        if (c)
            return c;
    }
    return sa->live < sb->live ? -1 : (sa->live > sb->live ? 1 : 0);
}

static PB_STRING *pb___StoreToString(PB_OBJ *obj)
{
    return pbStoreEncodeJson(reinterpret_cast<PB_STORE *>(obj), PB_FALSE);
}

PB_STORE *pbStoreCreate(void)
{
    return pb::create<PB_STORE>(&pb___sort_PB_STORE);
}

PB_STORE *pbStoreCreateFrom(PB_STORE *source)
{
    PB_ASSERT(source);
    // The copy leaves the holes behind.
    PB_STORE *s = pbStoreCreate();
    s->slots.reserve(source->live);
    for (const Entry &e : source->slots)
        if (e.key) {
            pbObjRetain(e.key);
            pbObjRetain(e.value);
            s->slots.push_back(e);
        }
    s->live = s->slots.size();
    if (source->live == source->slots.size())
        s->table = source->table;
    else
        rebuildIndex(s);
    return s;
}

PB_INT pbStoreLength(PB_STORE *s)
{
    PB_ASSERT(s);
    return (PB_INT)s->live;
}

PB_STRING *pbStoreKeyAt(PB_STORE *s, PB_INT index)
{
    PB_STRING *key = entryAt(s, index).key;
    pbObjRetain(key);
    return key;
}

PB_STRING *pbStoreValueAt(PB_STORE *s, PB_INT index) { return valueOf(entryAt(s, index)); }
PB_STORE *pbStoreStoreAt(PB_STORE *s, PB_INT index) { return storeOf(entryAt(s, index)); }

PB_BOOL pbStoreHas(PB_STORE *s, PB_STRING *key)
{
    PB_ASSERT(s && key);
    return findSlot(s, key) >= 0;
}

PB_BOOL pbStoreHasCstr(PB_STORE *s, const char *key, PB_INT length)
{
    return entryForCstr(s, key, length) != nullptr;
}

PB_STRING *pbStoreValue(PB_STORE *s, PB_STRING *key)
{
    PB_ASSERT(s && key);
    PB_INT at = findSlot(s, key);
    return at < 0 ? nullptr : valueOf(s->slots[(size_t)at]);
}

PB_STRING *pbStoreValueCstr(PB_STORE *s, const char *key, PB_INT length)
{
    const Entry *e = entryForCstr(s, key, length);
    return e ? valueOf(*e) : nullptr;
}

PB_STORE *pbStoreStore(PB_STORE *s, PB_STRING *key)
{
    PB_ASSERT(s && key);
    PB_INT at = findSlot(s, key);
    return at < 0 ? nullptr : storeOf(s->slots[(size_t)at]);
}

PB_STORE *pbStoreStoreCstr(PB_STORE *s, const char *key, PB_INT length)
{
    const Entry *e = entryForCstr(s, key, length);
    return e ? storeOf(*e) : nullptr;
}

PB_BOOL pbStoreValueInt(PB_STORE *s, PB_INT *value, PB_STRING *key)
{
    PB_ASSERT(value);
    pb::Ref<PB_STRING> text(pbStoreValue(s, key));
    return text && parseInt(text.get(), value);
}

PB_BOOL pbStoreValueIntCstr(PB_STORE *s, PB_INT *value, const char *key, PB_INT length)
{
    PB_ASSERT(value);
    const Entry *e = entryForCstr(s, key, length);
    return e && !e->isStore && parseInt(reinterpret_cast<PB_STRING *>(e->value), value);
}

PB_BOOL pbStoreValueBool(PB_STORE *s, PB_BOOL *value, PB_STRING *key)
{
    PB_ASSERT(value);
    pb::Ref<PB_STRING> text(pbStoreValue(s, key));
    return text && parseBool(text.get(), value);
}

PB_BOOL pbStoreValueBoolCstr(PB_STORE *s, PB_BOOL *value, const char *key, PB_INT length)
{
    PB_ASSERT(value);
    const Entry *e = entryForCstr(s, key, length);
    return e && !e->isStore && parseBool(reinterpret_cast<PB_STRING *>(e->value), value);
}

PB_BOOL pbStoreTryParseInt(PB_STRING *text, PB_INT *value)
{
    PB_ASSERT(text && value);
    return parseInt(text, value);
}

void pbStoreSetValue(PB_STORE **s, PB_STRING *key, PB_STRING *value)
{
    PB_ASSERT(key && value);
    pbObjRetain(value);
    setEntry(s, key, reinterpret_cast<PB_OBJ *>(value), false);
}

void pbStoreSetValueCstr(PB_STORE **s, const char *key, PB_INT length, PB_STRING *value)
{
    pbStoreSetValue(s, cstrKey(key, length).get(), value);
}

void pbStoreSetValueCstrCstr(PB_STORE **s, const char *key, PB_INT keyLength, const char *value,
                             PB_INT valueLength)
{
    PB_ASSERT(value);
    pb::Ref<PB_STRING> v(pbStringCreateFromCstr(value, valueLength));
    pbStoreSetValue(s, cstrKey(key, keyLength).get(), v.get());
}

void pbStoreSetValueInt(PB_STORE **s, PB_STRING *key, PB_INT value)
{
    pb::Ref<PB_STRING> v(pbStringCreateFormatCstr("%i", -1, value));
    pbStoreSetValue(s, key, v.get());
}

void pbStoreSetValueIntCstr(PB_STORE **s, const char *key, PB_INT length, PB_INT value)
{
    pbStoreSetValueInt(s, cstrKey(key, length).get(), value);
}

void pbStoreSetValueBool(PB_STORE **s, PB_STRING *key, PB_BOOL value)
{
    pb::Ref<PB_STRING> v(value ? pbStringCreateFromCstr("true", 4) : pbStringCreateFromCstr("false", 5));
    pbStoreSetValue(s, key, v.get());
}

void pbStoreSetValueBoolCstr(PB_STORE **s, const char *key, PB_INT length, PB_BOOL value)
{
    pbStoreSetValueBool(s, cstrKey(key, length).get(), value);
}

void pbStoreSetStore(PB_STORE **s, PB_STRING *key, PB_STORE *value)
{
    PB_ASSERT(key && value);
    // Retained before the shared check: storing a store into itself then copies it first
    // instead of making a cycle.
    pbObjRetain(value);
    setEntry(s, key, reinterpret_cast<PB_OBJ *>(value), true);
}

void pbStoreSetStoreCstr(PB_STORE **s, const char *key, PB_INT length, PB_STORE *value)
{
    pbStoreSetStore(s, cstrKey(key, length).get(), value);
}

void pbStoreDel(PB_STORE **s, PB_STRING *key)
{
    PB_ASSERT(s && *s && key);
    if (findSlot(*s, key) < 0)
        return;
    makeWritable(s);
    PB_STORE *st = *s;
    size_t at;
    if (st->table.empty()) {
        at = (size_t)findSlot(st, key);
    } else {
        PB_INT cell = findCell(st, key, hashKey(key), &at);
        tableErase(st->table, (size_t)cell, st->slots);
    }
    Entry e = st->slots[at];
    st->slots[at].key = nullptr;
    st->slots[at].value = nullptr;
    --st->live;
    if (at + 1 == st->slots.size()) {
        // The last entry: no hole, and the holes before it go too.
        while (!st->slots.empty() && !st->slots.back().key)
            st->slots.pop_back();
        if (st->live == st->slots.size())
            st->fenwick.clear();
        else
            st->fenwick.resize(st->slots.size() + 1);
    } else if (st->fenwick.empty()) {
        fenwickBuild(st);
    } else {
        fenwickAdd(st->fenwick, at, -1);
    }
    const size_t holes = st->slots.size() - st->live;
    if (holes >= kMinHolesToCompact && holes > st->live)
        compact(st);
    else if (st->table.empty() != (st->slots.size() <= kIndexThreshold))
        rebuildIndex(st);
    pbObjRelease(e.key);
    pbObjRelease(e.value);
}

void pbStoreDelCstr(PB_STORE **s, const char *key, PB_INT length)
{
    pbStoreDel(s, cstrKey(key, length).get());
}

void pbStoreClear(PB_STORE **s)
{
    PB_ASSERT(s && *s);
    if (pbObjShared(*s)) {
        pbStoreRelease(*s);
        *s = pbStoreCreate();
        return;
    }
    for (Entry &e : (*s)->slots)
        if (e.key) {
            pbObjRelease(e.key);
            pbObjRelease(e.value);
        }
    (*s)->slots.clear();
    (*s)->live = 0;
    (*s)->table.clear();
    (*s)->fenwick.clear();
}

void pbStoreAppendStore(PB_STORE **s, PB_STORE *element)
{
    PB_ASSERT(s && *s && element);
    pb::Ref<PB_STRING> key(nextIndexKey(*s));
    pbStoreSetStore(s, key.get(), element);
}

void pbStoreAppendValue(PB_STORE **s, PB_STRING *element)
{
    PB_ASSERT(s && *s && element);
    pb::Ref<PB_STRING> key(nextIndexKey(*s));
    pbStoreSetValue(s, key.get(), element);
}

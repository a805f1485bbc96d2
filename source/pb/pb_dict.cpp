// Dictionaries: a B+-tree whose inner nodes keep the entry count of each child, so that lookups,
// inserts, deletes and index access are all O(log n). Leaves are linked in key order; a per-thread
// cursor remembers the last leaf read by index, which makes reading entry after entry by index O(1)
// amortised. Probes by integer or C string are compared against the stored keys directly, in the order
// the key objects have, so lookups never create a key object (inserts create one only for a new key).
#include "pb/pb_module.h"
#include "pb/pb_dict.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "pb/pb_string_imp.hpp"
#include "pb/pb_thread_local_imp.hpp"

#include <atomic>
#include <cstring>
#include <new>

// The sorts of the keys compared inline (pb_string.cpp, pb_boxed_int.cpp).
PB_EXPORT extern const PB_SORT pb___sort_PB_STRING;
PB_EXPORT extern const PB_SORT pb___sort_PB_BOXED_INT;

namespace {

// Sort descriptors serve as keys; they are static objects in read-only memory whose count must not
// be touched, so keys and values are held through these.
inline bool isStatic(const PB_OBJ *o) { return o->header.kind != PB___OBJ_KIND_DYNAMIC; }
inline void hold(PB_OBJ *o)
{
    if (!isStatic(o))
        pbObjRetain(o);
}
inline void drop(PB_OBJ *o)
{
    if (!isStatic(o))
        pbObjRelease(o);
}
// A new reference for the caller, except for static objects (which are never freed).
inline PB_OBJ *share(PB_OBJ *o)
{
    hold(o);
    return o;
}

struct Entry {
    PB_OBJ *key;   // never null; one reference
    PB_OBJ *value; // never null; one reference
};

// Leaves hold up to kLeafMax entries, inner nodes up to kInnerMax children; one more slot each takes
// the entry that overflows a node just before it is split. Below a third of that a node is merged
// with or refilled from a neighbour.
constexpr int kLeafMax = 64;
constexpr int kInnerMax = 32;
constexpr int kLeafMin = kLeafMax / 3;
constexpr int kInnerMin = kInnerMax / 3;
// A dictionary whose root is a leaf starts small and grows its leaf up to kLeafMax: most dictionaries
// hold a handful of entries.
constexpr int kFirstLeafCap = 4;
// More levels than any dictionary that fits in memory can have (every inner node but the root has at
// least kInnerMin children).
constexpr int kMaxDepth = 40;

struct Node {
    bool leaf;
    int n; // entries (leaf) or children (inner)
};

struct Leaf : Node {
    int cap; // entries before the leaf must grow or split
    Leaf *prev, *next;
    Entry e[1]; // cap + 1 entries are allocated
};

struct Inner : Node {
    // keys[i] (i >= 1) is the smallest key under kids[i], the very object its leaf holds (so it needs
    // no reference of its own, and a deleted key is released at once).
    PB_OBJ *keys[kInnerMax + 1];
    Node *kids[kInnerMax + 1];
    PB_INT counts[kInnerMax + 1];  // entries under kids[i]
};

Leaf *newLeaf(int cap)
{
    void *mem = ::operator new(sizeof(Leaf) + sizeof(Entry) * static_cast<size_t>(cap));
    Leaf *l = static_cast<Leaf *>(mem);
    l->leaf = true;
    l->n = 0;
    l->cap = cap;
    l->prev = l->next = nullptr;
    return l;
}

Inner *newInner()
{
    Inner *in = new Inner;
    in->leaf = false;
    in->n = 0;
    in->keys[0] = nullptr;
    return in;
}

void freeTree(Node *node)
{
    if (node->leaf) {
        Leaf *l = static_cast<Leaf *>(node);
        for (int i = 0; i < l->n; ++i) {
            drop(l->e[i].key);
            drop(l->e[i].value);
        }
        ::operator delete(l);
        return;
    }
    Inner *in = static_cast<Inner *>(node);
    for (int i = 0; i < in->n; ++i)
        freeTree(in->kids[i]);
    delete in;
}

PB_INT countOf(Node *node)
{
    if (node->leaf)
        return node->n;
    Inner *in = static_cast<Inner *>(node);
    PB_INT c = 0;
    for (int i = 0; i < in->n; ++i)
        c += in->counts[i];
    return c;
}

// Unique over the process's life: a cursor that names a dictionary and its stamp can only match that
// dictionary in that state, even after the memory is reused. Each thread takes stamps in blocks.
std::atomic<uint64_t> nextStampBlock{1};
constexpr uint64_t kStampBlock = 1u << 16;

uint64_t newStamp()
{
    struct Stamps {
        uint64_t next = 0, end = 0;
    };
    // Per-thread state stays off the static TLS block (pb_thread_local_imp.hpp).
    auto &[next, end] = pb::imp::threadLocal<Stamps>();
    if (next == end) {
        next = nextStampBlock.fetch_add(kStampBlock, std::memory_order_relaxed);
        end = next + kStampBlock;
    }
    return next++;
}

} // namespace

struct PB_DICT {
    PB___OBJ_HEADER header;
    Node *root;     // null when empty
    Leaf *first;    // leftmost leaf
    PB_INT size;
    uint64_t stamp; // changes with every change of the entries
};

namespace {

// The last leaf this thread read by index, and the index of its first entry.
struct Cursor {
    const PB_DICT *dict = nullptr;
    uint64_t stamp = 0;
    const Leaf *leaf = nullptr;
    PB_INT start = 0;
};

constexpr const PB_SORT *kStringSort = &pb___sort_PB_STRING;
constexpr const PB_SORT *kIntSort = &pb___sort_PB_BOXED_INT;

inline const PB_SORT *sortOf(const PB_OBJ *o) { return o->header.kind == PB___OBJ_KIND_DYNAMIC ? o->header.sort : nullptr; }
inline int sign(PB_INT c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

inline int compareChars(const PB_CHAR *a, PB_INT na, const PB_CHAR *b, PB_INT nb)
{
    PB_INT n = na < nb ? na : nb;
    for (PB_INT i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

inline PB_INT intOf(const PB_OBJ *o) { return pbBoxedIntValue(reinterpret_cast<PB_BOXED_INT *>(const_cast<PB_OBJ *>(o))); }
inline const PB_STRING *strOf(const PB_OBJ *o) { return reinterpret_cast<const PB_STRING *>(o); }

// The order pbObjCompare gives objects of different sorts, for a stored key of sort `a` against a
// probe of the non-null sort `b`.
int crossSort(const PB_SORT *a, const PB_SORT *b)
{
    if (!a)
        return -1;
    int c = std::strcmp(a->name, b->name);
    if (c)
        return c < 0 ? -1 : 1;
    return a < b ? -1 : 1;
}

// Probes: compare(k) orders a stored key k against the probe as pbObjCompare(k, probe key) would;
// make() gives the key object to store for a new entry (one reference).
struct ObjProbe {
    PB_OBJ *obj;
    const PB_SORT *sort;
    explicit ObjProbe(PB_OBJ *o) : obj(o), sort(sortOf(o)) {}
    int compare(const PB_OBJ *k) const
    {
        const PB_SORT *ks = sortOf(k);
        if (ks == sort && ks) {
            if (ks == kStringSort)
                return compareChars(strOf(k)->chars, strOf(k)->length, strOf(obj)->chars, strOf(obj)->length);
            if (ks == kIntSort) {
                PB_INT a = intOf(k), b = intOf(obj);
                return a < b ? -1 : (a > b ? 1 : 0);
            }
        }
        return sign(pbObjCompare(k, obj));
    }
    PB_OBJ *make() const { return share(obj); }
};

struct IntProbe {
    PB_INT value;
    int compare(const PB_OBJ *k) const
    {
        const PB_SORT *ks = sortOf(k);
        if (ks != kIntSort)
            return crossSort(ks, kIntSort);
        PB_INT a = intOf(k);
        return a < value ? -1 : (a > value ? 1 : 0);
    }
    PB_OBJ *make() const { return pbBoxedIntObj(pbBoxedIntCreate(value)); }
};

struct CharsProbe {
    const PB_CHAR *chars;
    PB_INT length;
    int compare(const PB_OBJ *k) const
    {
        const PB_SORT *ks = sortOf(k);
        if (ks != kStringSort)
            return crossSort(ks, kStringSort);
        return compareChars(strOf(k)->chars, strOf(k)->length, chars, length);
    }
    PB_OBJ *make() const { return pbStringObj(pbStringCreateFromChars(chars, length)); }
};

// An ASCII C string: its bytes are its code points.
struct AsciiProbe {
    const uint8_t *bytes;
    PB_INT length;
    int compare(const PB_OBJ *k) const
    {
        const PB_SORT *ks = sortOf(k);
        if (ks != kStringSort)
            return crossSort(ks, kStringSort);
        const PB_CHAR *c = strOf(k)->chars;
        PB_INT nk = strOf(k)->length, n = nk < length ? nk : length;
        for (PB_INT i = 0; i < n; ++i)
            if (c[i] != bytes[i])
                return c[i] < bytes[i] ? -1 : 1;
        return nk < length ? -1 : (nk > length ? 1 : 0);
    }
    PB_OBJ *make() const { return pbStringObj(pbStringCreateFromCstr(reinterpret_cast<const char *>(bytes), length)); }
};

// Runs f with the probe for a C string key: ASCII as it is, other text decoded (invalid UTF-8 to
// U+FFFD, as pbStringCreateFromCstr does) into a buffer on the stack, or on the heap when long.
template <class F>
auto withCstrProbe(const char *key, PB_INT length, F f)
{
    PB_ASSERT(key || length == 0);
    PB_INT n = pb::str::cstrLength(key, length);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(key);
    bool ascii = true;
    for (PB_INT i = 0; i < n && ascii; ++i)
        ascii = bytes[i] < 0x80;
    if (ascii)
        return f(AsciiProbe{bytes, n});
    constexpr PB_INT kStack = 128;
    PB_CHAR stack[kStack];
    PB_STRING view; // only its character fields are used, by the decoder
    view.chars = n <= kStack ? stack : static_cast<PB_CHAR *>(pbMemAlloc(n * static_cast<PB_INT>(sizeof(PB_CHAR))));
    view.length = 0;
    view.capacity = n <= kStack ? kStack : n;
    pb::str::appendUtf8(&view, bytes, n);
    struct Free {
        PB_CHAR *p;
        ~Free() { pbMemFree(p); }
    } heap{view.chars == stack ? nullptr : view.chars};
    return f(CharsProbe{view.chars, view.length});
}

// Where a descent went: the inner nodes on the way and the child taken in each.
struct Path {
    Inner *node[kMaxDepth];
    int child[kMaxDepth];
    int depth = 0;
    Leaf *leaf = nullptr;
    int pos = 0;       // in leaf
    PB_INT index = 0;  // of pos in the whole dictionary
};

// Descends to the leaf position of the first key not below the probe; true when it equals the probe.
template <class P>
bool descend(const PB_DICT *d, const P &probe, Path &path)
{
    Node *node = d->root;
    PB_INT index = 0;
    while (!node->leaf) {
        Inner *in = static_cast<Inner *>(node);
        // The last child whose lower key is not above the probe.
        int lo = 1, hi = in->n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (probe.compare(in->keys[mid]) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        int c = lo - 1;
        for (int i = 0; i < c; ++i)
            index += in->counts[i];
        PB_ASSERT(path.depth < kMaxDepth);
        path.node[path.depth] = in;
        path.child[path.depth++] = c;
        node = in->kids[c];
    }
    Leaf *l = static_cast<Leaf *>(node);
    int lo = 0, hi = l->n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (probe.compare(l->e[mid].key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    path.leaf = l;
    path.pos = lo;
    path.index = index + lo;
    return lo < l->n && probe.compare(l->e[lo].key) == 0;
}

// Descends to the entry at index (0 <= index < size).
void descendIndex(const PB_DICT *d, PB_INT index, Path &path)
{
    Node *node = d->root;
    path.index = index;
    while (!node->leaf) {
        Inner *in = static_cast<Inner *>(node);
        int c = 0;
        while (c < in->n - 1 && index >= in->counts[c])
            index -= in->counts[c++];
        PB_ASSERT(path.depth < kMaxDepth);
        path.node[path.depth] = in;
        path.child[path.depth++] = c;
        node = in->kids[c];
    }
    path.leaf = static_cast<Leaf *>(node);
    path.pos = static_cast<int>(index);
}

// The entry at index, through this thread's cursor when the index is in or just after the last leaf.
const Entry &entryAt(const PB_DICT *d, PB_INT index)
{
    PB_ASSERT(d);
    PB_ASSERT(index >= 0 && index < d->size);
    Cursor &c = pb::imp::threadLocal<Cursor>();
    if (c.dict == d && c.stamp == d->stamp) {
        if (index >= c.start && index < c.start + c.leaf->n)
            return c.leaf->e[index - c.start];
        if (index == c.start + c.leaf->n && c.leaf->next) {
            c.start += c.leaf->n;
            c.leaf = c.leaf->next;
            return c.leaf->e[0];
        }
    }
    Path path;
    descendIndex(d, index, path);
    c.dict = d;
    c.stamp = d->stamp;
    c.leaf = path.leaf;
    c.start = index - path.pos;
    return path.leaf->e[path.pos];
}

// Splits an overflowing leaf; gives the new right half and its smallest key.
Leaf *splitLeaf(Leaf *l, bool appended, PB_OBJ **sep)
{
    Leaf *r = newLeaf(kLeafMax);
    // A leaf that overflows by an entry after every key keeps all the others: ascending inserts then
    // fill leaves instead of leaving them half empty.
    int keep = appended && !l->next ? l->n - 1 : (l->n + 1) / 2;
    r->n = l->n - keep;
    std::memcpy(r->e, l->e + keep, sizeof(Entry) * static_cast<size_t>(r->n));
    l->n = keep;
    r->next = l->next;
    r->prev = l;
    if (l->next)
        l->next->prev = r;
    l->next = r;
    *sep = r->e[0].key;
    return r;
}

// Splits an overflowing inner node; the right half's smallest key moves up.
Inner *splitInner(Inner *in, PB_OBJ **sep)
{
    Inner *r = newInner();
    int keep = (in->n + 1) / 2;
    r->n = in->n - keep;
    for (int i = 0; i < r->n; ++i) {
        r->keys[i] = in->keys[keep + i];
        r->kids[i] = in->kids[keep + i];
        r->counts[i] = in->counts[keep + i];
    }
    *sep = r->keys[0];
    r->keys[0] = nullptr;
    in->n = keep;
    return r;
}

// Inserts a new entry (key and value already held) at the path's position.
void insertAt(PB_DICT *d, Path &path, PB_OBJ *key, PB_OBJ *value)
{
    Leaf *l = path.leaf;
    if (l->n == l->cap && l->cap < kLeafMax) {
        // Only a root leaf is ever smaller than kLeafMax: grow it.
        PB_ASSERT(path.depth == 0);
        int cap = l->cap * 2 > kLeafMax ? kLeafMax : l->cap * 2;
        Leaf *g = newLeaf(cap);
        g->n = l->n;
        std::memcpy(g->e, l->e, sizeof(Entry) * static_cast<size_t>(l->n));
        ::operator delete(l);
        d->root = d->first = l = path.leaf = g;
    }
    const bool appended = path.pos == l->n;
    std::memmove(l->e + path.pos + 1, l->e + path.pos, sizeof(Entry) * static_cast<size_t>(l->n - path.pos));
    l->e[path.pos] = Entry{key, value};
    ++l->n;
    ++d->size;
    for (int i = 0; i < path.depth; ++i)
        ++path.node[i]->counts[path.child[i]];
    if (l->n <= kLeafMax)
        return;
    PB_OBJ *sep;
    Node *right = splitLeaf(l, appended, &sep);
    Node *left = l;
    for (int level = path.depth - 1; level >= 0; --level) {
        Inner *in = path.node[level];
        int c = path.child[level];
        for (int i = in->n; i > c + 1; --i) {
            in->keys[i] = in->keys[i - 1];
            in->kids[i] = in->kids[i - 1];
            in->counts[i] = in->counts[i - 1];
        }
        in->keys[c + 1] = sep;
        in->kids[c + 1] = right;
        in->counts[c + 1] = countOf(right);
        in->counts[c] -= in->counts[c + 1];
        ++in->n;
        if (in->n <= kInnerMax)
            return;
        left = in;
        right = splitInner(in, &sep);
    }
    Inner *root = newInner();
    root->n = 2;
    root->kids[0] = left;
    root->kids[1] = right;
    root->keys[1] = sep;
    root->counts[1] = countOf(right);
    root->counts[0] = d->size - root->counts[1];
    d->root = root;
}

// Moves or merges entries between the children li and li + 1 of in, one of which is too small.
// True when they were merged (in lost a child).
bool rebalance(Inner *in, int li)
{
    const int ri = li + 1;
    Node *ln = in->kids[li], *rn = in->kids[ri];
    if (ln->leaf) {
        Leaf *l = static_cast<Leaf *>(ln), *r = static_cast<Leaf *>(rn);
        if (l->n + r->n <= kLeafMax) {
            std::memcpy(l->e + l->n, r->e, sizeof(Entry) * static_cast<size_t>(r->n));
            l->n += r->n;
            l->next = r->next;
            if (r->next)
                r->next->prev = l;
            ::operator delete(r);
        } else {
            int target = (l->n + r->n) / 2;
            if (l->n > target) {
                int k = l->n - target;
                std::memmove(r->e + k, r->e, sizeof(Entry) * static_cast<size_t>(r->n));
                std::memcpy(r->e, l->e + target, sizeof(Entry) * static_cast<size_t>(k));
                l->n -= k;
                r->n += k;
            } else {
                int k = target - l->n;
                std::memcpy(l->e + l->n, r->e, sizeof(Entry) * static_cast<size_t>(k));
                std::memmove(r->e, r->e + k, sizeof(Entry) * static_cast<size_t>(r->n - k));
                l->n += k;
                r->n -= k;
            }
            in->keys[ri] = r->e[0].key;
            in->counts[li] = l->n;
            in->counts[ri] = r->n;
            return false;
        }
    } else {
        Inner *l = static_cast<Inner *>(ln), *r = static_cast<Inner *>(rn);
        if (l->n + r->n <= kInnerMax) {
            // The separator becomes the key of r's first child.
            l->keys[l->n] = in->keys[ri];
            l->kids[l->n] = r->kids[0];
            l->counts[l->n] = r->counts[0];
            for (int i = 1; i < r->n; ++i) {
                l->keys[l->n + i] = r->keys[i];
                l->kids[l->n + i] = r->kids[i];
                l->counts[l->n + i] = r->counts[i];
            }
            l->n += r->n;
            delete r;
        } else {
            int target = (l->n + r->n) / 2;
            PB_INT moved = 0;
            if (l->n > target) {
                int k = l->n - target;
                for (int i = r->n - 1; i >= 0; --i) {
                    r->keys[i + k] = r->keys[i];
                    r->kids[i + k] = r->kids[i];
                    r->counts[i + k] = r->counts[i];
                }
                r->keys[k] = in->keys[ri];
                for (int i = 0; i < k; ++i) {
                    r->keys[i] = l->keys[target + i];
                    r->kids[i] = l->kids[target + i];
                    r->counts[i] = l->counts[target + i];
                    moved += r->counts[i];
                }
                in->keys[ri] = r->keys[0];
                r->keys[0] = nullptr;
                l->n -= k;
                r->n += k;
                in->counts[li] -= moved;
                in->counts[ri] += moved;
            } else {
                int k = target - l->n;
                for (int i = 0; i < k; ++i) {
                    l->keys[l->n + i] = i ? r->keys[i] : in->keys[ri];
                    l->kids[l->n + i] = r->kids[i];
                    l->counts[l->n + i] = r->counts[i];
                    moved += r->counts[i];
                }
                in->keys[ri] = r->keys[k];
                for (int i = k; i < r->n; ++i) {
                    r->keys[i - k] = r->keys[i];
                    r->kids[i - k] = r->kids[i];
                    r->counts[i - k] = r->counts[i];
                }
                r->keys[0] = nullptr;
                l->n += k;
                r->n -= k;
                in->counts[li] += moved;
                in->counts[ri] -= moved;
            }
            return false;
        }
    }
    // Merged: r's slot goes.
    in->counts[li] += in->counts[ri];
    for (int i = ri; i + 1 < in->n; ++i) {
        in->keys[i] = in->keys[i + 1];
        in->kids[i] = in->kids[i + 1];
        in->counts[i] = in->counts[i + 1];
    }
    --in->n;
    return true;
}

// A key that was the first of its leaf may be the separator of a subtree it no longer is in: the
// subtree's new smallest key takes its place.
void replaceSeparator(PB_DICT *d, PB_OBJ *gone)
{
    const ObjProbe probe(gone);
    Node *node = d->root;
    while (!node->leaf) {
        Inner *in = static_cast<Inner *>(node);
        int lo = 1, hi = in->n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (probe.compare(in->keys[mid]) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        int c = lo - 1;
        if (c > 0 && in->keys[c] == gone) {
            Node *sub = in->kids[c];
            while (!sub->leaf)
                sub = static_cast<Inner *>(sub)->kids[0];
            in->keys[c] = static_cast<Leaf *>(sub)->e[0].key;
            return;
        }
        node = in->kids[c];
    }
}

// Removes the entry at the path's position and hands its key and value to the caller.
Entry eraseAt(PB_DICT *d, Path &path)
{
    Leaf *l = path.leaf;
    Entry gone = l->e[path.pos];
    std::memmove(l->e + path.pos, l->e + path.pos + 1, sizeof(Entry) * static_cast<size_t>(l->n - path.pos - 1));
    --l->n;
    --d->size;
    for (int i = 0; i < path.depth; ++i)
        --path.node[i]->counts[path.child[i]];
    Node *node = l;
    for (int level = path.depth - 1; level >= 0; --level) {
        if (node->n >= (node->leaf ? kLeafMin : kInnerMin))
            break;
        Inner *in = path.node[level];
        int c = path.child[level];
        if (!rebalance(in, c + 1 < in->n ? c : c - 1))
            break;
        node = in;
    }
    // A root with a single child gives way to it; an empty root leaf goes.
    while (!d->root->leaf && d->root->n == 1) {
        Inner *old = static_cast<Inner *>(d->root);
        d->root = old->kids[0];
        delete old;
    }
    if (d->root->leaf && d->root->n == 0) {
        ::operator delete(d->root);
        d->root = nullptr;
        d->first = nullptr;
    } else if (d->root->leaf) {
        d->first = static_cast<Leaf *>(d->root);
    } else if (path.pos == 0) {
        replaceSeparator(d, gone.key);
    }
    return gone;
}

// A deep copy of the subtree, holding every key and value again; last links the leaves in order.
Node *cloneTree(const Node *node, Leaf *&last, Leaf *&first)
{
    if (node->leaf) {
        const Leaf *l = static_cast<const Leaf *>(node);
        Leaf *c = newLeaf(l->cap);
        c->n = l->n;
        std::memcpy(c->e, l->e, sizeof(Entry) * static_cast<size_t>(l->n));
        for (int i = 0; i < c->n; ++i) {
            hold(c->e[i].key);
            hold(c->e[i].value);
        }
        c->prev = last;
        if (last)
            last->next = c;
        else
            first = c;
        last = c;
        return c;
    }
    const Inner *in = static_cast<const Inner *>(node);
    Inner *c = newInner();
    c->n = in->n;
    for (int i = 0; i < in->n; ++i) {
        c->keys[i] = in->keys[i];
        c->counts[i] = in->counts[i];
        c->kids[i] = cloneTree(in->kids[i], last, first);
    }
    return c;
}

void dictFree(PB_OBJ *obj)
{
    auto *d = reinterpret_cast<PB_DICT *>(obj);
    if (d->root)
        freeTree(d->root);
}

PB_INT dictCompare(PB_OBJ *a, PB_OBJ *b)
{
    auto *da = reinterpret_cast<PB_DICT *>(a);
    auto *db = reinterpret_cast<PB_DICT *>(b);
    const Leaf *la = da->first, *lb = db->first;
    int ia = 0, ib = 0;
    while (la && lb) {
        if (ia == la->n) {
            la = la->next;
            ia = 0;
            continue;
        }
        if (ib == lb->n) {
            lb = lb->next;
            ib = 0;
            continue;
        }
        const Entry &ea = la->e[ia++], &eb = lb->e[ib++];
        PB_INT c = pbObjCompare(ea.key, eb.key);
        if (!c)
            c = pbObjCompare(ea.value, eb.value);
        if (c)
            return c;
    }
    if (da->size == db->size)
        return 0;
    return da->size < db->size ? -1 : 1;
}

void appendObjText(PB_STRING **s, PB_OBJ *o)
{
    PB_STRING *t = pbObjToString(o);
    pbStringAppend(s, t);
    pbObjRelease(t);
}

PB_STRING *dictToString(PB_OBJ *obj)
{
    auto *d = reinterpret_cast<PB_DICT *>(obj);
    PB_STRING *s = pbStringCreateFromCstr("{", 1);
    bool firstEntry = true;
    for (const Leaf *l = d->first; l; l = l->next)
        for (int i = 0; i < l->n; ++i) {
            if (!firstEntry)
                pbStringAppendCstr(&s, ", ", 2);
            firstEntry = false;
            appendObjText(&s, l->e[i].key);
            pbStringAppendCstr(&s, ": ", 2);
            appendObjText(&s, l->e[i].value);
        }
    pbStringAppendCstr(&s, "}", 1);
    return s;
}

} // namespace

PB_EXPORT extern const PB_SORT pb___sort_PB_DICT = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_DICT", dictFree, dictCompare, dictToString, {}};
PB_TYPE_DEFINE(pbDict, PB_DICT, pb___sort_PB_DICT)

namespace {

PB_DICT *newDict()
{
    PB_DICT *d = static_cast<PB_DICT *>(pb___ObjCreate(sizeof(PB_DICT), &pb___sort_PB_DICT));
    d->stamp = newStamp();
    return d;
}

PB_DICT *copyDict(PB_DICT *source)
{
    PB_DICT *d = newDict();
    if (source->root) {
        Leaf *last = nullptr, *first = nullptr;
        d->root = cloneTree(source->root, last, first);
        d->first = first;
        d->size = source->size;
    }
    return d;
}

// Makes *d private to the caller before a change, and marks it changed.
PB_DICT *writable(PB_DICT **d)
{
    PB_ASSERT(d && *d);
    if (pbObjShared(*d)) {
        PB_DICT *copy = copyDict(*d);
        pbObjRelease(*d);
        *d = copy;
    }
    (*d)->stamp = newStamp();
    return *d;
}

template <class P>
PB_OBJ *valueFor(PB_DICT *d, const P &probe)
{
    PB_ASSERT(d);
    if (!d->root)
        return nullptr;
    Path path;
    if (!descend(d, probe, path))
        return nullptr;
    return share(path.leaf->e[path.pos].value);
}

template <class P>
PB_INT indexOf(PB_DICT *d, const P &probe)
{
    PB_ASSERT(d);
    if (!d->root)
        return -1;
    Path path;
    return descend(d, probe, path) ? path.index : -1;
}

template <class P>
void delKey(PB_DICT **d, const P &probe)
{
    PB_ASSERT(d && *d);
    if (!(*d)->root)
        return;
    Path path;
    if (!descend(*d, probe, path))
        return;
    if (pbObjShared(*d)) {
        writable(d);
        path = Path();
        descend(*d, probe, path);
    } else {
        (*d)->stamp = newStamp();
    }
    Entry gone = eraseAt(*d, path);
    drop(gone.key);
    drop(gone.value);
}

template <class P>
void setValue(PB_DICT **d, const P &probe, PB_OBJ *value)
{
    PB_ASSERT(d && *d);
    if (!value) {
        delKey(d, probe);
        return;
    }
    PB_DICT *w = writable(d);
    hold(value);
    if (!w->root) {
        Leaf *l = newLeaf(kFirstLeafCap);
        l->n = 1;
        l->e[0] = Entry{probe.make(), value};
        w->root = w->first = l;
        w->size = 1;
        return;
    }
    Path path;
    if (descend(w, probe, path)) {
        Entry &e = path.leaf->e[path.pos];
        PB_OBJ *old = e.value;
        e.value = value;
        drop(old);
        return;
    }
    insertAt(w, path, probe.make(), value);
}

PB_OBJ *sortObj(const PB_SORT *sort)
{
    PB_ASSERT(sort);
    return reinterpret_cast<PB_OBJ *>(const_cast<PB_SORT *>(sort));
}

ObjProbe objProbe(PB_OBJ *key)
{
    PB_ASSERT(key);
    return ObjProbe(key);
}

} // namespace

PB_DICT *pbDictCreate(void) { return newDict(); }

PB_DICT *pbDictCreateFrom(PB_DICT *source)
{
    PB_ASSERT(source);
    return copyDict(source);
}

PB_INT pbDictLength(PB_DICT *d)
{
    PB_ASSERT(d);
    return d->size;
}

PB_OBJ *pbDictKeyAt(PB_DICT *d, PB_INT index) { return share(entryAt(d, index).key); }
PB_OBJ *pbDictValueAt(PB_DICT *d, PB_INT index) { return share(entryAt(d, index).value); }

PB_OBJ *pbDictObjKey(PB_DICT *d, PB_OBJ *key) { return valueFor(d, objProbe(key)); }
PB_BOOL pbDictHasObjKey(PB_DICT *d, PB_OBJ *key) { return indexOf(d, objProbe(key)) >= 0; }
PB_INT pbDictIndexOfObjKey(PB_DICT *d, PB_OBJ *key) { return indexOf(d, objProbe(key)); }
void pbDictSetObjKey(PB_DICT **d, PB_OBJ *key, PB_OBJ *value) { setValue(d, objProbe(key), value); }
void pbDictDelObjKey(PB_DICT **d, PB_OBJ *key) { delKey(d, objProbe(key)); }

void pbDictDelAt(PB_DICT **d, PB_INT index)
{
    PB_ASSERT(d && *d);
    PB_ASSERT(index >= 0 && index < pbDictLength(*d));
    PB_DICT *w = writable(d);
    Path path;
    descendIndex(w, index, path);
    Entry gone = eraseAt(w, path);
    drop(gone.key);
    drop(gone.value);
}

void pbDictClear(PB_DICT **d)
{
    PB_ASSERT(d && *d);
    if (!(*d)->root)
        return;
    if (pbObjShared(*d)) {
        pbObjRelease(*d);
        *d = newDict();
        return;
    }
    Node *root = (*d)->root;
    (*d)->root = nullptr;
    (*d)->first = nullptr;
    (*d)->size = 0;
    (*d)->stamp = newStamp();
    freeTree(root);
}

PB_OBJ *pbDictStringKey(PB_DICT *d, PB_STRING *key) { return valueFor(d, objProbe(pbStringObj(key))); }

PB_OBJ *pbDictCstrKey(PB_DICT *d, const char *key, PB_INT length)
{
    PB_ASSERT(key);
    return withCstrProbe(key, length, [d](const auto &probe) { return valueFor(d, probe); });
}

void pbDictSetStringKey(PB_DICT **d, PB_STRING *key, PB_OBJ *value) { setValue(d, objProbe(pbStringObj(key)), value); }

void pbDictSetCstrKey(PB_DICT **d, const char *key, PB_INT length, PB_OBJ *value)
{
    PB_ASSERT(key);
    withCstrProbe(key, length, [d, value](const auto &probe) { setValue(d, probe, value); });
}

void pbDictDelStringKey(PB_DICT **d, PB_STRING *key) { delKey(d, objProbe(pbStringObj(key))); }

void pbDictDelCstrKey(PB_DICT **d, const char *key, PB_INT length)
{
    PB_ASSERT(key);
    withCstrProbe(key, length, [d](const auto &probe) { delKey(d, probe); });
}

PB_OBJ *pbDictIntKey(PB_DICT *d, PB_INT key) { return valueFor(d, IntProbe{key}); }
void pbDictSetIntKey(PB_DICT **d, PB_INT key, PB_OBJ *value) { setValue(d, IntProbe{key}, value); }
void pbDictDelIntKey(PB_DICT **d, PB_INT key) { delKey(d, IntProbe{key}); }

PB_OBJ *pbDictSortKey(PB_DICT *d, const PB_SORT *key) { return valueFor(d, objProbe(sortObj(key))); }
void pbDictSetSortKey(PB_DICT **d, const PB_SORT *key, PB_OBJ *value) { setValue(d, objProbe(sortObj(key)), value); }
void pbDictDelSortKey(PB_DICT **d, const PB_SORT *key) { delKey(d, objProbe(sortObj(key))); }

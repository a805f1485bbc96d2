#include "pb/pb_module.h"
#include "pb/pb_vector.h"
#include "pb/pb_mem.h"
#include "pb/pb_obj_imp.hpp"
#include "pb/pb_string.h"

#include <algorithm>
#include <cstring>

// The elements lie in the object itself, in as many slots as its block holds, until they outgrow
// them; then in a heap block that grows by doubling. A vector made for a known count that fits a
// small block is one allocation.
struct PB_VECTOR {
    PB___OBJ_HEADER header;
    PB_OBJ **items; // inlineItems or a heap block; each non-null element holds one reference
    PB_INT length;
    PB_INT capacity;
    PB_OBJ *inlineItems[];
};

namespace {

constexpr PB_INT kHeadBytes = static_cast<PB_INT>(sizeof(PB_VECTOR));
constexpr PB_INT kItemBytes = static_cast<PB_INT>(sizeof(PB_OBJ *));
// Slots kept in the object at most: the largest block of the object cache.
constexpr PB_INT kMaxInline = (256 - kHeadBytes) / kItemBytes;
// Slots of a vector made without a count: those of the block a bare vector takes anyway.
constexpr PB_INT kDefaultInline = 1;

void vectorFree(PB_OBJ *obj)
{
    auto *v = reinterpret_cast<PB_VECTOR *>(obj);
    for (PB_INT i = 0; i < v->length; ++i)
        pbObjRelease(v->items[i]);
    if (v->items != v->inlineItems)
        pbMemFree(v->items);
}

PB_INT vectorCompare(PB_OBJ *a, PB_OBJ *b)
{
    auto *va = reinterpret_cast<PB_VECTOR *>(a);
    auto *vb = reinterpret_cast<PB_VECTOR *>(b);
    const PB_INT n = std::min(va->length, vb->length);
    for (PB_INT i = 0; i < n; ++i) {
        PB_INT c = pbObjCompare(va->items[i], vb->items[i]);
        if (c)
            return c;
    }
    if (va->length == vb->length)
        return 0;
    return va->length < vb->length ? -1 : 1;
}

PB_STRING *vectorToString(PB_OBJ *obj)
{
    auto *v = reinterpret_cast<PB_VECTOR *>(obj);
    PB_STRING *s = pbStringCreateFromCstr("[", 1);
    for (PB_INT i = 0; i < v->length; ++i) {
        if (i)
            pbStringAppendCstr(&s, ", ", 2);
        if (v->items[i]) {
            PB_STRING *e = pbObjToString(v->items[i]);
            pbStringAppend(&s, e);
            pbObjRelease(e);
        } else {
            pbStringAppendCstr(&s, "(null)", -1);
        }
    }
    pbStringAppendCstr(&s, "]", 1);
    return s;
}

} // namespace

PB_EXPORT extern const PB_SORT pb___sort_PB_VECTOR = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_VECTOR", vectorFree, vectorCompare, vectorToString, {}};

namespace {

// Every field is set here, so only the header of the block needs clearing.
PB_VECTOR *newVector(PB_INT capacity)
{
    PB_ASSERT(capacity >= 0);
    PB_VECTOR *v;
    if (capacity <= kMaxInline) {
        const PB_INT bytes = (kHeadBytes + capacity * kItemBytes + 15) & ~PB_INT{15};
        v = static_cast<PB_VECTOR *>(pb::imp::objCreateHeaderOnly(static_cast<size_t>(bytes), &pb___sort_PB_VECTOR));
        v->items = v->inlineItems;
        v->capacity = (bytes - kHeadBytes) / kItemBytes;
    } else {
        PB_ASSERT(capacity < PB_INT_MAX / kItemBytes);
        v = static_cast<PB_VECTOR *>(pb::imp::objCreateHeaderOnly(sizeof(PB_VECTOR), &pb___sort_PB_VECTOR));
        v->items = static_cast<PB_OBJ **>(pbMemAlloc(capacity * kItemBytes));
        v->capacity = capacity;
    }
    v->length = 0;
    return v;
}

// Room for needed elements in an unshared vector: at least twice the old room when it grows.
void reserve(PB_VECTOR *v, PB_INT needed)
{
    if (needed <= v->capacity)
        return;
    PB_ASSERT(needed < PB_INT_MAX / (2 * kItemBytes));
    PB_INT cap = v->capacity * 2;
    if (cap < 8)
        cap = 8;
    if (cap < needed)
        cap = needed;
    if (v->items == v->inlineItems) {
        auto *mem = static_cast<PB_OBJ **>(pbMemAlloc(cap * kItemBytes));
        pbMemCopy(mem, v->inlineItems, v->length * kItemBytes);
        v->items = mem;
    } else {
        v->items = static_cast<PB_OBJ **>(pbMemRealloc(v->items, cap * kItemBytes));
    }
    v->capacity = cap;
}

PB_VECTOR *copyVector(PB_VECTOR *source, PB_INT extra)
{
    PB_VECTOR *v = newVector(source->length + extra);
    for (PB_INT i = 0; i < source->length; ++i) {
        pbObjRetain(source->items[i]);
        v->items[i] = source->items[i];
    }
    v->length = source->length;
    return v;
}

// Makes *v private to the caller before a change, with room for extra more elements.
PB_VECTOR *writable(PB_VECTOR **v, PB_INT extra = 0)
{
    PB_ASSERT(v && *v);
    if (pbObjShared(*v)) {
        PB_VECTOR *copy = copyVector(*v, extra);
        pbObjRelease(*v);
        *v = copy;
    } else if (extra) {
        reserve(*v, (*v)->length + extra);
    }
    return *v;
}

PB_INT lengthOf(PB_VECTOR *v) { return v->length; }

} // namespace

// The type's operations as PB_TYPE_DEFINE makes them, but for release, which frees a vector whose
// last reference goes without the general free path.
const PB_SORT *pbVectorSort(void) { return &pb___sort_PB_VECTOR; }
void pbVectorRetain(PB_VECTOR *obj) { PB_ASSERT(obj); pbObjRetain(obj); }
void pbVectorRelease(PB_VECTOR *obj) { pb::imp::objReleaseKnown<vectorFree>(reinterpret_cast<PB_OBJ *>(obj)); }
PB_OBJ *pbVectorObj(PB_VECTOR *obj) { return reinterpret_cast<PB_OBJ *>(obj); }
PB_VECTOR *pbVectorFrom(PB_OBJ *obj)
{
    PB_ASSERT(!obj || pbObjSort(obj) == &pb___sort_PB_VECTOR);
    return reinterpret_cast<PB_VECTOR *>(obj);
}
PB_STRING *pbVectorToString(PB_VECTOR *obj) { PB_ASSERT(obj); return pbObjToString(obj); }
PB_INT pbVectorCompare(PB_VECTOR *a, PB_VECTOR *b) { return pbObjCompare(a, b); }
PB_BOOL pbVectorEquals(PB_VECTOR *a, PB_VECTOR *b) { return pbObjCompare(a, b) == 0; }

PB_VECTOR *pbVectorCreate(void) { return newVector(kDefaultInline); }

PB_VECTOR *pbVectorCreateWithCapacity(PB_INT capacity)
{
    PB_ASSERT(capacity >= 0);
    return newVector(capacity);
}

PB_VECTOR *pbVectorCreateFrom(PB_VECTOR *source)
{
    PB_ASSERT(source);
    return copyVector(source, 0);
}

PB_INT pbVectorLength(PB_VECTOR *v)
{
    PB_ASSERT(v);
    return lengthOf(v);
}

PB_OBJ *pbVectorObjAt(PB_VECTOR *v, PB_INT index)
{
    PB_OBJ *o = pbVectorPeekAt(v, index);
    pbObjRetain(o);
    return o;
}

PB_OBJ *pbVectorPeekAt(PB_VECTOR *v, PB_INT index)
{
    PB_ASSERT(v);
    PB_ASSERT(index >= 0 && index < lengthOf(v));
    return v->items[index];
}

void pbVectorAppendObjTakeover(PB_VECTOR **v, PB_OBJ *obj)
{
    PB_ASSERT(v && *v);
    PB_VECTOR *w = *v;
    if (pbObjShared(w) || w->length == w->capacity)
        w = writable(v, 1);
    w->items[w->length++] = obj;
}

void pbVectorAppendObj(PB_VECTOR **v, PB_OBJ *obj)
{
    pbObjRetain(obj);
    pbVectorAppendObjTakeover(v, obj);
}

void pbVectorReserve(PB_VECTOR **v, PB_INT count)
{
    PB_ASSERT(v && *v);
    PB_ASSERT(count >= 0);
    if (count > (*v)->length)
        writable(v, count - (*v)->length);
}

void pbVectorPrependObj(PB_VECTOR **v, PB_OBJ *obj) { pbVectorInsertObj(v, 0, obj); }

void pbVectorInsertObj(PB_VECTOR **v, PB_INT index, PB_OBJ *obj)
{
    PB_ASSERT(v && *v);
    PB_ASSERT(index >= 0 && index <= lengthOf(*v));
    PB_VECTOR *w = writable(v, 1);
    pbObjRetain(obj);
    pbMemMove(w->items + index + 1, w->items + index, (w->length - index) * kItemBytes);
    w->items[index] = obj;
    ++w->length;
}

void pbVectorSetObjAt(PB_VECTOR **v, PB_INT index, PB_OBJ *obj)
{
    PB_ASSERT(v && *v);
    PB_ASSERT(index >= 0 && index < lengthOf(*v));
    PB_VECTOR *w = writable(v);
    pbObjSet(&w->items[index], obj);
}

void pbVectorAppend(PB_VECTOR **v, PB_VECTOR *other)
{
    PB_ASSERT(v && *v && other);
    const PB_INT n = other->length;
    if (n == 0)
        return;
    // other may be *v itself: it stays alive (the caller holds it, and a copy leaves it shared), and
    // when it is changed in place its first n elements are read after any move of the storage.
    PB_VECTOR *w = writable(v, n);
    for (PB_INT i = 0; i < n; ++i) {
        PB_OBJ *o = other->items[i];
        pbObjRetain(o);
        w->items[w->length + i] = o;
    }
    w->length += n;
}

void pbVectorDelAt(PB_VECTOR **v, PB_INT index) { pbVectorDelRange(v, index, 1); }

void pbVectorDelRange(PB_VECTOR **v, PB_INT index, PB_INT count)
{
    PB_ASSERT(v && *v);
    PB_ASSERT(index >= 0 && count >= 0 && count <= lengthOf(*v) - index);
    if (count == 0)
        return;
    PB_VECTOR *w = writable(v);
    // Released last: a free function may look at this vector again.
    PB_OBJ *local[16];
    PB_OBJ **gone = count <= 16 ? local : static_cast<PB_OBJ **>(pbMemAlloc(count * kItemBytes));
    pbMemCopy(gone, w->items + index, count * kItemBytes);
    pbMemMove(w->items + index, w->items + index + count, (w->length - index - count) * kItemBytes);
    w->length -= count;
    for (PB_INT i = 0; i < count; ++i)
        pbObjRelease(gone[i]);
    if (gone != local)
        pbMemFree(gone);
}

void pbVectorClear(PB_VECTOR **v)
{
    PB_ASSERT(v && *v);
    pbVectorDelRange(v, 0, lengthOf(*v));
}

PB_INT pbVectorFind(PB_VECTOR *v, PB_INT offset, PB_OBJ *obj)
{
    PB_ASSERT(v);
    PB_ASSERT(offset >= 0 && offset <= lengthOf(v));
    for (PB_INT i = offset; i < lengthOf(v); ++i)
        if (pbObjCompare(v->items[i], obj) == 0)
            return i;
    return -1;
}

void pbVectorSortObjs(PB_VECTOR **v, PB_INT (*compare)(PB_OBJ *a, PB_OBJ *b))
{
    PB_ASSERT(v && *v);
    if (lengthOf(*v) < 2)
        return;
    PB_VECTOR *w = writable(v);
    PB_OBJ **first = w->items, **last = w->items + w->length;
    if (compare)
        std::stable_sort(first, last, [compare](PB_OBJ *a, PB_OBJ *b) { return compare(a, b) < 0; });
    else
        std::stable_sort(first, last, [](PB_OBJ *a, PB_OBJ *b) { return pbObjCompare(a, b) < 0; });
}

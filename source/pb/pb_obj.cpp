#include "pb/pb_obj.h"
#include "pb/pb_obj_imp.hpp"
#include "pb/pb_module.h"
#include "pb/pb_string.h"
#include "pb/pb_thread_local_imp.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

void pb___Abort(const char *message, const char *file, int line, const char *expression)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: abort: %s%s%s%s\n", file ? file : "?", line, message ? message : "assertion failed",
                 expression ? " (" : "", expression ? expression : "", expression ? ")" : "");
    std::fflush(stderr);
    std::abort();
}

#if PB___OBJ_CACHE
using pb::imp::objCache;
using pb::imp::ObjCache;
using FreeBlock = pb::imp::ObjFreeBlock;

namespace {

constexpr size_t kClassBytes = pb::imp::kObjClassBytes;
constexpr size_t kClasses = pb::imp::kObjClasses;
constexpr int kCacheDepth = pb::imp::kObjCacheDepth;

// The shared stand-ins that look empty and full (see pb_obj_imp.hpp): creation falls through to
// calloc and freeing to the slow path. Nobody writes to them.
constexpr ObjCache makeStandIn()
{
    ObjCache c{};
    for (size_t i = 0; i < kClasses; ++i)
        c.counts[i] = kCacheDepth;
    return c;
}
ObjCache notYet = makeStandIn();
ObjCache gone = makeStandIn();

} // namespace

__thread ObjCache *pb::imp::objCache = &notYet;

namespace {

void releaseCache(void *p)
{
    ObjCache *cache = static_cast<ObjCache *>(p);
    objCache = &gone; // objects freed later in this thread's exit go straight to free
    for (size_t c = 0; c < kClasses; ++c) {
        while (FreeBlock *b = cache->heads[c]) {
            cache->heads[c] = b->next;
            std::free(b);
        }
    }
    std::free(cache);
}

// memset of a small run-time length compiles to "rep stos", whose start-up cost was most of a small
// object's creation, and a loop of 16-byte stores still costs a compare and a branch per store: one
// jump into a run of stores clears the units [5, end) of a block (the header, units 0 to 4, is
// written by the caller).
inline void zeroAfterHeader(void *block, size_t end)
{
    __m128i zero = _mm_setzero_si128();
    asm("" : "+x"(zero)); // one register for all stores, not a fresh constant at every entry point
    __m128i *p = static_cast<__m128i *>(block);
    static_assert(kClasses == 16, "one store per unit of the largest class");
    switch (end) {
    case 16: _mm_storeu_si128(p + 15, zero); [[fallthrough]];
    case 15: _mm_storeu_si128(p + 14, zero); [[fallthrough]];
    case 14: _mm_storeu_si128(p + 13, zero); [[fallthrough]];
    case 13: _mm_storeu_si128(p + 12, zero); [[fallthrough]];
    case 12: _mm_storeu_si128(p + 11, zero); [[fallthrough]];
    case 11: _mm_storeu_si128(p + 10, zero); [[fallthrough]];
    case 10: _mm_storeu_si128(p + 9, zero); [[fallthrough]];
    case 9: _mm_storeu_si128(p + 8, zero); [[fallthrough]];
    case 8: _mm_storeu_si128(p + 7, zero); [[fallthrough]];
    case 7: _mm_storeu_si128(p + 6, zero); [[fallthrough]];
    case 6: _mm_storeu_si128(p + 5, zero); [[fallthrough]];
    default: break;
    }
}

// A free found the size class full: on the thread's first free that is the stand-in, so the thread
// gets its cache now. Null when the thread's cache is really full or already gone.
ObjCache *makeCache()
{
    if (objCache != &notYet)
        return nullptr;
    ObjCache *cache = static_cast<ObjCache *>(std::calloc(1, sizeof(ObjCache)));
    if (!cache)
        return nullptr;
    static const int slot = pb::imp::threadSlotAllocate();
    pb::imp::threadSlotSet(slot, cache, releaseCache);
    objCache = cache;
    return cache;
}

} // namespace
#endif

namespace {

using pb::imp::objWriteHeader;

// Creates an object from malloc: the cache is empty for its class, or it is no cached size.
__attribute__((noinline)) void *objCreateSlow(size_t size, const PB_SORT *sort)
{
    uint64_t sizeClass = 0;
#if PB___OBJ_CACHE
    const size_t c = (size - 1) / kClassBytes;
    if (c < kClasses) {
        sizeClass = c + 1;
        size = sizeClass * kClassBytes;
    }
#endif
    void *mem = std::calloc(1, size);
    if (!mem)
        PB_ABORT("out of memory");
    objWriteHeader(mem, sort, sizeClass);
    return mem;
}

// Creates an object whose first zeroBytes bytes are cleared (the header always is). The path that
// reuses a cached block calls nothing, so it needs no stack frame.
inline void *objCreate(size_t size, const PB_SORT *sort, size_t zeroBytes)
{
    PB_ASSERT(size >= sizeof(PB___OBJ_HEADER));
    PB_ASSERT(sort);
#if PB___OBJ_CACHE
    const size_t c = (size - 1) / kClassBytes;
    if (c < kClasses) {
        ObjCache *cache = objCache;
        if (FreeBlock *b = cache->heads[c]) {
            cache->heads[c] = b->next;
            --cache->counts[c];
            zeroAfterHeader(b, (zeroBytes + kClassBytes - 1) / kClassBytes);
            objWriteHeader(b, sort, c + 1);
            return b;
        }
    }
#endif
    return objCreateSlow(size, sort);
}

} // namespace

void *pb___ObjCreate(size_t size, const PB_SORT *sort)
{
    return objCreate(size, sort, size);
}

void *pb___ObjCreateHeaderOnly(size_t size, const PB_SORT *sort)
{
    return objCreate(size, sort, sizeof(PB___OBJ_HEADER));
}

void pb___ObjFree(PB_OBJ *obj)
{
    PB_ASSERT(obj);
    PB_ASSERT_MSG(obj->header.kind == PB___OBJ_KIND_DYNAMIC, "static object released to zero");
    const PB_SORT *sort = obj->header.sort;
    if (sort->freeFunc)
        sort->freeFunc(obj);
    pb::imp::objRecycle(obj);
}

void pb::imp::objRecycleSlow(PB_OBJ *obj)
{
#if PB___OBJ_CACHE
    // The size class is full; on the thread's first free that is the stand-in.
    if (const uint64_t sizeClass = obj->header.reserved[5]) {
        if (ObjCache *cache = makeCache()) {
            const size_t c = sizeClass - 1;
            FreeBlock *b = reinterpret_cast<FreeBlock *>(obj);
            b->next = cache->heads[c];
            cache->heads[c] = b;
            ++cache->counts[c];
            return;
        }
    }
#endif
    std::free(obj);
}

static const PB_SORT *sortOf(const PB_OBJ *o)
{
    return o->header.kind == PB___OBJ_KIND_DYNAMIC ? o->header.sort : nullptr;
}

const PB_SORT *pbObjSort(const void *obj)
{
    PB_ASSERT(obj);
    return sortOf(static_cast<const PB_OBJ *>(obj));
}

const char *pbSortName(const PB_SORT *sort)
{
    PB_ASSERT(sort);
    return sort->name;
}

PB_INT pbObjRefCount(const void *obj)
{
    PB_ASSERT(obj);
    return __atomic_load_n(&static_cast<const PB_OBJ *>(obj)->header.refCount, __ATOMIC_ACQUIRE);
}

static PB_INT cmp3(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

PB_INT pbObjCompare(const void *a, const void *b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    const PB_OBJ *oa = static_cast<const PB_OBJ *>(a), *ob = static_cast<const PB_OBJ *>(b);
    const PB_SORT *sa = sortOf(oa), *sb = sortOf(ob);
    if (sa != sb) {
        if (!sa || !sb)
            return sa ? 1 : -1;
        int c = std::strcmp(sa->name, sb->name);
        if (c)
            return cmp3(c);
        return sa < sb ? -1 : 1;
    }
    if (sa && sa->compareFunc) {
        PB_INT r = sa->compareFunc(const_cast<PB_OBJ *>(oa), const_cast<PB_OBJ *>(ob));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return oa < ob ? -1 : 1;
}

PB_BOOL pbObjEquals(const void *a, const void *b) { return pbObjCompare(a, b) == 0; }

PB_STRING *pbObjToString(const void *obj)
{
    PB_ASSERT(obj);
    const PB_OBJ *o = static_cast<const PB_OBJ *>(obj);
    const PB_SORT *s = sortOf(o);
    if (s && s->toStringFunc)
        return s->toStringFunc(const_cast<PB_OBJ *>(o));
    if (!s) {
        if (o->header.kind == PB___OBJ_KIND_SORT)
            return pbStringCreateFromCstr(reinterpret_cast<const PB_SORT *>(o)->name, -1);
        const PB_MODULE *m = reinterpret_cast<const PB_MODULE *>(o);
        return pbStringCreateFromCstr(m->record ? m->record->moduleName : "<module>", -1);
    }
    PB_STRING *r = pbStringCreateFromCstr("<", 1);
    pbStringAppendCstr(&r, s->name, -1);
    pbStringAppendCstr(&r, ">", 1);
    return r;
}

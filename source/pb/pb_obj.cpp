#include "pb/pb_obj.h"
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

// Small objects come and go all the time (strings, addresses, buffers), so each thread keeps a short
// list of freed blocks per 16-byte size class and reuses them before going back to malloc. The size
// class sits in the last reserved header word. Sanitizer builds skip the cache so that they still see
// every use after free.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PB___OBJ_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PB___OBJ_CACHE 0
#endif
#endif
#ifndef PB___OBJ_CACHE
#define PB___OBJ_CACHE 1
#endif

#if PB___OBJ_CACHE
namespace {

constexpr size_t kClassBytes = 16;
constexpr size_t kClasses = 16; // up to 256 bytes
constexpr int kCacheDepth = 64;

struct FreeBlock {
    FreeBlock *next;
};

struct ObjCache {
    FreeBlock *heads[kClasses];
    int counts[kClasses];
};

// The cache sits on the heap and only its address is thread-local (see pb_thread_local_imp.hpp).
// Until a thread frees its first small object, and after its cache is gone, the pointer names a
// shared stand-in that looks empty and full: creation falls through to calloc and freeing to the
// slow path, so the fast paths need no test of their own. Nobody writes to the stand-ins.
constexpr ObjCache makeStandIn()
{
    ObjCache c{};
    for (size_t i = 0; i < kClasses; ++i)
        c.counts[i] = kCacheDepth;
    return c;
}
ObjCache notYet = makeStandIn();
ObjCache gone = makeStandIn();

// Initial-exec: a %fs-relative load instead of a __tls_get_addr call in both create and free (a third
// of a small object's life cycle in bench_pb). It binds the library's whole TLS segment to the static
// TLS block, which is why that segment must stay a few words (tests/abi checks it).
__attribute__((tls_model("initial-exec"))) thread_local ObjCache *tlsCache = &notYet;

void releaseCache(void *p)
{
    ObjCache *cache = static_cast<ObjCache *>(p);
    tlsCache = &gone; // objects freed later in this thread's exit go straight to free
    for (size_t c = 0; c < kClasses; ++c) {
        while (FreeBlock *b = cache->heads[c]) {
            cache->heads[c] = b->next;
            std::free(b);
        }
    }
    std::free(cache);
}

// memset of a small run-time length compiles to "rep stos", whose start-up cost was most of a small
// object's creation; a few 16-byte stores do the same job.
inline void zeroBlock(void *block, size_t sizeClass)
{
    __m128i zero = _mm_setzero_si128();
    __m128i *p = static_cast<__m128i *>(block);
    for (size_t i = 0; i <= sizeClass; ++i) {
        _mm_storeu_si128(p + i, zero);
        asm("" : "+r"(i)); // keeps the compiler from turning the loop back into memset
    }
}

// A free found the size class full: on the thread's first free that is the stand-in, so the thread
// gets its cache now. Null when the thread's cache is really full or already gone.
ObjCache *makeCache()
{
    if (tlsCache != &notYet)
        return nullptr;
    ObjCache *cache = static_cast<ObjCache *>(std::calloc(1, sizeof(ObjCache)));
    if (!cache)
        return nullptr;
    static const int slot = pb::imp::threadSlotAllocate();
    pb::imp::threadSlotSet(slot, cache, releaseCache);
    tlsCache = cache;
    return cache;
}

} // namespace
#endif

namespace {

// Creates an object whose first zeroBytes bytes are cleared (the header always is).
inline void *objCreate(size_t size, const PB_SORT *sort, size_t zeroBytes)
{
    PB_ASSERT(size >= sizeof(PB___OBJ_HEADER));
    PB_ASSERT(sort);
    void *mem = nullptr;
    uint64_t sizeClass = 0;
#if PB___OBJ_CACHE
    size_t c = (size - 1) / kClassBytes;
    if (c < kClasses) {
        sizeClass = c + 1;
        ObjCache *cache = tlsCache;
        if (FreeBlock *b = cache->heads[c]) {
            cache->heads[c] = b->next;
            --cache->counts[c];
            zeroBlock(b, (zeroBytes - 1) / kClassBytes);
            mem = b;
        } else {
            mem = std::calloc(1, (c + 1) * kClassBytes);
        }
    }
#endif
    if (!mem && !sizeClass)
        mem = std::calloc(1, size);
    if (!mem)
        PB_ABORT("out of memory");
    PB___OBJ_HEADER *h = static_cast<PB___OBJ_HEADER *>(mem);
    h->kind = PB___OBJ_KIND_DYNAMIC;
    h->sort = sort;
    h->refCount = 1;
    h->reserved[5] = sizeClass;
    return mem;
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
#if PB___OBJ_CACHE
    uint64_t sizeClass = obj->header.reserved[5];
    if (sizeClass) {
        ObjCache *cache = tlsCache;
        size_t c = sizeClass - 1;
        if (cache->counts[c] >= kCacheDepth)
            cache = makeCache();
        if (cache) {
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

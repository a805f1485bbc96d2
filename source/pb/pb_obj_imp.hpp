// The object cache of pb_obj.cpp, and its fast paths inline for the runtime's own hottest sorts
// (strings, vectors): a string made and dropped in a few nanoseconds has no room for two calls and
// the checks of the general entry points.
//
// Small objects come and go all the time (strings, addresses, buffers), so each thread keeps a short
// list of freed blocks per 16-byte size class and reuses them before going back to malloc. The size
// class sits in the last reserved header word (0: not from a class). Sanitizer builds skip the cache
// so that they still see every use after free.
#ifndef PB_OBJ_IMP_HPP
#define PB_OBJ_IMP_HPP

#include "pb/pb_obj.h"

#include <cstddef>
#include <emmintrin.h>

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

namespace pb::imp {

constexpr size_t kObjClassBytes = 16;
constexpr size_t kObjClasses = 16; // up to 256 bytes
constexpr int kObjCacheDepth = 64;

struct ObjFreeBlock {
    ObjFreeBlock *next;
};

struct ObjCache {
    ObjFreeBlock *heads[kObjClasses];
    int counts[kObjClasses];
};

#if PB___OBJ_CACHE
// On the heap; only its address is thread-local (see pb_thread_local_imp.hpp). Until a thread frees
// its first small object, and after its cache is gone, it names a shared stand-in that looks empty
// and full, so the fast paths below need no test of their own. Initial-exec: a %fs-relative load
// instead of a __tls_get_addr call; it binds the library's whole TLS segment to the static TLS
// block, which is why that segment must stay a few words (tests/abi checks it). __thread rather
// than thread_local: no initialisation wrapper is called on each use from other files.
extern __thread ObjCache *objCache __attribute__((tls_model("initial-exec")));
#endif

static_assert(sizeof(PB___OBJ_HEADER) == 5 * 16, "the header is five 16-byte units");

// The whole header in five stores: kind 0 and the sort, no static marker and one reference, four
// clear reserved words, then the size class.
inline void objWriteHeader(void *mem, const PB_SORT *sort, uint64_t sizeClass)
{
    __m128i *p = static_cast<__m128i *>(mem);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(p, _mm_set_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(sort)), 0));
    _mm_storeu_si128(p + 1, _mm_set_epi64x(1, 0));
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, _mm_set_epi64x(static_cast<long long>(sizeClass), 0));
}

// pb___ObjCreateHeaderOnly, inline while the thread's cache has a block of the size's class.
inline void *objCreateHeaderOnly(size_t size, const PB_SORT *sort)
{
#if PB___OBJ_CACHE
    const size_t c = (size - 1) / kObjClassBytes;
    if (c < kObjClasses) {
        ObjCache *cache = objCache;
        if (ObjFreeBlock *b = cache->heads[c]) {
            cache->heads[c] = b->next;
            --cache->counts[c];
            objWriteHeader(b, sort, c + 1);
            return b;
        }
    }
#endif
    return pb___ObjCreateHeaderOnly(size, sort);
}

// The second half of pb___ObjFree: gives back the memory of an object whose sort's free function
// has run.
void objRecycleSlow(PB_OBJ *obj);

inline void objRecycle(PB_OBJ *obj)
{
#if PB___OBJ_CACHE
    if (const uint64_t sizeClass = obj->header.reserved[5]) {
        ObjCache *cache = objCache;
        const size_t c = sizeClass - 1;
        if (cache->counts[c] < kObjCacheDepth) {
            auto *b = reinterpret_cast<ObjFreeBlock *>(obj);
            b->next = cache->heads[c];
            cache->heads[c] = b;
            ++cache->counts[c];
            return;
        }
    }
#endif
    objRecycleSlow(obj);
}

// pbObjRelease for an object whose sort is known to the caller, with its free function inline.
template <void (*FreeFunc)(PB_OBJ *)>
inline void objReleaseKnown(PB_OBJ *obj)
{
    if (!obj)
        return;
    int64_t *rc = &obj->header.refCount;
    // A count of 1 means the caller holds the only reference: no other thread can change it.
    if (__atomic_load_n(rc, __ATOMIC_ACQUIRE) == 1 || __atomic_fetch_sub(rc, 1, __ATOMIC_ACQ_REL) == 1) {
        FreeFunc(obj);
        objRecycle(obj);
    }
}

} // namespace pb::imp

#endif

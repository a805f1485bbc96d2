// Inner layout of PB_STRING, shared by the string, format and case sources.
#ifndef PB_STRING_IMP_HPP
#define PB_STRING_IMP_HPP

#include "pb/pb_string.h"

#include <cstring>
#include <emmintrin.h>

// A string keeps its code points inside the object, in as many as the object's block holds: one
// allocation per string, which is what makes small texts cheap. Only a string that outgrows its
// block (or is made larger than PB___STRING_INLINE_MAX) has them in a heap block.
#define PB___STRING_INLINE 20          // the least room of a string
#define PB___STRING_INLINE_MAX 1024    // largest room kept in the object

struct PB_STRING {
    PB___OBJ_HEADER header;
    PB_CHAR *chars;     // inlineChars or a heap block
    PB_INT length;
    PB_INT capacity;
    PB_CHAR inlineChars[]; // the rest of the object's block
};

namespace pb::str {

// An empty string with room for at least max(capacity, PB___STRING_INLINE) code points, all in the
// object up to PB___STRING_INLINE_MAX. Short texts get the same room as a string made to be added
// to, since many are made from a first piece and then grown.
PB_STRING *createEmpty(PB_INT capacity);
// Copies length code points between arrays that do not overlap. Most texts are a few dozen code
// points, which two or four overlapping 16-byte moves copy without a call.
inline void copyChars(PB_CHAR *dest, const PB_CHAR *source, PB_INT length)
{
    const size_t bytes = static_cast<size_t>(length) * sizeof(PB_CHAR);
    auto *d = reinterpret_cast<char *>(dest);
    auto *s = reinterpret_cast<const char *>(source);
    if (bytes >= 16 && bytes <= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + bytes - 16));
        if (bytes > 32) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + bytes - 32));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), c);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + bytes - 32), e);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + bytes - 16), b);
    } else if (bytes >= 8 && bytes < 16) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + bytes - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + bytes - 8, &b, 8);
    } else if (bytes == 4) {
        *dest = *source;
    } else if (bytes) {
        std::memcpy(d, s, bytes);
    }
}
// Makes *s private (copying when shared; creating when null) with room for `needed` code points.
PB_STRING *writable(PB_STRING **s, PB_INT needed);
// Room for `needed` code points in an unshared string.
void reserve(PB_STRING *s, PB_INT needed);
void appendChars(PB_STRING **s, const PB_CHAR *chars, PB_INT length);
// Appends the UTF-8 text; invalid sequences become U+FFFD.
void appendUtf8(PB_STRING *s, const uint8_t *bytes, PB_INT length);
// Length of a NUL-terminated or counted C string.
PB_INT cstrLength(const char *cstr, PB_INT length);

} // namespace pb::str

#endif

#include "pb/pb_module.h"
#include "pb/pb_string_imp.hpp"
#include "pb/pb_obj_imp.hpp"
#include "pb/pb_mem.h"
#include "pb/pb_vector.h"

#include <cstring>

namespace {

void stringFree(PB_OBJ *obj)
{
    auto *s = reinterpret_cast<PB_STRING *>(obj);
    if (s->chars != s->inlineChars)
        pbMemFree(s->chars);
}

PB_INT stringCompare(PB_OBJ *a, PB_OBJ *b)
{
    auto *x = reinterpret_cast<PB_STRING *>(a);
    auto *y = reinterpret_cast<PB_STRING *>(b);
    PB_INT n = x->length < y->length ? x->length : y->length;
    for (PB_INT i = 0; i < n; ++i)
        if (x->chars[i] != y->chars[i])
            return x->chars[i] < y->chars[i] ? -1 : 1;
    return x->length < y->length ? -1 : (x->length > y->length ? 1 : 0);
}

PB_STRING *stringToString(PB_OBJ *obj)
{
    pbObjRetain(obj);
    return reinterpret_cast<PB_STRING *>(obj);
}

} // namespace

PB_EXPORT extern const PB_SORT pb___sort_PB_STRING = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_STRING", stringFree, stringCompare, stringToString, {}};
// The type's operations as PB_TYPE_DEFINE makes them, but for release: strings are made and dropped
// more than anything else, so the last reference frees the string without the general free path.
const PB_SORT *pbStringSort(void) { return &pb___sort_PB_STRING; }
void pbStringRetain(PB_STRING *obj) { PB_ASSERT(obj); pbObjRetain(obj); }
void pbStringRelease(PB_STRING *obj) { pb::imp::objReleaseKnown<stringFree>(reinterpret_cast<PB_OBJ *>(obj)); }
PB_OBJ *pbStringObj(PB_STRING *obj) { return reinterpret_cast<PB_OBJ *>(obj); }
PB_STRING *pbStringFrom(PB_OBJ *obj)
{
    PB_ASSERT(!obj || pbObjSort(obj) == &pb___sort_PB_STRING);
    return reinterpret_cast<PB_STRING *>(obj);
}
PB_STRING *pbStringToString(PB_STRING *obj) { PB_ASSERT(obj); return pbObjToString(obj); }
PB_INT pbStringCompare(PB_STRING *a, PB_STRING *b) { return pbObjCompare(a, b); }
PB_BOOL pbStringEquals(PB_STRING *a, PB_STRING *b) { return pbObjCompare(a, b) == 0; }

namespace pb::str {

namespace {

constexpr PB_INT kHeadBytes = static_cast<PB_INT>(sizeof(PB_STRING));

// A string with its room in the object when that is at most PB___STRING_INLINE_MAX code points;
// the block is rounded up to 16 bytes (the allocator's unit), and the room takes all of it. Every
// field is set here, so nothing else of the block needs clearing.
inline PB_STRING *createWithRoom(PB_INT room)
{
    PB_ASSERT(room >= 0);
    PB_STRING *s;
    if (room <= PB___STRING_INLINE_MAX) {
        const PB_INT bytes = (kHeadBytes + room * static_cast<PB_INT>(sizeof(PB_CHAR)) + 15) & ~PB_INT{15};
        s = static_cast<PB_STRING *>(pb::imp::objCreateHeaderOnly(static_cast<size_t>(bytes), &pb___sort_PB_STRING));
        s->chars = s->inlineChars;
        s->capacity = (bytes - kHeadBytes) / static_cast<PB_INT>(sizeof(PB_CHAR));
    } else {
        PB_ASSERT(room < PB_INT_MAX / 8);
        s = static_cast<PB_STRING *>(pb___ObjCreateHeaderOnly(sizeof(PB_STRING), &pb___sort_PB_STRING));
        s->chars = static_cast<PB_CHAR *>(pbMemAlloc(room * static_cast<PB_INT>(sizeof(PB_CHAR))));
        s->capacity = room;
    }
    s->length = 0;
    return s;
}

} // namespace

PB_STRING *createEmpty(PB_INT capacity)
{
    return createWithRoom(capacity > PB___STRING_INLINE ? capacity : PB___STRING_INLINE);
}

void reserve(PB_STRING *s, PB_INT needed)
{
    if (needed <= s->capacity)
        return;
    PB_ASSERT(needed < PB_INT_MAX / 8);
    PB_INT cap = s->capacity * 2;
    if (cap < needed)
        cap = needed;
    auto bytes = static_cast<PB_INT>(sizeof(PB_CHAR)) * cap;
    if (s->chars == s->inlineChars) {
        auto *mem = static_cast<PB_CHAR *>(pbMemAlloc(bytes));
        pbMemCopy(mem, s->inlineChars, s->length * static_cast<PB_INT>(sizeof(PB_CHAR)));
        s->chars = mem;
    } else {
        s->chars = static_cast<PB_CHAR *>(pbMemRealloc(s->chars, bytes));
    }
    s->capacity = cap;
}

PB_STRING *writable(PB_STRING **s, PB_INT needed)
{
    PB_ASSERT(s);
    if (!*s) {
        *s = createEmpty(needed);
    } else if (pbObjShared(*s)) {
        PB_STRING *old = *s;
        PB_STRING *copy = createEmpty(needed > old->length ? needed : old->length);
        pbMemCopy(copy->chars, old->chars, old->length * static_cast<PB_INT>(sizeof(PB_CHAR)));
        copy->length = old->length;
        *s = copy;
        pbObjRelease(old);
    } else {
        reserve(*s, needed);
    }
    return *s;
}

void appendChars(PB_STRING **s, const PB_CHAR *chars, PB_INT length)
{
    PB_ASSERT(length >= 0);
    PB_INT old = *s ? (*s)->length : 0;
    // chars may point into *s itself; remember it by offset across a reallocation.
    PB_INT selfOffset = -1;
    if (*s && length && chars >= (*s)->chars && chars < (*s)->chars + (*s)->length)
        selfOffset = chars - (*s)->chars;
    PB_STRING *w = writable(s, old + length);
    if (selfOffset >= 0)
        chars = w->chars + selfOffset;
    pbMemCopy(w->chars + old, chars, length * static_cast<PB_INT>(sizeof(PB_CHAR)));
    w->length = old + length;
}

void appendUtf8(PB_STRING *s, const uint8_t *p, PB_INT length)
{
    reserve(s, s->length + length);  // never more code points than bytes
    PB_CHAR *out = s->chars + s->length;
    PB_INT i = 0;
    while (i < length) {
        uint8_t b = p[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        PB_INT need;
        PB_CHAR cp;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;        // overlong
            else if (b == 0xED)
                hi = 0x9F;        // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;        // overlong
            else if (b == 0xF4)
                hi = 0x8F;        // beyond U+10FFFF
        } else {
            *out++ = 0xFFFD;
            ++i;
            continue;
        }
        // One U+FFFD per maximal ill-formed prefix, the usual practice for replacement.
        PB_INT j = 1;
        bool ok = true;
        for (; j <= need; ++j) {
            if (i + j >= length) {
                ok = false;
                break;
            }
            uint8_t c = p[i + j];
            uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (c < l || c > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        *out++ = ok ? cp : 0xFFFD;
        i += ok ? need + 1 : j;
    }
    s->length = out - s->chars;
}

PB_INT cstrLength(const char *cstr, PB_INT length)
{
    if (length < 0) {
        PB_ASSERT(length == -1);
        PB_ASSERT(cstr);
        return static_cast<PB_INT>(std::strlen(cstr));
    }
    PB_ASSERT(cstr || length == 0);
    return length;
}

} // namespace pb::str

using namespace pb::str;

namespace {

PB_INT utf8Encode(PB_CHAR c, char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;  // not encodable: a surrogate or beyond Unicode
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// A temporary decoded view of a C string argument.
struct Decoded {
    PB_STRING *s;
    Decoded(const char *cstr, PB_INT length)
    {
        PB_INT n = cstrLength(cstr, length);
        s = createEmpty(n);
        appendUtf8(s, reinterpret_cast<const uint8_t *>(cstr), n);
    }
    ~Decoded() { pbObjRelease(s); }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;
};

void checkRange(PB_STRING *s, PB_INT offset, PB_INT count)
{
    PB_ASSERT(s);
    PB_ASSERT(offset >= 0 && count >= 0 && offset <= s->length && count <= s->length - offset);
}

} // namespace

PB_STRING *pbStringCreate(void) { return createEmpty(0); }

PB_STRING *pbStringCreateFrom(PB_STRING *source)
{
    PB_ASSERT(source);
    return pbStringCreateFromChars(source->chars, source->length);
}

PB_STRING *pbStringCreateFromCstr(const char *cstr, PB_INT length)
{
    PB_INT n = cstrLength(cstr, length);
    PB_STRING *s = createEmpty(n);
    appendUtf8(s, reinterpret_cast<const uint8_t *>(cstr), n);
    return s;
}

PB_STRING *pbStringCreateFromUtf8(const uint8_t *bytes, PB_INT length)
{
    PB_ASSERT(length >= 0 && (bytes || length == 0));
    PB_STRING *s = createEmpty(length);
    appendUtf8(s, bytes, length);
    return s;
}

PB_STRING *pbStringCreateFromWcstr(const wchar_t *wcstr, PB_INT length)
{
    if (length < 0) {
        PB_ASSERT(length == -1 && wcstr);
        length = static_cast<PB_INT>(wcslen(wcstr));
    }
    PB_ASSERT(wcstr || length == 0);
    PB_STRING *s = createEmpty(length);
    for (PB_INT i = 0; i < length; ++i)
        s->chars[i] = static_cast<PB_CHAR>(wcstr[i]);
    s->length = length;
    return s;
}

PB_STRING *pbStringCreateFromChars(const PB_CHAR *chars, PB_INT length)
{
    PB_ASSERT(length >= 0 && (chars || length == 0));
    PB_STRING *s = createEmpty(length);
    copyChars(s->chars, chars, length);
    s->length = length;
    return s;
}

PB_STRING *pbStringCreateFromChar(PB_CHAR ch) { return pbStringCreateFromChars(&ch, 1); }

PB_STRING *pbStringCreateFromInner(PB_STRING *s, PB_INT offset, PB_INT count)
{
    checkRange(s, offset, count);
    return pbStringCreateFromChars(s->chars + offset, count);
}

PB_STRING *pbStringCreateFromLeading(PB_STRING *s, PB_INT count) { return pbStringCreateFromInner(s, 0, count); }

PB_STRING *pbStringCreateFromTrailing(PB_STRING *s, PB_INT count)
{
    PB_ASSERT(s && count >= 0 && count <= s->length);
    return pbStringCreateFromInner(s, s->length - count, count);
}

PB_INT pbStringLength(PB_STRING *s)
{
    PB_ASSERT(s);
    return s->length;
}

PB_CHAR pbStringCharAt(PB_STRING *s, PB_INT index)
{
    PB_ASSERT(s && index >= 0 && index < s->length);
    return s->chars[index];
}

const PB_CHAR *pbStringBacking(PB_STRING *s)
{
    PB_ASSERT(s);
    return s->chars;
}

PB_BOOL pbStringEqualsCstr(PB_STRING *s, const char *cstr, PB_INT length)
{
    PB_ASSERT(s);
    PB_INT n = cstrLength(cstr, length);
    // Fast path for ASCII text, the common case for keys and names.
    bool ascii = true;
    for (PB_INT i = 0; i < n; ++i)
        if (static_cast<uint8_t>(cstr[i]) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        if (n != s->length)
            return PB_FALSE;
        for (PB_INT i = 0; i < n; ++i)
            if (s->chars[i] != static_cast<uint8_t>(cstr[i]))
                return PB_FALSE;
        return PB_TRUE;
    }
    Decoded d(cstr, n);
    return stringCompare(reinterpret_cast<PB_OBJ *>(s), reinterpret_cast<PB_OBJ *>(d.s)) == 0;
}

char *pbStringConvertToCstr(PB_STRING *s, PB_INT *length)
{
    PB_ASSERT(s);
    PB_INT bytes = 0;
    for (PB_INT i = 0; i < s->length; ++i) {
        PB_CHAR c = s->chars[i];
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
    }
    char *out = static_cast<char *>(pbMemAlloc(bytes + 1));
    PB_INT at = 0;
    for (PB_INT i = 0; i < s->length; ++i)
        at += utf8Encode(s->chars[i], out + at);
    PB_ASSERT(at == bytes);
    out[at] = 0;
    if (length)
        *length = at;
    return out;
}

wchar_t *pbStringConvertToWcstr(PB_STRING *s, PB_INT *length)
{
    PB_ASSERT(s);
    static_assert(sizeof(wchar_t) == 4, "wide characters hold code points");
    auto *out = static_cast<wchar_t *>(pbMemAlloc((s->length + 1) * static_cast<PB_INT>(sizeof(wchar_t))));
    for (PB_INT i = 0; i < s->length; ++i)
        out[i] = static_cast<wchar_t>(s->chars[i]);
    out[s->length] = 0;
    if (length)
        *length = s->length;
    return out;
}

void pbStringClear(PB_STRING **s)
{
    PB_ASSERT(s);
    if (*s && pbObjShared(*s)) {
        pbObjRelease(*s);
        *s = createEmpty(0);
        return;
    }
    writable(s, 0)->length = 0;
}

void pbStringAppend(PB_STRING **s, PB_STRING *other)
{
    PB_ASSERT(s && other);
    if (*s == other) {
        // Appending a string to itself: keep it alive while it is copied.
        pbObjRetain(other);
        appendChars(s, other->chars, other->length);
        pbObjRelease(other);
        return;
    }
    appendChars(s, other->chars, other->length);
}

void pbStringAppendChar(PB_STRING **s, PB_CHAR ch)
{
    PB_STRING *w = writable(s, (*s ? (*s)->length : 0) + 1);
    w->chars[w->length++] = ch;
}

void pbStringAppendChars(PB_STRING **s, const PB_CHAR *chars, PB_INT length)
{
    PB_ASSERT(s && length >= 0 && (chars || length == 0));
    appendChars(s, chars, length);
}

void pbStringAppendCstr(PB_STRING **s, const char *cstr, PB_INT length)
{
    PB_ASSERT(s);
    PB_INT n = cstrLength(cstr, length);
    PB_STRING *w = writable(s, (*s ? (*s)->length : 0) + n);
    appendUtf8(w, reinterpret_cast<const uint8_t *>(cstr), n);
}

void pbStringInsert(PB_STRING **s, PB_INT index, PB_STRING *other)
{
    PB_ASSERT(s && *s && other);
    PB_ASSERT(index >= 0 && index <= (*s)->length);
    // Holding a reference makes a self insertion copy first, so other's text stays intact.
    pbObjRetain(other);
    PB_INT n = other->length, old = (*s)->length;
    PB_STRING *w = writable(s, old + n);
    pbMemMove(w->chars + index + n, w->chars + index, (old - index) * static_cast<PB_INT>(sizeof(PB_CHAR)));
    pbMemCopy(w->chars + index, other->chars, n * static_cast<PB_INT>(sizeof(PB_CHAR)));
    w->length = old + n;
    pbObjRelease(other);
}

void pbStringPrepend(PB_STRING **s, PB_STRING *other)
{
    PB_ASSERT(s);
    if (!*s)
        *s = createEmpty(0);
    pbStringInsert(s, 0, other);
}

void pbStringPrependCstr(PB_STRING **s, const char *cstr, PB_INT length)
{
    Decoded d(cstr, length);
    pbStringPrepend(s, d.s);
}

void pbStringSetCharAt(PB_STRING **s, PB_INT index, PB_CHAR ch)
{
    PB_ASSERT(s && *s && index >= 0 && index < (*s)->length);
    writable(s, 0)->chars[index] = ch;
}

void pbStringDelRange(PB_STRING **s, PB_INT offset, PB_INT count)
{
    PB_ASSERT(s);
    checkRange(*s, offset, count);
    if (!count)
        return;
    PB_STRING *w = writable(s, 0);
    pbMemMove(w->chars + offset, w->chars + offset + count,
              (w->length - offset - count) * static_cast<PB_INT>(sizeof(PB_CHAR)));
    w->length -= count;
}

void pbStringDelLeading(PB_STRING **s, PB_INT count) { pbStringDelRange(s, 0, count); }

void pbStringDelTrailing(PB_STRING **s, PB_INT count)
{
    PB_ASSERT(s && *s && count >= 0 && count <= (*s)->length);
    pbStringDelRange(s, (*s)->length - count, count);
}

void pbStringTrimLeading(PB_STRING **s)
{
    PB_ASSERT(s && *s);
    PB_INT n = 0;
    while (n < (*s)->length && pbCharIsWhiteSpace((*s)->chars[n]))
        ++n;
    if (n)
        pbStringDelRange(s, 0, n);
}

void pbStringTrimTrailing(PB_STRING **s)
{
    PB_ASSERT(s && *s);
    PB_INT end = (*s)->length;
    while (end > 0 && pbCharIsWhiteSpace((*s)->chars[end - 1]))
        --end;
    if (end < (*s)->length)
        pbStringDelRange(s, end, (*s)->length - end);
}

void pbStringTrim(PB_STRING **s)
{
    pbStringTrimTrailing(s);
    pbStringTrimLeading(s);
}

namespace {

PB_INT findChars(PB_STRING *s, PB_INT offset, const PB_CHAR *p, PB_INT n)
{
    PB_ASSERT(s && offset >= 0 && offset <= s->length);
    if (n == 0)
        return offset;
    for (PB_INT i = offset; i + n <= s->length; ++i) {
        if (s->chars[i] != p[0])
            continue;
        PB_INT k = 1;
        while (k < n && s->chars[i + k] == p[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

} // namespace

PB_INT pbStringFind(PB_STRING *s, PB_INT offset, PB_STRING *pattern)
{
    PB_ASSERT(pattern);
    return findChars(s, offset, pattern->chars, pattern->length);
}

PB_INT pbStringFindCstr(PB_STRING *s, PB_INT offset, const char *pattern, PB_INT length)
{
    Decoded d(pattern, length);
    return findChars(s, offset, d.s->chars, d.s->length);
}

PB_INT pbStringFindChar(PB_STRING *s, PB_INT offset, PB_CHAR ch) { return findChars(s, offset, &ch, 1); }

PB_INT pbStringFindCharReverse(PB_STRING *s, PB_INT offset, PB_CHAR ch)
{
    PB_ASSERT(s && offset >= -1 && offset <= s->length);
    PB_INT i = offset < 0 ? s->length : offset;
    while (i-- > 0)
        if (s->chars[i] == ch)
            return i;
    return -1;
}

PB_BOOL pbStringBeginsWith(PB_STRING *s, PB_STRING *prefix)
{
    PB_ASSERT(s && prefix);
    return prefix->length <= s->length &&
           std::memcmp(s->chars, prefix->chars, static_cast<size_t>(prefix->length) * sizeof(PB_CHAR)) == 0;
}

PB_BOOL pbStringBeginsWithCstr(PB_STRING *s, const char *prefix, PB_INT length)
{
    Decoded d(prefix, length);
    return pbStringBeginsWith(s, d.s);
}

PB_BOOL pbStringEndsWith(PB_STRING *s, PB_STRING *suffix)
{
    PB_ASSERT(s && suffix);
    return suffix->length <= s->length &&
           std::memcmp(s->chars + s->length - suffix->length, suffix->chars,
                       static_cast<size_t>(suffix->length) * sizeof(PB_CHAR)) == 0;
}

PB_BOOL pbStringEndsWithCstr(PB_STRING *s, const char *suffix, PB_INT length)
{
    Decoded d(suffix, length);
    return pbStringEndsWith(s, d.s);
}

PB_BOOL pbStringScanInt(PB_STRING *s, PB_INT offset, PB_INT length, PB_INT base, PB_INT *value, PB_INT *consumed)
{
    PB_ASSERT(s && value);
    PB_ASSERT(base >= 2 && base <= 36);
    PB_ASSERT(offset >= 0 && offset <= s->length);
    if (length < 0) {
        PB_ASSERT(length == -1);
        length = s->length - offset;
    }
    PB_ASSERT(length <= s->length - offset);
    const PB_CHAR *p = s->chars + offset;
    PB_INT i = 0;
    bool negative = false;
    if (i < length && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    // Accumulate the magnitude unsigned, so PB_INT_MIN is reachable.
    const uint64_t limit = negative ? static_cast<uint64_t>(PB_INT_MAX) + 1 : static_cast<uint64_t>(PB_INT_MAX);
    uint64_t magnitude = 0;
    PB_INT digits = 0;
    for (; i < length; ++i) {
        PB_CHAR c = p[i];
        PB_INT d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return PB_FALSE;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        ++digits;
    }
    if (!digits)
        return PB_FALSE;
    *value = negative ? static_cast<PB_INT>(0 - magnitude) : static_cast<PB_INT>(magnitude);
    if (consumed)
        *consumed = i;
    return PB_TRUE;
}

PB_VECTOR *pbStringSplitChar(PB_STRING *s, PB_CHAR ch, PB_INT n)
{
    PB_ASSERT(s && (n == -1 || n >= 1));
    PB_VECTOR *v = pbVectorCreate();
    PB_INT start = 0, pieces = 0;
    for (PB_INT i = 0; i < s->length && (n < 0 || pieces < n - 1); ++i) {
        if (s->chars[i] != ch)
            continue;
        PB_STRING *piece = pbStringCreateFromChars(s->chars + start, i - start);
        pbVectorAppendObjTakeover(&v, reinterpret_cast<PB_OBJ *>(piece));
        start = i + 1;
        ++pieces;
    }
    PB_STRING *rest = pbStringCreateFromChars(s->chars + start, s->length - start);
    pbVectorAppendObjTakeover(&v, reinterpret_cast<PB_OBJ *>(rest));
    return v;
}

PB_STRING *pbStringCreateJoin(PB_VECTOR *pieces, PB_STRING *separator)
{
    PB_ASSERT(pieces);
    PB_STRING *r = createEmpty(0);
    PB_INT n = pbVectorLength(pieces);
    for (PB_INT i = 0; i < n; ++i) {
        if (i && separator)
            appendChars(&r, separator->chars, separator->length);
        PB_STRING *piece = pbStringFrom(pbVectorPeekAt(pieces, i));
        PB_ASSERT(piece);
        appendChars(&r, piece->chars, piece->length);
    }
    return r;
}

PB_STRING *pbStringCreateJoinCstr(PB_VECTOR *pieces, const char *separator, PB_INT length)
{
    if (!separator)
        return pbStringCreateJoin(pieces, nullptr);
    Decoded d(separator, length);
    return pbStringCreateJoin(pieces, d.s);
}

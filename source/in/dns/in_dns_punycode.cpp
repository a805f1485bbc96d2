#include "in/dns/in_dns_punycode.h"

#include "pb/pb_string_imp.hpp"

#include <cstring>
#include <memory>

namespace {

constexpr PB_INT kBase = 36;
constexpr PB_INT kTmin = 1;
constexpr PB_INT kTmax = 26;
constexpr PB_INT kSkew = 38;
constexpr PB_INT kDamp = 700;
constexpr PB_INT kInitialBias = 72;
constexpr PB_INT kInitialN = 128;
constexpr PB_CHAR kDelimiter = '-';
constexpr PB_INT kMaxCodePoint = 0x10FFFF;

// Every digit but the last divides the number by at least base - tmax = 10, so a 64-bit delta
// never takes more than 20 digits.
constexpr PB_INT kMaxDigitsPerCodePoint = 20;

// a / b and a % b for a >= 0, b > 0. The divisors are small (36 - t, a count of code points) and
// a hardware division costs more than the rest of a digit's work, so a divisor below 64 and a
// dividend below 2^26 go through a multiplication by the divisor's rounded-up reciprocal
// ceil(2^32 / b): the error is below a / 2^32 < 1/64 < 1/b, so the quotient is exact.
constexpr int kReciprocalDivisors = 64;
struct ReciprocalTable {
    uint64_t value[kReciprocalDivisors];
    constexpr ReciprocalTable() : value()
    {
        for (uint64_t b = 1; b < kReciprocalDivisors; ++b)
            value[b] = ((uint64_t{1} << 32) + b - 1) / b;
    }
};
constexpr ReciprocalTable kReciprocals;

inline void divide(PB_INT a, PB_INT b, PB_INT *quotient, PB_INT *remainder)
{
    if (static_cast<uint64_t>(a) < (uint64_t{1} << 26) && static_cast<uint64_t>(b) < kReciprocalDivisors) {
        const uint64_t q = (static_cast<uint64_t>(a) * kReciprocals.value[b]) >> 32;
        *quotient = static_cast<PB_INT>(q);
        *remainder = a - static_cast<PB_INT>(q) * b;
    } else if (static_cast<uint64_t>(a) <= UINT32_MAX && static_cast<uint64_t>(b) <= UINT32_MAX) {
        // A 32-bit division is several times cheaper than a 64-bit one.
        const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        *quotient = ua / ub;
        *remainder = ua % ub;
    } else {
        *quotient = a / b;
        *remainder = a % b;
    }
}

// The last step of adapt, (base - tmin + 1) * d / (d + skew) for every d it can see.
constexpr int kAdaptTableSize = ((36 - 1) * 26) / 2 + 1;
struct AdaptTable {
    uint8_t value[kAdaptTableSize];
    constexpr AdaptTable() : value()
    {
        for (int d = 0; d < kAdaptTableSize; ++d)
            value[d] = static_cast<uint8_t>((36 - 1 + 1) * d / (d + 38));
    }
};
constexpr AdaptTable kAdaptSteps;

// Inline: a short label calls it once or twice, and the call would be a tenth of the work.
__attribute__((always_inline)) inline PB_INT adapt(PB_INT delta, PB_INT numPoints, bool firstTime)
{
    delta = firstTime ? delta / kDamp : delta / 2;
    PB_INT share, unused;
    divide(delta, numPoints, &share, &unused);
    delta += share;
    PB_INT k = 0;
    while (delta > ((kBase - kTmin) * kTmax) / 2) {
        delta /= kBase - kTmin;
        k += kBase;
    }
    static_assert(kBase == 36 && kTmin == 1 && kTmax == 26 && kSkew == 38, "the table's constants");
    return k + kAdaptSteps.value[delta];
}

// k - bias clamped to [tmin, tmax], without branches: which side a digit falls on follows the data.
inline PB_INT threshold(PB_INT k, PB_INT bias)
{
    const PB_INT t = k - bias;
    const PB_INT low = t < kTmin ? kTmin : t;
    return low > kTmax ? kTmax : low;
}

constexpr PB_CHAR kDigits[kBase + 1] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                        'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
                                        '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};

// Digit values of the ASCII range; -1 for what is no digit.
struct DigitTable {
    signed char value[128];
    constexpr DigitTable() : value()
    {
        for (int c = 0; c < 128; ++c)
            value[c] = -1;
        for (int c = 0; c < 26; ++c) {
            value['a' + c] = static_cast<signed char>(c);
            value['A' + c] = static_cast<signed char>(c);
        }
        for (int c = 0; c < 10; ++c)
            value['0' + c] = static_cast<signed char>(26 + c);
    }
};
constexpr DigitTable kDigitValues;

inline PB_INT decodeDigit(PB_CHAR c) { return c < 128 ? kDigitValues.value[c] : -1; }

// Writes the encoding of in to out, at most room code points. The count, or -1.
__attribute__((always_inline)) inline PB_INT encode(const PB_CHAR *in, PB_INT length, PB_CHAR *out, PB_INT room)
{
    PB_CHAR *o = out;
    PB_CHAR *const end = out + room;
    PB_INT m = PB_INT_MAX; // the smallest code point not yet handled
    for (PB_INT j = 0; j < length; ++j) {
        PB_CHAR c = in[j];
        if (c < 0x80) {
            if (o == end)
                return -1;
            *o++ = c;
        } else if (c < m) {
            m = c;
        }
    }
    const PB_INT basic = o - out;
    if (basic > 0) {
        if (o == end)
            return -1;
        *o++ = kDelimiter;
    }

    PB_INT n = kInitialN;
    PB_INT delta = 0;
    PB_INT bias = kInitialBias;
    PB_INT handled = basic;
    while (handled < length) {
        PB_INT step;
        if (__builtin_mul_overflow(m - n, handled + 1, &step) || __builtin_add_overflow(delta, step, &delta))
            return -1;
        n = m;
        PB_INT next = PB_INT_MAX;
        for (PB_INT j = 0; j < length; ++j) {
            PB_INT c = in[j];
            if (c < n) {
                if (__builtin_add_overflow(delta, 1, &delta))
                    return -1;
            } else if (c == n) {
                PB_INT q = delta;
                for (PB_INT k = kBase;; k += kBase) {
                    PB_INT t = threshold(k, bias);
                    if (q < t)
                        break;
                    if (o == end)
                        return -1;
                    PB_INT rest;
                    divide(q - t, kBase - t, &q, &rest);
                    *o++ = kDigits[t + rest];
                }
                if (o == end)
                    return -1;
                *o++ = kDigits[q];
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            } else if (c < next) {
                next = c;
            }
        }
        if (__builtin_add_overflow(delta, 1, &delta))
            return -1;
        ++n;
        m = next;
    }
    return o - out;
}

// Writes the decoding of in to out, at most room code points. The count, or -1.
__attribute__((always_inline)) inline PB_INT decode(const PB_CHAR *in, PB_INT length, PB_CHAR *out, PB_INT room)
{
    PB_INT delimiter = length - 1;
    while (delimiter >= 0 && in[delimiter] != kDelimiter)
        --delimiter;
    if (delimiter == 0)
        return -1;
    PB_INT count = delimiter > 0 ? delimiter : 0;
    if (count > room)
        return -1;
    for (PB_INT j = 0; j < count; ++j) {
        if (in[j] >= 0x80)
            return -1;
        out[j] = in[j];
    }

    PB_INT n = kInitialN;
    PB_INT i = 0;
    PB_INT bias = kInitialBias;
    PB_INT pos = delimiter > 0 ? delimiter + 1 : 0;
    while (pos < length) {
        PB_INT oldi = i;
        PB_INT w = 1;
        for (PB_INT k = kBase;; k += kBase) {
            if (pos >= length)
                return -1;
            PB_INT digit = decodeDigit(in[pos++]);
            if (digit < 0)
                return -1;
            PB_INT add;
            if (__builtin_mul_overflow(digit, w, &add) || __builtin_add_overflow(i, add, &i))
                return -1;
            PB_INT t = threshold(k, bias);
            if (digit < t)
                break;
            if (__builtin_mul_overflow(w, kBase - t, &w))
                return -1;
        }
        PB_INT points = count + 1;
        bias = adapt(i - oldi, points, oldi == 0);
        PB_INT quotient;
        divide(i, points, &quotient, &i);
        if (__builtin_add_overflow(n, quotient, &n))
            return -1;
        // Runtime strings hold Unicode scalar values only: nothing beyond U+10FFFF, no surrogate.
        if (n > kMaxCodePoint || (n >= 0xD800 && n <= 0xDFFF))
            return -1;
        if (count == room)
            return -1;
        // A label moves a few code points at most, fewer than a call to memmove would cost.
        if (count - i <= 16) {
            for (PB_INT j = count; j > i; --j)
                out[j] = out[j - 1];
        } else {
            std::memmove(out + i + 1, out + i, static_cast<size_t>(count - i) * sizeof(PB_CHAR));
        }
        out[i] = static_cast<PB_CHAR>(n);
        ++count;
        ++i;
    }
    return count;
}

// The codec writes to the stack; only a result longer than that buffer is written again to one
// heap block of the largest size it can need. Either way the result string is made in one
// allocation of its final size.
constexpr PB_INT kLocalRoom = 256;

template <PB_INT (*Codec)(const PB_CHAR *, PB_INT, PB_CHAR *, PB_INT)>
PB_STRING *run(const PB_CHAR *chars, PB_INT length, PB_INT maxResultLength, PB_INT largestResult)
{
    const PB_INT room = maxResultLength < 0 || maxResultLength > largestResult ? largestResult : maxResultLength;
    PB_CHAR local[kLocalRoom];
    PB_INT count = Codec(chars, length, local, room < kLocalRoom ? room : kLocalRoom);
    if (count >= 0)
        return pbStringCreateFromChars(local, count);
    if (room <= kLocalRoom)
        return nullptr;
    std::unique_ptr<PB_CHAR[]> heap(new PB_CHAR[static_cast<size_t>(room)]);
    count = Codec(chars, length, heap.get(), room);
    return count < 0 ? nullptr : pbStringCreateFromChars(heap.get(), count);
}

} // namespace

PB_STRING *inDnsPunycodeTryEncode(PB_STRING *text, PB_INT maxResultLength)
{
    PB_ASSERT(text);
    PB_ASSERT(maxResultLength >= -1);
    // The text's own storage: a label is a few code points, and two calls to read it would cost
    // about as much as encoding it.
    const PB_INT length = text->length;
    return run<encode>(text->chars, length, maxResultLength, length + 1 + length * kMaxDigitsPerCodePoint);
}

PB_STRING *inDnsPunycodeTryDecode(PB_STRING *text, PB_INT maxResultLength)
{
    PB_ASSERT(text);
    PB_ASSERT(maxResultLength >= -1);
    // Every decoded code point takes at least one input character.
    const PB_INT length = text->length;
    return run<decode>(text->chars, length, maxResultLength, length);
}

PB_INT in___DnsPunycodeEncodeChars(const PB_CHAR *chars, PB_INT length, PB_CHAR *out, PB_INT maxResultLength)
{
    PB_ASSERT((chars || length == 0) && length >= 0 && out && maxResultLength >= 0);
    return encode(chars, length, out, maxResultLength);
}

PB_INT in___DnsPunycodeDecodeChars(const PB_CHAR *chars, PB_INT length, PB_CHAR *out, PB_INT maxResultLength)
{
    PB_ASSERT((chars || length == 0) && length >= 0 && out && maxResultLength >= 0);
    return decode(chars, length, out, maxResultLength);
}

#include "in/dns/in_dns_idna.h"

#include <cstdint>
#include <vector>

#include "in/dns/in_dns_punycode.h"
#include "pb/pb_ref.hpp"
#include "rfc/rfc_stringprep.h"

namespace {

constexpr PB_INT kMaxLabel = 63;
constexpr PB_INT kAcePrefixLength = 4;
constexpr PB_CHAR kAcePrefix[kAcePrefixLength] = {'x', 'n', '-', '-'};

inline bool isSeparator(PB_CHAR c) { return c == 0x002E || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

inline bool allAscii(const PB_CHAR *p, PB_INT n)
{
    for (PB_INT i = 0; i < n; ++i)
        if (p[i] > 0x7F)
            return false;
    return true;
}

inline PB_CHAR asciiLower(PB_CHAR c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

inline bool hasAcePrefix(const PB_CHAR *p, PB_INT n)
{
    return n >= kAcePrefixLength && asciiLower(p[0]) == 'x' && asciiLower(p[1]) == 'n' && p[2] == '-' &&
           p[3] == '-';
}

bool equalsIgnoringAsciiCase(const PB_CHAR *a, PB_INT na, const PB_CHAR *b, PB_INT nb)
{
    if (na != nb)
        return false;
    for (PB_INT i = 0; i < na; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Host name rules: ASCII code points only letters, digits and "-", and no "-" at either end.
bool std3Ok(const PB_CHAR *p, PB_INT n)
{
    for (PB_INT i = 0; i < n; ++i) {
        PB_CHAR c = p[i];
        if (c < 0x80 && !((c >= '0' && c <= '9') || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z') || c == '-'))
            return false;
    }
    return n == 0 || (p[0] != '-' && p[n - 1] != '-');
}

// A label after the nameprep step: the label itself when it is ASCII, else the prepared text.
struct Prepared {
    const PB_CHAR *chars = nullptr;
    PB_INT length = 0;
    pb::Ref<PB_STRING> holder;
};

// whole, when given, is the label as a string (saves a copy for the profile).
bool prepare(const PB_CHAR *p, PB_INT n, PB_STRING *whole, bool allowUnassigned, Prepared &out)
{
    if (allAscii(p, n)) {
        out.chars = p;
        out.length = n;
        return true;
    }
    // The profile's normalizer ends its text at U+0000 and drops the rest unnoticed: "b\u00FCcher\0x"
    // would prepare as "b\u00FCcher". The whole text is prepared instead, with U+0000 standing in as
    // another ASCII control the label does not hold: nameprep maps, prohibits and normalizes those
    // alike (unmapped, allowed, starters, bidi class BN), so the stand-in is swapped back afterwards.
    PB_CHAR standIn = 0;
    bool hasNul = false;
    uint32_t present = 0; // bit c: U+00c (1..31) occurs
    for (PB_INT i = 0; i < n; ++i) {
        if (p[i] == 0)
            hasNul = true;
        else if (p[i] < 32)
            present |= uint32_t(1) << p[i];
    }
    if (hasNul) {
        for (PB_CHAR c = 1; c < 32 && !standIn; ++c)
            if (!(present & (uint32_t(1) << c)))
                standIn = c;
        if (!standIn)
            return false; // every control is taken: the label cannot be carried
    }
    pb::Ref<PB_STRING> text;
    if (hasNul) {
        std::vector<PB_CHAR> swapped(p, p + n);
        for (PB_CHAR &c : swapped)
            if (c == 0)
                c = standIn;
        text.reset(pbStringCreateFromChars(swapped.data(), n));
    } else {
        text = whole ? pb::retain(whole) : pb::adopt(pbStringCreateFromChars(p, n));
    }
    out.holder.reset(rfcStringprepProfileNameprep(text.get(), allowUnassigned));
    if (!out.holder)
        return false;
    if (hasNul) {
        const PB_INT m = pbStringLength(out.holder.get());
        std::vector<PB_CHAR> back(pbStringBacking(out.holder.get()), pbStringBacking(out.holder.get()) + m);
        for (PB_CHAR &c : back)
            if (c == standIn)
                c = 0;
        out.holder.reset(pbStringCreateFromChars(back.data(), m));
    }
    out.chars = pbStringBacking(out.holder.get());
    out.length = pbStringLength(out.holder.get());
    return true;
}

// The ToASCII steps after nameprep; out has room for kMaxLabel code points. The length or -1.
PB_INT asciiFromPrepared(const PB_CHAR *p, PB_INT n, bool useStd3, PB_CHAR *out)
{
    if (useStd3 && !std3Ok(p, n))
        return -1;
    if (allAscii(p, n)) {
        if (n < 1 || n > kMaxLabel)
            return -1;
        for (PB_INT i = 0; i < n; ++i)
            out[i] = p[i];
        return n;
    }
    if (hasAcePrefix(p, n))
        return -1;
    for (PB_INT i = 0; i < kAcePrefixLength; ++i)
        out[i] = kAcePrefix[i];
    PB_INT m = in___DnsPunycodeEncodeChars(p, n, out + kAcePrefixLength, kMaxLabel - kAcePrefixLength);
    return m < 0 ? -1 : m + kAcePrefixLength;
}

PB_INT labelToAscii(const PB_CHAR *p, PB_INT n, PB_STRING *whole, bool allowUnassigned, bool useStd3, PB_CHAR *out)
{
    if (n == 0)
        return -1;
    Prepared prep;
    if (!prepare(p, n, whole, allowUnassigned, prep))
        return -1;
    return asciiFromPrepared(prep.chars, prep.length, useStd3, out);
}

// ToUnicode. Returns the length of the decoded label in out (room for kMaxLabel), or -1 when the
// input is the result. *asciiOk, when given, tells whether ToASCII of the input succeeds; it shares
// the nameprep step, so the precondition of the public forms costs little.
PB_INT labelToUnicode(const PB_CHAR *p, PB_INT n, PB_STRING *whole, bool allowUnassigned, bool useStd3,
                      PB_CHAR *out, bool *asciiOk)
{
    Prepared prep;
    bool prepared = n > 0 && prepare(p, n, whole, allowUnassigned, prep);
    if (asciiOk) {
        PB_CHAR scratch[kMaxLabel];
        *asciiOk = prepared && asciiFromPrepared(prep.chars, prep.length, useStd3, scratch) >= 0;
    }
    if (n < 1 || n > kMaxLabel || !prepared || !hasAcePrefix(prep.chars, prep.length))
        return -1;
    PB_INT m = in___DnsPunycodeDecodeChars(prep.chars + kAcePrefixLength, prep.length - kAcePrefixLength, out,
                                           kMaxLabel);
    if (m < 0)
        return -1;
    PB_CHAR again[kMaxLabel];
    PB_INT a = labelToAscii(out, m, nullptr, allowUnassigned, useStd3, again);
    if (a < 0 || !equalsIgnoringAsciiCase(again, a, prep.chars, prep.length))
        return -1;
    return m;
}

// Calls f(chars, length) for each label of the name; false as soon as f is, or when the name has
// no label. The empty text after a trailing separator is no label; every other empty text is one
// (and fails every label test).
template <class F>
bool forEachLabel(const PB_CHAR *p, PB_INT n, F &&f)
{
    PB_INT start = 0;
    bool any = false;
    for (PB_INT i = 0; i < n; ++i) {
        if (isSeparator(p[i])) {
            if (!f(p + start, i - start))
                return false;
            any = true;
            start = i + 1;
        }
    }
    if (start < n || !any)
        return f(p + start, n - start);
    return true;
}

// Result text: most names fit the local room.
class Text {
public:
    void append(const PB_CHAR *p, PB_INT n)
    {
        if (length_ + n > capacity_)
            grow(length_ + n);
        for (PB_INT i = 0; i < n; ++i)
            data_[length_ + i] = p[i];
        length_ += n;
    }
    void append(PB_CHAR c) { append(&c, 1); }
    PB_STRING *create() const { return pbStringCreateFromChars(data_, length_); }

private:
    void grow(PB_INT needed)
    {
        heap_.resize(static_cast<size_t>(needed * 2));
        if (data_ == local_)
            for (PB_INT i = 0; i < length_; ++i)
                heap_[static_cast<size_t>(i)] = local_[i];
        data_ = heap_.data();
        capacity_ = static_cast<PB_INT>(heap_.size());
    }

    PB_CHAR local_[256];
    std::vector<PB_CHAR> heap_;
    PB_CHAR *data_ = local_;
    PB_INT capacity_ = 256;
    PB_INT length_ = 0;
};

// A name of ASCII labels of 1 to 63 characters separated by full stops is OK and its own ASCII
// form; the length of that form (without a trailing full stop), or -1 when the name is not so
// simple. *ace, when given, tells whether a label begins with the ACE prefix.
PB_INT plainAsciiNameLength(const PB_CHAR *p, PB_INT n, bool *ace = nullptr)
{
    PB_INT labelLength = 0;
    PB_INT labels = 0;
    if (ace)
        *ace = false;
    for (PB_INT i = 0; i < n; ++i) {
        PB_CHAR c = p[i];
        if (c > 0x7F)
            return -1;
        if (c == '.') {
            if (labelLength == 0)
                return -1;
            labelLength = 0;
            ++labels;
        } else {
            if (labelLength == 0 && ace && hasAcePrefix(p + i, n - i))
                *ace = true;
            if (++labelLength > kMaxLabel)
                return -1;
        }
    }
    if (labelLength == 0)
        return labels > 0 ? n - 1 : -1;
    return n;
}

bool nameOk(PB_STRING *name, bool allowUnassigned, bool useStd3)
{
    if (!useStd3 && plainAsciiNameLength(pbStringBacking(name), pbStringLength(name)) >= 0)
        return true;
    return forEachLabel(pbStringBacking(name), pbStringLength(name), [&](const PB_CHAR *p, PB_INT n) {
        PB_CHAR scratch[kMaxLabel];
        return labelToAscii(p, n, nullptr, allowUnassigned, useStd3, scratch) >= 0;
    });
}

} // namespace

PB_BOOL in___DnsIdnaLabelOk(PB_STRING *label, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(label);
    PB_CHAR out[kMaxLabel];
    return labelToAscii(pbStringBacking(label), pbStringLength(label), label, allowUnassigned, useStd3AsciiRules,
                        out) >= 0;
}

PB_STRING *in___DnsIdnaLabelTryToAscii(PB_STRING *label, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(label);
    const PB_CHAR *p = pbStringBacking(label);
    PB_INT n = pbStringLength(label);
    PB_CHAR out[kMaxLabel];
    PB_INT m = labelToAscii(p, n, label, allowUnassigned, useStd3AsciiRules, out);
    if (m < 0)
        return nullptr;
    if (allAscii(p, n)) { // an ASCII label is its own ASCII form
        pbStringRetain(label);
        return label;
    }
    return pbStringCreateFromChars(out, m);
}

PB_STRING *in___DnsIdnaLabelToUnicode(PB_STRING *label, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(label);
    PB_CHAR out[kMaxLabel];
    PB_INT m = labelToUnicode(pbStringBacking(label), pbStringLength(label), label, allowUnassigned,
                              useStd3AsciiRules, out, nullptr);
    if (m < 0) {
        pbStringRetain(label);
        return label;
    }
    return pbStringCreateFromChars(out, m);
}

PB_VECTOR *in___DnsIdnaLabelsTrySplit(PB_STRING *name, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(name);
    pb::Ref<PB_VECTOR> labels(pbVectorCreate());
    bool ok = forEachLabel(pbStringBacking(name), pbStringLength(name), [&](const PB_CHAR *p, PB_INT n) {
        PB_CHAR scratch[kMaxLabel];
        if (labelToAscii(p, n, nullptr, allowUnassigned, useStd3AsciiRules, scratch) < 0)
            return false;
        pb::Ref<PB_STRING> label(pbStringCreateFromChars(p, n));
        pbVectorAppendObj(&labels, pbStringObj(label.get()));
        return true;
    });
    return ok ? labels.detach() : nullptr;
}

PB_STRING *in___DnsIdnaLabelsCompose(PB_VECTOR *labels)
{
    PB_ASSERT(labels);
    PB_ASSERT(pbVectorLength(labels) >= 1);
    return pbStringCreateJoinCstr(labels, ".", 1);
}

PB_BOOL in___DnsIdnaDomainNameOk(PB_STRING *name, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(name);
    return nameOk(name, allowUnassigned, useStd3AsciiRules);
}

PB_STRING *in___DnsIdnaDomainNameToAscii(PB_STRING *name, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(name);
    const PB_CHAR *p = pbStringBacking(name);
    PB_INT n = pbStringLength(name);
    if (!useStd3AsciiRules) {
        PB_INT plain = plainAsciiNameLength(p, n);
        if (plain == n) {
            pbStringRetain(name);
            return name;
        }
        if (plain >= 0)
            return pbStringCreateFromLeading(name, plain);
    }
    Text text;
    bool ok = forEachLabel(p, n, [&](const PB_CHAR *label, PB_INT length) {
        PB_CHAR out[kMaxLabel];
        PB_INT m = labelToAscii(label, length, nullptr, allowUnassigned, useStd3AsciiRules, out);
        if (m < 0)
            return false;
        if (label != p)
            text.append('.');
        text.append(out, m);
        return true;
    });
    PB_ASSERT_MSG(ok, "domain name not OK");
    return text.create();
}

PB_STRING *in___DnsIdnaDomainNameToUnicode(PB_STRING *name, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules)
{
    PB_ASSERT(name);
    const PB_CHAR *p = pbStringBacking(name);
    PB_INT n = pbStringLength(name);
    if (!useStd3AsciiRules) {
        // Without an ACE label a plain ASCII name is its own Unicode form.
        bool ace = false;
        PB_INT plain = plainAsciiNameLength(p, n, &ace);
        if (plain == n && !ace) {
            pbStringRetain(name);
            return name;
        }
        if (plain >= 0 && !ace)
            return pbStringCreateFromLeading(name, plain);
    }
    Text text;
    bool ok = forEachLabel(p, n, [&](const PB_CHAR *label, PB_INT length) {
        PB_CHAR out[kMaxLabel];
        bool asciiOk = false;
        PB_INT m = labelToUnicode(label, length, nullptr, allowUnassigned, useStd3AsciiRules, out, &asciiOk);
        if (!asciiOk)
            return false;
        if (label != p)
            text.append('.');
        if (m < 0)
            text.append(label, length);
        else
            text.append(out, m);
        return true;
    });
    PB_ASSERT_MSG(ok, "domain name not OK");
    return text.create();
}

PB_BOOL inDnsIdnaLabelOk(PB_STRING *label) { return in___DnsIdnaLabelOk(label, PB_TRUE, PB_FALSE); }

PB_STRING *inDnsIdnaLabelToAscii(PB_STRING *label)
{
    PB_STRING *ascii = in___DnsIdnaLabelTryToAscii(label, PB_TRUE, PB_FALSE);
    PB_ASSERT_MSG(ascii, "label not OK");
    return ascii;
}

PB_STRING *inDnsIdnaLabelToUnicode(PB_STRING *label)
{
    PB_ASSERT(label);
    PB_CHAR out[kMaxLabel];
    bool asciiOk = false;
    PB_INT m =
        labelToUnicode(pbStringBacking(label), pbStringLength(label), label, PB_TRUE, PB_FALSE, out, &asciiOk);
    PB_ASSERT_MSG(asciiOk, "label not OK");
    if (m < 0) {
        pbStringRetain(label);
        return label;
    }
    return pbStringCreateFromChars(out, m);
}

PB_BOOL inDnsIdnaDomainNameOk(PB_STRING *name) { return in___DnsIdnaDomainNameOk(name, PB_TRUE, PB_FALSE); }

PB_STRING *inDnsIdnaDomainNameToAscii(PB_STRING *name) { return in___DnsIdnaDomainNameToAscii(name, PB_TRUE, PB_FALSE); }

PB_STRING *inDnsIdnaDomainNameToUnicode(PB_STRING *name)
{
    return in___DnsIdnaDomainNameToUnicode(name, PB_TRUE, PB_FALSE);
}

PB_BOOL inDnsIdnaDomainNameEquals(PB_STRING *nameA, PB_STRING *nameB)
{
    pb::Ref<PB_STRING> a(inDnsIdnaDomainNameToUnicode(nameA));
    pb::Ref<PB_STRING> b(inDnsIdnaDomainNameToUnicode(nameB));
    return pbStringEqualsCaseFold(a.get(), b.get());
}

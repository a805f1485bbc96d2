#include "in/dns/in_dns_message_decode.hpp"

#include <algorithm>
#include <emmintrin.h>
#include <memory>

#include "in/dns/in_dns_idna.h"
#include "pb/pb_ref.hpp"

namespace {

// The fixed-size reads below are made only after checking that enough bytes remain.
inline PB_INT takeUint16(IN___DNS_MESSAGE_READER &r)
{
    const uint8_t *p = r.bytes + r.offset;
    r.offset += 2;
    return (static_cast<PB_INT>(p[0]) << 8) | p[1];
}

inline uint32_t takeUint32(IN___DNS_MESSAGE_READER &r)
{
    const uint8_t *p = r.bytes + r.offset;
    r.offset += 4;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline bool hasAcePrefix(const uint8_t *p, PB_INT n)
{
    return n >= 4 && (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'n' && p[2] == '-' && p[3] == '-';
}

// The ACE prefix at the start of the label or after a full stop in it.
inline bool hasAcePart(const uint8_t *p, PB_INT n)
{
    for (PB_INT i = 0; i < n; ++i)
        if ((i == 0 || p[i - 1] == '.') && hasAcePrefix(p + i, n - i))
            return true;
    return false;
}

inline bool isSeparator(PB_CHAR c) { return c == 0x002E || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// Appends n characters at *at of the map's text.
inline void appendText(IN___DNS_COMPRESSION_MAP &map, size_t *at, const PB_CHAR *c, size_t n)
{
    PB_CHAR *t = map.textRoom(*at, n);
    std::copy(c, c + n, t + *at);
    *at += n;
}

// One part of a label (between separators) in Unicode form, appended at *at; false when the part
// is not OK, or when its Unicode form holds a separator: that form would split into other labels.
bool appendPart(PB_STRING *part, IN___DNS_COMPRESSION_MAP &map, size_t *at)
{
    if (pbStringLength(part) == 0)
        return true; // an empty label, refused by the check of the whole name
    if (!inDnsIdnaLabelOk(part))
        return false;
    pb::Ref<PB_STRING> unicode(inDnsIdnaLabelToUnicode(part));
    const PB_CHAR *c = pbStringBacking(unicode.get());
    const PB_INT n = pbStringLength(unicode.get());
    for (PB_INT i = 0; i < n; ++i)
        if (isSeparator(c[i]))
            return false;
    appendText(map, at, c, static_cast<size_t>(n));
    return true;
}

// A label that is not plain ASCII, or one with an ACE part, in Unicode form, appended at *at; false
// when the label is not OK. A separator inside a label splits it, so each part is converted on its
// own: read whole, "xn--a.b-kva" would be Punycode with a full stop in it, and the name it gives
// would have other labels than the ones that the wire label's text splits into.
bool appendLabel(const uint8_t *p, PB_INT n, IN___DNS_COMPRESSION_MAP &map, size_t *at)
{
    pb::Ref<PB_STRING> label(pbStringCreateFromUtf8(p, n));
    const PB_CHAR *c = pbStringBacking(label.get());
    const PB_INT length = pbStringLength(label.get());
    PB_INT from = 0;
    for (PB_INT i = 0; i < length; ++i) {
        if (!isSeparator(c[i]))
            continue;
        pb::Ref<PB_STRING> part(pbStringCreateFromInner(label.get(), from, i - from));
        if (!appendPart(part.get(), map, at))
            return false;
        appendText(map, at, &c[i], 1);
        from = i + 1;
    }
    if (from == 0)
        return appendPart(label.get(), map, at);
    pb::Ref<PB_STRING> part(pbStringCreateFromInner(label.get(), from, length - from));
    return appendPart(part.get(), map, at);
}

// The text room a label's copy may take: whole 16-octet pieces of the longest label.
constexpr size_t kLabelRoom = 64;

// Copies the label's n octets (1 to 63) to out as code points, up to kLabelRoom of them (what lies
// past n is written over later), and finds whether it has an octet above 127 and a full stop. Most
// labels are a few octets, which one 16-octet load takes at once; only the bytes of the message
// (up to limit) are read.
inline void widenLabel(const uint8_t *p, PB_INT n, const uint8_t *limit, PB_CHAR *out, bool *high, bool *separator)
{
    int highBits = 0, dots = 0;
    PB_INT i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i fullStop = _mm_set1_epi8('.');
    for (; i < n && limit - (p + i) >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const PB_INT left = n - i;
        const int valid = left >= 16 ? 0xFFFF : (1 << left) - 1;
        highBits |= _mm_movemask_epi8(v) & valid;
        dots |= _mm_movemask_epi8(_mm_cmpeq_epi8(v, fullStop)) & valid;
        const __m128i low = _mm_unpacklo_epi8(v, zero), upper = _mm_unpackhi_epi8(v, zero);
        auto *o = reinterpret_cast<__m128i *>(out + i);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(upper, zero));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(upper, zero));
    }
    for (; i < n; ++i) {
        const uint8_t c = p[i];
        highBits |= c & 0x80;
        dots |= c == '.';
        out[i] = c;
    }
    *high = highBits != 0;
    *separator = dots != 0;
}

// One more reference to a string that this decode made: no other thread can hold one yet (the
// message is not handed out), so the count needs no locked instruction.
inline void retainOwn(PB_STRING *s)
{
    int64_t *rc = &reinterpret_cast<PB_OBJ *>(s)->header.refCount;
    __atomic_store_n(rc, __atomic_load_n(rc, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

} // namespace

bool in___DnsMessageDecodeName(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map, PB_STRING **name)
{
    PB_ASSERT(name);
    // The labels of this name are appended to the text and entered in the map as they are read,
    // each with the wire octets before it; they are found only once the name is complete, so a
    // pointer cannot reach into the name it is part of. A failure takes back what was entered.
    const size_t start = map.textUsed;
    size_t at = start;
    const size_t firstEntry = map.entryCount;
    size_t entry = firstEntry;
    uint32_t wireLength = 0;
    // Plain ASCII labels without separators followed by the rest of a name already checked make a
    // valid name by themselves; anything else is checked as a whole at the end.
    bool checkName = false;

    auto fail = [&]() {
        map.unnote(firstEntry, entry);
        return false;
    };

    const uint8_t *const bytes = reader.bytes;
    const PB_INT end = reader.length;
    PB_INT offset = reader.offset;
    for (;;) {
        const PB_INT labelOffset = offset;
        const uint32_t before = wireLength;
        if (offset >= end)
            return fail();
        const uint8_t length = bytes[offset++];
        const unsigned kind = length >> 6;
        if (kind == 1 || kind == 2)
            return fail();
        if (kind == 3) {
            if (offset >= end)
                return fail();
            const uint8_t low = bytes[offset++];
            IN___DNS_COMPRESSION_MAP::Found target;
            if (!map.find((static_cast<PB_INT>(length & 0x3F) << 8) | low, &target))
                return fail();
            wireLength += target.wireLength;
            if (wireLength > IN___DNS_NAME_MAX_WIRE_LENGTH)
                return fail();
            if (at == start) {
                // A pointer alone: the name is the entry's text, which needs no check of its own,
                // and the string of the name that it is all of serves again.
                PB_STRING *whole = target.whole;
                if (whole)
                    retainOwn(whole);
                else if (target.length > 0)
                    whole = pbStringCreateFromChars(map.text.data() + target.start, target.length);
                map.note(entry, labelOffset, target.start, 0);
                map.entryCount = entry + 1;
                map.complete(target.start, target.start + target.length, wireLength, whole);
                reader.offset = offset;
                *name = whole;
                return true;
            }
            const size_t count = target.length;
            PB_CHAR *t = map.textRoom(at, count + 1);
            if (count > 0)
                t[at++] = '.';
            map.note(entry++, labelOffset, at, before);
            // The entry's text lies before the name, so the copy cannot overlap.
            std::copy(t + target.start, t + target.start + count, t + at);
            at += count;
            break;
        }
        wireLength += 1u + length;
        if (wireLength > IN___DNS_NAME_MAX_WIRE_LENGTH)
            return fail();
        if (length == 0) {
            map.note(entry++, labelOffset, at, before);
            break;
        }
        if (end - offset < length)
            return fail();
        const uint8_t *p = bytes + offset;
        offset += length;

        // Copied as if plain ASCII while looking for what is not: a label that turns out otherwise
        // is written again over the copy.
        PB_CHAR *t = map.textRoom(at, 1u + kLabelRoom);
        const size_t dot = at > start ? 1 : 0;
        bool high = false, separator = false;
        widenLabel(p, length, bytes + end, t + at + dot, &high, &separator);
        at += dot;
        if (dot)
            t[at - 1] = '.';
        map.note(entry++, labelOffset, at, before);
        if (!high && !hasAcePrefix(p, length) && !(separator && hasAcePart(p, length))) {
            // An ASCII label of 1 to 63 characters is OK and its own Unicode form.
            at += length;
            checkName = checkName || separator;
            continue;
        }
        if (!appendLabel(p, length, map, &at))
            return fail();
        checkName = true;
    }

    const size_t length = at - start;
    PB_STRING *result = nullptr;
    if (length > 0) {
        result = pbStringCreateFromChars(map.text.data() + start, static_cast<PB_INT>(length));
        if (checkName && !inDnsIdnaDomainNameOk(result)) {
            pbStringRelease(result);
            return fail();
        }
    }
    map.complete(start, at, wireLength, result);
    map.textUsed = at;
    map.entryCount = entry;
    reader.offset = offset;
    *name = result;
    return true;
}

namespace {

// The data of a record of a known type as a new object (null for a type without data), or false.
bool decodeData(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map, PB_INT type, PB_INT cls,
                PB_INT end, PB_OBJ **data)
{
    const PB_INT dataLength = end - reader.offset;
    switch (type) {
    case IN_DNS_RECORD_TYPE_NS:
    case IN_DNS_RECORD_TYPE_CNAME:
    case IN_DNS_RECORD_TYPE_PTR: {
        PB_STRING *target = nullptr;
        if (!in___DnsMessageDecodeName(reader, map, &target) || !target)
            return false;
        *data = pbStringObj(target);
        return true;
    }
    case IN_DNS_RECORD_TYPE_SOA: {
        PB_STRING *m = nullptr;
        if (!in___DnsMessageDecodeName(reader, map, &m) || !m)
            return false;
        pb::Ref<PB_STRING> mname(m);
        PB_STRING *r = nullptr;
        if (!in___DnsMessageDecodeName(reader, map, &r) || !r)
            return false;
        pb::Ref<PB_STRING> rname(r);
        if (reader.remaining() < 20)
            return false;
        uint32_t values[5];
        for (uint32_t &v : values)
            v = takeUint32(reader);
        for (int i = 1; i < 5; ++i)
            if (values[i] & 0x80000000u)
                return false;
        *data = inDnsDataSoaObj(in___DnsDataSoaCreateDecoded(mname.get(), rname.get(), static_cast<int32_t>(values[0]),
                                                             values[1], values[2], values[3], values[4]));
        return true;
    }
    case IN_DNS_RECORD_TYPE_MX: {
        if (dataLength < 2)
            return false;
        PB_INT preference = takeUint16(reader);
        PB_STRING *exchange = nullptr;
        if (!in___DnsMessageDecodeName(reader, map, &exchange) || !exchange)
            return false;
        pb::Ref<PB_STRING> held(exchange);
        *data = inDnsDataMxObj(in___DnsDataMxCreateDecoded(preference, exchange));
        return true;
    }
    case IN_DNS_RECORD_TYPE_TXT: {
        pb::Ref<IN_DNS_DATA_TXT> txt(inDnsDataTxtCreate());
        while (reader.offset < end) {
            PB_INT n = reader.bytes[reader.offset++];
            if (n > end - reader.offset)
                return false;
            pb::Ref<PB_BUFFER> string(pbBufferCreateFromBytesCopy(reader.bytes + reader.offset, n));
            reader.offset += n;
            inDnsDataTxtAppendBuffer(&txt, string.get());
        }
        *data = inDnsDataTxtObj(txt.detach());
        return true;
    }
    default:
        reader.offset = end;
        return true;
    }
}

} // namespace

IN_DNS_RESOURCE_RECORD *in___DnsMessageDecodeResourceRecord(IN___DNS_MESSAGE_READER &reader,
                                                            IN___DNS_COMPRESSION_MAP &map)
{
    PB_STRING *owner = nullptr;
    if (!in___DnsMessageDecodeName(reader, map, &owner))
        return nullptr;
    pb::Ref<PB_STRING> name(owner);
    if (reader.remaining() < 10)
        return nullptr;
    const PB_INT type = takeUint16(reader);
    const PB_INT cls = takeUint16(reader);
    const uint32_t ttl = takeUint32(reader);
    const PB_INT dataLength = takeUint16(reader);
    if ((ttl & 0x80000000u) || reader.remaining() < dataLength)
        return nullptr;
    const PB_INT end = reader.offset + dataLength;
    // Addresses and SRV data, the bulk of most answers, become objects only when asked for.
    switch (type) {
    case IN_DNS_RECORD_TYPE_A:
    case IN_DNS_RECORD_TYPE_AAAA: {
        if (dataLength != (type == IN_DNS_RECORD_TYPE_A ? 4 : 16) || cls != IN_DNS_RECORD_CLASS_IN)
            return nullptr;
        const uint8_t *bytes = reader.bytes + reader.offset;
        reader.offset = end;
        return in___DnsResourceRecordCreateDecodedAddress(name.detach(), type, ttl, bytes);
    }
    case IN_DNS_RECORD_TYPE_SRV: {
        if (cls != IN_DNS_RECORD_CLASS_IN || dataLength < 6)
            return nullptr;
        const PB_INT priority = takeUint16(reader);
        const PB_INT weight = takeUint16(reader);
        const PB_INT port = takeUint16(reader);
        PB_STRING *t = nullptr; // the root name: no target
        if (!in___DnsMessageDecodeName(reader, map, &t))
            return nullptr;
        pb::Ref<PB_STRING> target(t);
        if (reader.offset != end)
            return nullptr;
        return in___DnsResourceRecordCreateDecodedSrv(name.detach(), ttl, priority, weight, port, target.detach());
    }
    default:
        break;
    }
    PB_OBJ *data = nullptr;
    if (!decodeData(reader, map, type, cls, end, &data))
        return nullptr;
    if (reader.offset != end) {
        pbObjRelease(data);
        return nullptr;
    }
    return in___DnsResourceRecordCreateDecoded(name.detach(), type, cls, ttl, data);
}

namespace {

bool decodeSection(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map, PB_INT count, PB_VECTOR **section)
{
    for (PB_INT i = 0; i < count; ++i) {
        IN_DNS_RESOURCE_RECORD *rr = in___DnsMessageDecodeResourceRecord(reader, map);
        if (!rr)
            return false;
        pbVectorAppendObjTakeover(section, inDnsResourceRecordObj(rr));
    }
    return true;
}

// A section vector with room for its count, as far as the bytes left can hold that many: a record
// takes at least 11 octets and a question 5, so a forged count reserves nothing beyond the message.
PB_VECTOR *sectionVector(const IN___DNS_MESSAGE_READER &reader, PB_INT count, PB_INT leastOctets)
{
    const PB_INT fit = reader.remaining() / leastOctets;
    return pbVectorCreateWithCapacity(count < fit ? count : fit);
}

IN_DNS_MESSAGE *decode(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map)
{
    if (reader.length < 12)
        return nullptr;
    const PB_INT id = takeUint16(reader);
    const PB_INT flags = takeUint16(reader);
    PB_INT counts[4];
    for (PB_INT &count : counts)
        count = takeUint16(reader);

    pb::Ref<PB_VECTOR> question(sectionVector(reader, counts[0], 5));
    for (PB_INT i = 0; i < counts[0]; ++i) {
        PB_STRING *qname = nullptr;
        if (!in___DnsMessageDecodeName(reader, map, &qname))
            return nullptr;
        pb::Ref<PB_STRING> name(qname);
        if (reader.remaining() < 4)
            return nullptr;
        const PB_INT qtype = takeUint16(reader);
        const PB_INT qclass = takeUint16(reader);
        IN_DNS_QUESTION_RECORD *qr = in___DnsQuestionRecordCreateDecoded(name.detach(), qtype, qclass);
        pbVectorAppendObjTakeover(&question, inDnsQuestionRecordObj(qr));
    }
    pb::Ref<PB_VECTOR> answer(sectionVector(reader, counts[1], 11));
    if (!decodeSection(reader, map, counts[1], &answer))
        return nullptr;
    pb::Ref<PB_VECTOR> authority(sectionVector(reader, counts[2], 11));
    if (!decodeSection(reader, map, counts[2], &authority))
        return nullptr;
    pb::Ref<PB_VECTOR> additional(sectionVector(reader, counts[3], 11));
    if (!decodeSection(reader, map, counts[3], &additional))
        return nullptr;
    // Bytes after the last record are ignored.
    return in___DnsMessageCreateDecoded(id, flags, question.detach(), answer.detach(), authority.detach(),
                                        additional.detach());
}

} // namespace

IN_DNS_MESSAGE *inDnsMessageTryDecode(PB_BUFFER *buffer)
{
    PB_ASSERT(buffer);
    IN___DNS_MESSAGE_READER reader{pbBufferBacking(buffer), pbBufferLength(buffer), 0};
    // One map per thread, kept between decodes so that its arrays are allocated once; a message that
    // made them large does not leave them so.
    // Only the pointer is thread-local: the map itself would take 88 bytes of the host's static TLS.
    thread_local std::unique_ptr<IN___DNS_COMPRESSION_MAP> owned;
    if (!owned)
        owned = std::make_unique<IN___DNS_COMPRESSION_MAP>();
    IN___DNS_COMPRESSION_MAP &map = *owned;
    map.reset(reader.length);
    IN_DNS_MESSAGE *msg = decode(reader, map);
    map.clear();
    if (map.text.size() > 16384 || map.entries.size() > 4096 || map.names.size() > 4096 || map.slots.capacity() > 4096)
        map = IN___DNS_COMPRESSION_MAP();
    return msg;
}

#include "in/dns/in_dns_message_decode.hpp"

#include <algorithm>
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

// One part of a label (between separators) in Unicode form, appended to out; false when the part is
// not OK, or when its Unicode form holds a separator: that form would split into other labels.
bool appendPart(PB_STRING *part, std::vector<PB_CHAR> &out)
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
    out.insert(out.end(), c, c + n);
    return true;
}

// A label that is not plain ASCII, or one with an ACE part, in Unicode form, appended to out; false
// when the label is not OK. A separator inside a label splits it, so each part is converted on its
// own: read whole, "xn--a.b-kva" would be Punycode with a full stop in it, and the name it gives
// would have other labels than the ones that the wire label's text splits into.
bool appendLabel(const uint8_t *p, PB_INT n, std::vector<PB_CHAR> &out)
{
    pb::Ref<PB_STRING> label(pbStringCreateFromUtf8(p, n));
    const PB_CHAR *c = pbStringBacking(label.get());
    const PB_INT length = pbStringLength(label.get());
    PB_INT from = 0;
    for (PB_INT i = 0; i < length; ++i) {
        if (!isSeparator(c[i]))
            continue;
        pb::Ref<PB_STRING> part(pbStringCreateFromInner(label.get(), from, i - from));
        if (!appendPart(part.get(), out))
            return false;
        out.push_back(c[i]);
        from = i + 1;
    }
    if (from == 0)
        return appendPart(label.get(), out);
    pb::Ref<PB_STRING> part(pbStringCreateFromInner(label.get(), from, length - from));
    return appendPart(part.get(), out);
}

} // namespace

bool in___DnsMessageDecodeName(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map, PB_STRING **name)
{
    PB_ASSERT(name);
    using Entry = IN___DNS_COMPRESSION_MAP::Entry;
    std::vector<PB_CHAR> &text = map.text;
    std::vector<Entry> &entries = map.entries;
    const size_t start = text.size();
    // The labels of this name are appended to the entries as they are read, each with its start
    // relative to the name and the wire octets before it; they become findable only when the name
    // is complete, so a pointer cannot reach into the name it is part of.
    const size_t firstEntry = entries.size();
    const PB_INT startOffset = reader.offset;
    uint32_t wireLength = 0;
    // Plain ASCII labels without separators followed by the rest of a name already checked make a
    // valid name by themselves; anything else is checked as a whole at the end.
    bool checkName = false;

    auto fail = [&]() {
        text.resize(start);
        entries.resize(firstEntry);
        reader.offset = startOffset;
        return false;
    };
    auto note = [&](PB_INT offset, uint32_t before) {
        entries.push_back({offset, static_cast<uint32_t>(text.size() - start), 0, before, nullptr});
    };

    const uint8_t *const bytes = reader.bytes;
    PB_INT offset = reader.offset;
    for (;;) {
        const PB_INT labelOffset = offset;
        const uint32_t before = wireLength;
        if (offset >= reader.length)
            return fail();
        const uint8_t length = bytes[offset++];
        const unsigned kind = length >> 6;
        if (kind == 1 || kind == 2)
            return fail();
        if (kind == 3) {
            if (offset >= reader.length)
                return fail();
            const uint8_t low = bytes[offset++];
            const Entry *target = map.find((static_cast<PB_INT>(length & 0x3F) << 8) | low);
            if (!target)
                return fail();
            wireLength += target->wireLength;
            if (wireLength > IN___DNS_NAME_MAX_WIRE_LENGTH)
                return fail();
            reader.offset = offset;
            if (text.size() == start) {
                // A pointer alone: the name is the entry's text, which needs no check of its own,
                // and the string of the name that it is all of serves again.
                Entry entry = *target;
                entry.offset = startOffset;
                if (entry.whole)
                    pbObjRetain(entry.whole);
                else if (entry.length > 0)
                    entry.whole = pbStringCreateFromChars(text.data() + entry.start, entry.length);
                entries.push_back(entry);
                map.index(entries.size() - 1);
                *name = entry.whole;
                return true;
            }
            const size_t from = target->start;
            const size_t count = target->length;
            if (count > 0)
                text.push_back('.');
            note(labelOffset, before);
            const size_t at = text.size();
            text.resize(at + count); // the entry's text lies before at, so the copy cannot overlap
            std::copy(text.data() + from, text.data() + from + count, text.data() + at);
            break;
        }
        wireLength += 1u + length;
        if (wireLength > IN___DNS_NAME_MAX_WIRE_LENGTH)
            return fail();
        if (length == 0) {
            note(labelOffset, before);
            break;
        }
        if (reader.length - offset < length)
            return fail();
        const uint8_t *p = bytes + offset;
        offset += length;

        uint8_t high = 0;
        bool separator = false;
        for (PB_INT i = 0; i < length; ++i) {
            high |= p[i];
            separator = separator || p[i] == '.';
        }
        if (high < 0x80 && !hasAcePrefix(p, length) && !(separator && hasAcePart(p, length))) {
            // An ASCII label of 1 to 63 characters is OK and its own Unicode form.
            if (text.size() > start)
                text.push_back('.');
            note(labelOffset, before);
            text.insert(text.end(), p, p + length);
            checkName = checkName || separator;
            continue;
        }
        if (text.size() > start)
            text.push_back('.');
        note(labelOffset, before);
        if (!appendLabel(p, length, text))
            return fail();
        checkName = true;
    }
    reader.offset = offset;

    const size_t length = text.size() - start;
    PB_STRING *result = nullptr;
    if (length > 0) {
        result = pbStringCreateFromChars(text.data() + start, static_cast<PB_INT>(length));
        if (checkName && !inDnsIdnaDomainNameOk(result)) {
            pbStringRelease(result);
            return fail();
        }
    }
    // From each label on is what the name has beyond the octets before that label.
    for (size_t i = firstEntry; i < entries.size(); ++i) {
        Entry &label = entries[i];
        label.wireLength = wireLength - label.wireLength;
        label.length = static_cast<uint32_t>(length) - label.start;
        label.whole = label.start == 0 ? result : nullptr;
        label.start += static_cast<uint32_t>(start);
        map.index(i);
    }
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
    case IN_DNS_RECORD_TYPE_A:
        if (dataLength != 4 || cls != IN_DNS_RECORD_CLASS_IN)
            return false;
        *data = inAddressObj(inAddressCreateV4(reader.bytes + reader.offset));
        reader.offset += 4;
        return true;
    case IN_DNS_RECORD_TYPE_AAAA:
        if (dataLength != 16 || cls != IN_DNS_RECORD_CLASS_IN)
            return false;
        *data = inAddressObj(inAddressCreateV6(reader.bytes + reader.offset));
        reader.offset += 16;
        return true;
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
    case IN_DNS_RECORD_TYPE_SRV: {
        if (cls != IN_DNS_RECORD_CLASS_IN || dataLength < 6)
            return false;
        PB_INT priority = takeUint16(reader);
        PB_INT weight = takeUint16(reader);
        PB_INT port = takeUint16(reader);
        PB_STRING *target = nullptr; // the root name: no target
        if (!in___DnsMessageDecodeName(reader, map, &target))
            return false;
        *data = inDnsDataInSrvObj(in___DnsDataInSrvCreateDecoded(priority, weight, port, target));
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
    if (map.text.capacity() > 16384 || map.entries.capacity() > 4096 || map.slots.capacity() > 4096)
        map = IN___DNS_COMPRESSION_MAP();
    return msg;
}

// The steps of the DNS message decoder: a bounded reader over the message bytes and the
// compression map of one decode.
#ifndef IN_DNS_MESSAGE_DECODE_HPP
#define IN_DNS_MESSAGE_DECODE_HPP

#include <vector>

#include "in/dns/in_dns_message.h"
#include "in/dns/in_dns_resource_record.h"

// Reads the message forward; every read checks the bytes that remain.
struct IN___DNS_MESSAGE_READER {
    const uint8_t *bytes;
    PB_INT length;
    PB_INT offset;

    PB_INT remaining() const { return length - offset; }
};

// Offsets at which a label of an earlier, completely decoded name began, each with the rest of that
// name from the label on. The texts of all names of one decode lie one after the other in one
// character array; a label's entry points into it and names its name, whose record holds the end
// of its text, its octets on the wire and its string, so that a name that is just a pointer to it
// shares the string. A label is entered as it is read and needs no change when its name is
// complete: only labels of complete names are found. The map does not hold references to those
// strings: every name it has seen is held by the message being built until the decode ends, and a
// failed decode makes no further lookups. A pointer reaches only the first 16 KiB of a message, so
// an entry is found through a table indexed by offset that covers those bytes of the message (at
// most 16 Ki slots); labels beyond them are not kept.
struct IN___DNS_COMPRESSION_MAP {
    struct Entry {
        PB_INT offset;
        uint32_t start;  // in text
        uint32_t before; // octets of the name on the wire before this label
        uint32_t name;   // index in names
    };
    struct Name {
        uint32_t start, end; // in text
        uint32_t wireLength; // octets on the wire, root label included
        PB_STRING *whole;    // null for the root name
    };
    // What a pointer to a label stands for: the rest of the name from that label on.
    struct Found {
        uint32_t start;      // in text
        uint32_t length;     // characters
        uint32_t wireLength; // octets on the wire, root label included
        PB_STRING *whole;    // the name's string when the label is its first, else null
    };
    static constexpr PB_INT kReach = 0x4000; // offsets a pointer can hold
    // The arrays only grow (their sizes are what is allocated); the counts say how much of them this
    // decode uses, so that appending is a store and a decode starts without clearing.
    std::vector<Entry> entries;
    size_t entryCount = 0;
    std::vector<Name> names;
    size_t nameCount = 0;
    // Per message offset below kReach: 1 + the index of its entry, or 0.
    std::vector<uint16_t> slots;
    size_t slotCount = 0; // slots.size(), kept for the lookups
    std::vector<PB_CHAR> text;
    size_t textUsed = 0;

    // Ready for a message of length octets.
    void reset(PB_INT length)
    {
        entryCount = 0;
        nameCount = 0;
        textUsed = 0;
        slots.assign(static_cast<size_t>(length < kReach ? length : kReach), 0);
        slotCount = slots.size();
    }
    void clear()
    {
        entryCount = 0;
        nameCount = 0;
        textUsed = 0;
        slots.clear();
        slotCount = 0;
    }
    // Room for n more characters after at (which is at least textUsed).
    PB_CHAR *textRoom(size_t at, size_t n)
    {
        if (at + n > text.size())
            text.resize(at + n > 2 * text.size() ? at + n : 2 * text.size());
        return text.data();
    }
    // Enters the label at offset as entries[at] of the name that is to be names[nameCount].
    void note(size_t at, PB_INT offset, size_t start, uint32_t before)
    {
        if (at >= entries.size())
            entries.resize(at + 1 > 2 * entries.size() ? at + 1 : 2 * entries.size());
        entries[at] = {offset, static_cast<uint32_t>(start), before, static_cast<uint32_t>(nameCount)};
        // Entries come in offset order, so those a pointer can reach have indexes below kReach.
        if (static_cast<size_t>(offset) < slotCount && at < static_cast<size_t>(kReach))
            slots[static_cast<size_t>(offset)] = static_cast<uint16_t>(at + 1);
    }
    // Takes back the slots of entries [from, to) of a name that failed.
    void unnote(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            const size_t offset = static_cast<size_t>(entries[i].offset);
            if (offset < slotCount && slots[offset] == i + 1)
                slots[offset] = 0;
        }
    }
    // The name whose labels are the entries noted since the last one, as names[nameCount].
    void complete(size_t start, size_t end, uint32_t wireLength, PB_STRING *whole)
    {
        if (nameCount >= names.size())
            names.resize(nameCount + 1 > 2 * names.size() ? nameCount + 1 : 2 * names.size());
        names[nameCount++] = {static_cast<uint32_t>(start), static_cast<uint32_t>(end), wireLength, whole};
    }
    bool find(PB_INT offset, Found *found) const
    {
        if (offset < 0 || static_cast<size_t>(offset) >= slotCount)
            return false;
        const uint16_t slot = slots[static_cast<size_t>(offset)];
        if (!slot)
            return false;
        const Entry &e = entries[slot - 1u];
        // A label of the name being read, or of none that was completed, is not found.
        if (e.name >= nameCount || e.offset != offset)
            return false;
        const Name &n = names[e.name];
        *found = {e.start, n.end - e.start, n.wireLength - e.before, e.start == n.start ? n.whole : nullptr};
        return true;
    }
};

// The longest name on the wire (RFC 1035 section 3.1). Pointers let a short message spell ever
// longer names; the limit keeps what a message can make proportional to its size.
constexpr uint32_t IN___DNS_NAME_MAX_WIRE_LENGTH = 255;

// Constructors for what the decoder has already checked: names valid (inDnsIdnaDomainNameOk),
// values in range, data of the record's type. Each lives in its type's source file; none repeats the
// checks of the public operations, which would test every name a second time.
// Each takes over the name it is given (a new reference, or null for the root name); the decoder's
// strings go into the records without another count.
IN_DNS_QUESTION_RECORD *in___DnsQuestionRecordCreateDecoded(PB_STRING *name, PB_INT type, PB_INT cls);
// data: a new reference, taken over by the record; null for a type without data.
IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecoded(PB_STRING *name, PB_INT type, PB_INT cls, PB_INT ttl,
                                                            PB_OBJ *data);
// A or AAAA (bytes: 4 or 16 octets) and SRV records, class IN, whose data object is made when a
// getter first asks for it. The name and the target are taken over.
IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecodedAddress(PB_STRING *name, PB_INT type, PB_INT ttl,
                                                                   const uint8_t *bytes);
IN_DNS_RESOURCE_RECORD *in___DnsResourceRecordCreateDecodedSrv(PB_STRING *name, PB_INT ttl, PB_INT priority,
                                                               PB_INT weight, PB_INT port, PB_STRING *target);
IN_DNS_DATA_MX *in___DnsDataMxCreateDecoded(PB_INT preference, PB_STRING *exchange);
IN_DNS_DATA_SOA *in___DnsDataSoaCreateDecoded(PB_STRING *mname, PB_STRING *rname, PB_INT serial, PB_INT refresh,
                                              PB_INT retry, PB_INT expire, PB_INT minimum);
// target: taken over, like the names above. (The MX and SOA forms take no reference.)
IN_DNS_DATA_IN_SRV *in___DnsDataInSrvCreateDecoded(PB_INT priority, PB_INT weight, PB_INT port, PB_STRING *target);
// Takes over the four section vectors (new references).
IN_DNS_MESSAGE *in___DnsMessageCreateDecoded(PB_INT id, PB_INT flags, PB_VECTOR *question, PB_VECTOR *answer,
                                             PB_VECTOR *authority, PB_VECTOR *additional);

// Decodes a name at the reader's position into *name (null for the root name). False, with *name
// untouched and the map unchanged, when the bytes are no valid name.
bool in___DnsMessageDecodeName(IN___DNS_MESSAGE_READER &reader, IN___DNS_COMPRESSION_MAP &map, PB_STRING **name);
// A resource record with its data, or null.
IN_DNS_RESOURCE_RECORD *in___DnsMessageDecodeResourceRecord(IN___DNS_MESSAGE_READER &reader,
                                                            IN___DNS_COMPRESSION_MAP &map);

#endif

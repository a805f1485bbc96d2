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
// character array, and an entry points into it; an entry at the first label of a name also keeps
// that name's string, so that a name that is just a pointer to it shares the string. The map does
// not hold references to those strings: every name it has seen is held by the message being built
// until the decode ends, and a failed decode makes no further lookups. A pointer reaches only the
// first 16 KiB of a message, so an entry is found through a table indexed by offset that covers
// those bytes of the message (at most 16 Ki slots); labels beyond them are not kept.
struct IN___DNS_COMPRESSION_MAP {
    struct Entry {
        PB_INT offset;
        uint32_t start;      // in text
        uint32_t length;     // characters
        uint32_t wireLength; // octets of the name on the wire from this label on, root label included
        PB_STRING *whole;    // the decoded name when the entry is its first label, else null
    };
    static constexpr PB_INT kReach = 0x4000; // offsets a pointer can hold
    // The arrays only grow (their sizes are what is allocated); textUsed and entryCount say how much
    // of them this decode uses, so that appending is a store and a decode starts without clearing.
    std::vector<Entry> entries;
    size_t entryCount = 0;
    // Per message offset below kReach: 1 + the index of its entry, or 0.
    std::vector<uint16_t> slots;
    size_t slotCount = 0; // slots.size(), kept for the lookups
    std::vector<PB_CHAR> text;
    size_t textUsed = 0;

    // Ready for a message of length octets.
    void reset(PB_INT length)
    {
        entryCount = 0;
        textUsed = 0;
        slots.assign(static_cast<size_t>(length < kReach ? length : kReach), 0);
        slotCount = slots.size();
    }
    void clear()
    {
        entryCount = 0;
        textUsed = 0;
        slots.clear();
        slotCount = 0;
    }
    // Room for n more characters after at (which is at least textUsed).
    PB_CHAR *textRoom(size_t at, size_t n)
    {
        if (at + n > text.size())
            growText(at + n);
        return text.data();
    }
    Entry *entryRoom(size_t at, size_t n)
    {
        if (at + n > entries.size())
            growEntries(at + n);
        return entries.data();
    }
    void growText(size_t needed) { text.resize(needed > 2 * text.size() ? needed : 2 * text.size()); }
    void growEntries(size_t needed) { entries.resize(needed > 2 * entries.size() ? needed : 2 * entries.size()); }
    const Entry *find(PB_INT offset) const
    {
        if (offset < 0 || static_cast<size_t>(offset) >= slotCount)
            return nullptr;
        const uint16_t slot = slots[static_cast<size_t>(offset)];
        return slot ? &entries[slot - 1u] : nullptr;
    }
    // Makes entries[index] the one found at its offset (when a pointer can reach it).
    void index(size_t at)
    {
        const PB_INT offset = entries[at].offset;
        // Entries come in offset order, so those a pointer can reach have indexes below kReach.
        if (offset >= 0 && static_cast<size_t>(offset) < slotCount && at < static_cast<size_t>(kReach))
            slots[static_cast<size_t>(offset)] = static_cast<uint16_t>(at + 1);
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

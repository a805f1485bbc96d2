#include "in/nw/in_nw_mac_address.h"

#include <cstring>

#include "in/in_module.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

struct IN_NW_MAC_ADDRESS {
    PB___OBJ_HEADER header;
    uint8_t bytes[6];
};

namespace {

PB_INT macCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    const int c = std::memcmp(reinterpret_cast<IN_NW_MAC_ADDRESS *>(oa)->bytes,
                              reinterpret_cast<IN_NW_MAC_ADDRESS *>(ob)->bytes, 6);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

PB_STRING *macToString(PB_OBJ *o)
{
    const uint8_t *b = reinterpret_cast<IN_NW_MAC_ADDRESS *>(o)->bytes;
    return pbStringCreateFormatCstr("%^02!16i:%^02!16i:%^02!16i:%^02!16i:%^02!16i:%^02!16i", -1, (PB_INT)b[0],
                                    (PB_INT)b[1], (PB_INT)b[2], (PB_INT)b[3], (PB_INT)b[4], (PB_INT)b[5]);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_MAC_ADDRESS, &in___module, "IN_NW_MAC_ADDRESS", nullptr, macCompare, macToString);
PB_TYPE_DEFINE(inNwMacAddress, IN_NW_MAC_ADDRESS, in___sort_IN_NW_MAC_ADDRESS)

namespace {

IN_NW_MAC_ADDRESS *newMac(const uint8_t *bytes)
{
    auto *m = static_cast<IN_NW_MAC_ADDRESS *>(pb___ObjCreate(sizeof(IN_NW_MAC_ADDRESS), &in___sort_IN_NW_MAC_ADDRESS));
    if (bytes)
        std::memcpy(m->bytes, bytes, 6);
    return m;
}

int hexDigit(PB_CHAR c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Six pieces split at sep, each one or two hexadecimal digits. A general integer scan would also take
// signs ("-1") and leading zeros beyond two digits, which no MAC text has.
bool parsePieces(PB_STRING *text, PB_CHAR sep, uint8_t *out)
{
    pb::Ref<PB_VECTOR> pieces(pbStringSplitChar(text, sep, 7));
    if (pbVectorLength(pieces.get()) != 6)
        return false;
    for (PB_INT i = 0; i < 6; ++i) {
        auto *piece = reinterpret_cast<PB_STRING *>(pbVectorPeekAt(pieces.get(), i));
        const PB_INT n = pbStringLength(piece);
        if (n < 1 || n > 2)
            return false;
        const PB_CHAR *c = pbStringBacking(piece);
        int value = 0;
        for (PB_INT k = 0; k < n; ++k) {
            const int d = hexDigit(c[k]);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

} // namespace

IN_NW_MAC_ADDRESS *inNwMacAddressCreate(void) { return newMac(nullptr); }

IN_NW_MAC_ADDRESS *inNwMacAddressCreateFrom(IN_NW_MAC_ADDRESS *source)
{
    PB_ASSERT(source);
    return newMac(source->bytes);
}

IN_NW_MAC_ADDRESS *inNwMacAddressCreateFromBytes(const uint8_t *bytes)
{
    PB_ASSERT(bytes);
    return newMac(bytes);
}

IN_NW_MAC_ADDRESS *inNwMacAddressTryCreateFromString(PB_STRING *text)
{
    PB_ASSERT(text);
    uint8_t bytes[6];
    if (!parsePieces(text, ':', bytes) && !parsePieces(text, '-', bytes))
        return nullptr;
    return newMac(bytes);
}

IN_NW_MAC_ADDRESS *inNwMacAddressTryCreateFromBuffer(PB_BUFFER *buffer)
{
    PB_ASSERT(buffer);
    if (pbBufferLength(buffer) < 6)
        return nullptr;
    return newMac(pbBufferBacking(buffer));
}

const uint8_t *inNwMacAddressBacking(IN_NW_MAC_ADDRESS *mac)
{
    PB_ASSERT(mac);
    return mac->bytes;
}

PB_INT inNwMacAddressLength(IN_NW_MAC_ADDRESS *mac)
{
    PB_ASSERT(mac);
    return 6;
}

PB_INT inNwMacAddressByteAt(IN_NW_MAC_ADDRESS *mac, PB_INT index)
{
    PB_ASSERT(mac);
    PB_ASSERT(index >= 0 && index < 6);
    return mac->bytes[index];
}

void inNwMacAddressSetByteAt(IN_NW_MAC_ADDRESS **mac, PB_INT index, PB_INT byte)
{
    PB_ASSERT(mac && *mac);
    PB_ASSERT(index >= 0 && index < 6);
    PB_ASSERT(byte >= 0 && byte <= 255);
    if (pbObjShared(*mac)) {
        IN_NW_MAC_ADDRESS *copy = newMac((*mac)->bytes);
        pbObjRelease(*mac);
        *mac = copy;
    }
    (*mac)->bytes[index] = static_cast<uint8_t>(byte);
}

PB_BUFFER *inNwMacAddressToBuffer(IN_NW_MAC_ADDRESS *mac)
{
    PB_ASSERT(mac);
    return pbBufferCreateFromBytesCopy(mac->bytes, 6);
}

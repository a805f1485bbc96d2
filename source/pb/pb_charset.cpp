#include "pb/pb_charset.h"
#include "pb/pb_buffer.h"
#include "pb/pb_string_imp.hpp"
#include "pb/pb_thread_local_imp.hpp"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

struct CharsetInfo {
    const char *name;       // IANA name
    const char *iconvName;  // null: converted here
    const char *aliases[8]; // null-terminated
};

// Indexed by charset number.
const CharsetInfo kCharsets[] = {
    {"US-ASCII", nullptr, {"ASCII", "ANSI_X3.4-1968", "iso-ir-6", "ISO646-US", "us", "IBM367", "cp367", nullptr}},
    {"ISO-8859-1", "ISO-8859-1", {"ISO_8859-1", "latin1", "l1", "iso-ir-100", "IBM819", "CP819", "ISO_8859-1:1987", nullptr}},
    {"ISO-8859-2", "ISO-8859-2", {"ISO_8859-2", "latin2", "l2", "iso-ir-101", "ISO_8859-2:1987", nullptr}},
    {"ISO-8859-3", "ISO-8859-3", {"ISO_8859-3", "latin3", "l3", "iso-ir-109", "ISO_8859-3:1988", nullptr}},
    {"ISO-8859-4", "ISO-8859-4", {"ISO_8859-4", "latin4", "l4", "iso-ir-110", "ISO_8859-4:1988", nullptr}},
    {"ISO-8859-5", "ISO-8859-5", {"ISO_8859-5", "cyrillic", "iso-ir-144", "ISO_8859-5:1988", nullptr}},
    {"ISO-8859-6", "ISO-8859-6", {"ISO_8859-6", "arabic", "iso-ir-127", "ECMA-114", "ASMO-708", "ISO_8859-6:1987", nullptr}},
    {"ISO-8859-7", "ISO-8859-7", {"ISO_8859-7", "greek", "greek8", "iso-ir-126", "ECMA-118", "ELOT_928", "ISO_8859-7:1987", nullptr}},
    {"ISO-8859-8", "ISO-8859-8", {"ISO_8859-8", "hebrew", "iso-ir-138", "ISO_8859-8:1988", nullptr}},
    {"ISO-8859-9", "ISO-8859-9", {"ISO_8859-9", "latin5", "l5", "iso-ir-148", "ISO_8859-9:1989", nullptr}},
    {"ISO-8859-10", "ISO-8859-10", {"ISO_8859-10", "latin6", "l6", "iso-ir-157", "ISO_8859-10:1992", nullptr}},
    {"ISO-8859-13", "ISO-8859-13", {"ISO_8859-13", nullptr}},
    {"ISO-8859-14", "ISO-8859-14", {"ISO_8859-14", "latin8", "l8", "iso-ir-199", "iso-celtic", "ISO_8859-14:1998", nullptr}},
    {"ISO-8859-15", "ISO-8859-15", {"ISO_8859-15", "Latin-9", nullptr}},
    {"ISO-8859-16", "ISO-8859-16", {"ISO_8859-16", "latin10", "l10", "iso-ir-226", "ISO_8859-16:2001", nullptr}},
    {"windows-1250", "WINDOWS-1250", {"cp1250", nullptr}},
    {"windows-1251", "WINDOWS-1251", {"cp1251", nullptr}},
    {"windows-1252", "WINDOWS-1252", {"cp1252", nullptr}},
    {"windows-1253", "WINDOWS-1253", {"cp1253", nullptr}},
    {"windows-1254", "WINDOWS-1254", {"cp1254", nullptr}},
    {"windows-1255", "WINDOWS-1255", {"cp1255", nullptr}},
    {"windows-1256", "WINDOWS-1256", {"cp1256", nullptr}},
    {"windows-1257", "WINDOWS-1257", {"cp1257", nullptr}},
    {"windows-1258", "WINDOWS-1258", {"cp1258", nullptr}},
    {"KOI8-R", "KOI8-R", {"csKOI8R", nullptr}},
    {"KOI8-U", "KOI8-U", {"csKOI8U", nullptr}},
    // The Microsoft table: the strict one reads 0x5C and 0x7E as yen sign and overline, so ASCII text
    // would not survive a round trip, and labelled Shift_JIS text in practice follows this table.
    {"Shift_JIS", "CP932", {"MS_Kanji", "csShiftJIS", "SJIS", "windows-31J", "csWindows31J", nullptr}},
    {"EUC-JP", "EUC-JP", {"Extended_UNIX_Code_Packed_Format_for_Japanese", "csEUCPkdFmtJapanese", "EUCJP", nullptr}},
    {"ISO-2022-JP", "ISO-2022-JP", {"csISO2022JP", nullptr}},
    {"GB2312", "GB2312", {"csGB2312", "EUC-CN", nullptr}},
    {"GBK", "GBK", {"CP936", "MS936", "windows-936", nullptr}},
    {"GB18030", "GB18030", {"csGB18030", nullptr}},
    {"Big5", "BIG5", {"csBig5", nullptr}},
    {"EUC-KR", "EUC-KR", {"csEUCKR", nullptr}},
    {"ISO-2022-KR", "ISO-2022-KR", {"csISO2022KR", nullptr}},
    {"IBM437", "IBM437", {"cp437", "437", "csPC8CodePage437", nullptr}},
    {"IBM850", "IBM850", {"cp850", "850", "csPC850Multilingual", nullptr}},
    {"IBM852", "IBM852", {"cp852", "852", "csPCp852", nullptr}},
    {"IBM866", "IBM866", {"cp866", "866", "csIBM866", nullptr}},
    {"TIS-620", "TIS-620", {"csTIS620", "ISO-8859-11", nullptr}},
    {"windows-874", "WINDOWS-874", {"cp874", nullptr}},
    {"macintosh", "MACINTOSH", {"mac", "csMacintosh", nullptr}},
    {"UTF-16", nullptr, {"csUTF16", nullptr}},
    {"UTF-16BE", nullptr, {"csUTF16BE", nullptr}},
    {"UTF-8", nullptr, {"csUTF8", "UTF8", nullptr}},
    {"UTF-16LE", nullptr, {"csUTF16LE", nullptr}},
    {"UTF-32", nullptr, {"csUTF32", nullptr}},
    {"UTF-32BE", nullptr, {"csUTF32BE", nullptr}},
    {"UTF-32LE", nullptr, {"csUTF32LE", nullptr}},
    {"UTF-7", "UTF-7", {"csUTF7", nullptr}},
    {"Big5-HKSCS", "BIG5-HKSCS", {"csBig5HKSCS", nullptr}},
};
static_assert(sizeof kCharsets / sizeof kCharsets[0] == PB_CHARSET_LAST + 1, "one entry per charset number");

bool validScalar(PB_CHAR c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool asciiEqualNoCase(const char *a, const char *b, size_t n)
{
    if (std::strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// iconv descriptors are not thread safe and costly to open, so each thread keeps its own, on the heap
// (816 bytes of TLS would make dlopen of the library fail in a host short of static TLS).
struct IconvCache {
    iconv_t encoders[PB_CHARSET_LAST + 1];
    iconv_t decoders[PB_CHARSET_LAST + 1];
    IconvCache()
    {
        for (int i = 0; i <= PB_CHARSET_LAST; ++i)
            encoders[i] = decoders[i] = reinterpret_cast<iconv_t>(-1);
    }
    ~IconvCache()
    {
        for (int i = 0; i <= PB_CHARSET_LAST; ++i) {
            if (encoders[i] != reinterpret_cast<iconv_t>(-1))
                iconv_close(encoders[i]);
            if (decoders[i] != reinterpret_cast<iconv_t>(-1))
                iconv_close(decoders[i]);
        }
    }
    IconvCache(const IconvCache &) = delete;
    IconvCache &operator=(const IconvCache &) = delete;
};

iconv_t converter(PB_INT charset, bool encode)
{
    IconvCache &cache = pb::imp::threadLocal<IconvCache>();
    iconv_t &slot = encode ? cache.encoders[charset] : cache.decoders[charset];
    if (slot == reinterpret_cast<iconv_t>(-1)) {
        const char *name = kCharsets[charset].iconvName;
        slot = encode ? iconv_open(name, "UTF-32LE") : iconv_open("UTF-32LE", name);
        if (slot == reinterpret_cast<iconv_t>(-1))
            return slot;
    } else {
        iconv(slot, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    }
    return slot;
}

// Runs the whole input through cd, then lets it write what its state still holds (a shift back to
// the initial state, a character kept back for composition); false on any invalid, unmappable or
// truncated input.
bool runIconv(iconv_t cd, const char *in, size_t inLeft, std::string &out)
{
    std::string result(inLeft + 16, '\0');
    size_t used = 0;
    auto *src = const_cast<char *>(in);
    bool flushed = false;
    while (!flushed) {
        char *dst = result.data() + used;
        size_t room = result.size() - used;
        bool flushing = inLeft == 0;
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room) : iconv(cd, &src, &inLeft, &dst, &room);
        used = static_cast<size_t>(dst - result.data());
        if (r == static_cast<size_t>(-1)) {
            if (errno != E2BIG)
                return false;
            result.resize(result.size() * 2);
            continue;
        }
        // A positive count means characters were replaced by approximations: not a faithful conversion.
        if (r != 0)
            return false;
        flushed = flushing;
    }
    result.resize(used);
    out.append(result);
    return true;
}

void putUnit(std::string &out, uint32_t v, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

bool encode(PB_INT charset, const PB_CHAR *chars, PB_INT n, std::string &out)
{
    for (PB_INT i = 0; i < n; ++i)
        if (!validScalar(chars[i]))
            return false;
    switch (charset) {
    case PB_CHARSET_US_ASCII:
        for (PB_INT i = 0; i < n; ++i) {
            if (chars[i] > 0x7F)
                return false;
            out.push_back(static_cast<char>(chars[i]));
        }
        return true;
    case PB_CHARSET_UTF_8:
        for (PB_INT i = 0; i < n; ++i) {
            PB_CHAR c = chars[i];
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return true;
    case PB_CHARSET_UTF_16:
    case PB_CHARSET_UTF_16BE:
    case PB_CHARSET_UTF_16LE: {
        bool be = charset != PB_CHARSET_UTF_16LE;
        if (charset == PB_CHARSET_UTF_16)
            putUnit(out, 0xFEFF, 2, true);
        for (PB_INT i = 0; i < n; ++i) {
            PB_CHAR c = chars[i];
            if (c < 0x10000) {
                putUnit(out, c, 2, be);
            } else {
                c -= 0x10000;
                putUnit(out, 0xD800 | (c >> 10), 2, be);
                putUnit(out, 0xDC00 | (c & 0x3FF), 2, be);
            }
        }
        return true;
    }
    case PB_CHARSET_UTF_32:
    case PB_CHARSET_UTF_32BE:
    case PB_CHARSET_UTF_32LE: {
        bool be = charset != PB_CHARSET_UTF_32LE;
        if (charset == PB_CHARSET_UTF_32)
            putUnit(out, 0xFEFF, 4, true);
        for (PB_INT i = 0; i < n; ++i)
            putUnit(out, chars[i], 4, be);
        return true;
    }
    default: {
        iconv_t cd = converter(charset, true);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        // Code points in memory are UTF-32LE on this platform.
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "code points are fed to iconv as UTF-32LE");
        return runIconv(cd, reinterpret_cast<const char *>(chars), static_cast<size_t>(n) * 4, out);
    }
    }
}

uint32_t getUnit(const uint8_t *p, int bytes, bool bigEndian)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
    return v;
}

bool decodeUtf8Strict(const uint8_t *p, PB_INT n, std::vector<PB_CHAR> &out)
{
    PB_INT i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        PB_CHAR c, min;
        if ((b & 0xE0) == 0xC0)
            need = 1, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            need = 2, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            need = 3, c = b & 0x07, min = 0x10000;
        else
            return false;
        if (i + need >= n)  // truncated
            return false;
        for (int k = 1; k <= need; ++k) {
            uint8_t x = p[i + k];
            if ((x & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (x & 0x3F);
        }
        if (c < min || !validScalar(c))
            return false;
        out.push_back(c);
        i += need + 1;
    }
    return true;
}

bool decode(PB_INT charset, const uint8_t *p, PB_INT n, std::vector<PB_CHAR> &out)
{
    switch (charset) {
    case PB_CHARSET_US_ASCII:
        for (PB_INT i = 0; i < n; ++i) {
            if (p[i] > 0x7F)
                return false;
            out.push_back(p[i]);
        }
        return true;
    case PB_CHARSET_UTF_8:
        return decodeUtf8Strict(p, n, out);
    case PB_CHARSET_UTF_16:
    case PB_CHARSET_UTF_16BE:
    case PB_CHARSET_UTF_16LE: {
        if (n % 2)
            return false;
        bool be = charset != PB_CHARSET_UTF_16LE;
        PB_INT i = 0;
        if (charset == PB_CHARSET_UTF_16 && n >= 2) {
            uint32_t mark = getUnit(p, 2, true);
            if (mark == 0xFEFF || mark == 0xFFFE)
                be = mark == 0xFEFF, i = 2;
        }
        for (; i < n; i += 2) {
            uint32_t u = getUnit(p + i, 2, be);
            if (u >= 0xDC00 && u <= 0xDFFF)
                return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 4 > n)
                    return false;
                uint32_t low = getUnit(p + i + 2, 2, be);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            out.push_back(u);
        }
        return true;
    }
    case PB_CHARSET_UTF_32:
    case PB_CHARSET_UTF_32BE:
    case PB_CHARSET_UTF_32LE: {
        if (n % 4)
            return false;
        bool be = charset != PB_CHARSET_UTF_32LE;
        PB_INT i = 0;
        if (charset == PB_CHARSET_UTF_32 && n >= 4) {
            uint32_t mark = getUnit(p, 4, true);
            if (mark == 0xFEFF || mark == 0xFFFE0000)
                be = mark == 0xFEFF, i = 4;
        }
        for (; i < n; i += 4) {
            uint32_t u = getUnit(p + i, 4, be);
            if (!validScalar(u))
                return false;
            out.push_back(u);
        }
        return true;
    }
    default: {
        iconv_t cd = converter(charset, false);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        std::string bytes;
        if (!runIconv(cd, reinterpret_cast<const char *>(p), static_cast<size_t>(n), bytes))
            return false;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t u = getUnit(reinterpret_cast<const uint8_t *>(bytes.data()) + i, 4, false);
            if (!validScalar(u))
                return false;
            out.push_back(u);
        }
        return true;
    }
    }
}

} // namespace

PB_BOOL pbCharsetOk(PB_INT charset) { return charset >= 0 && charset <= PB_CHARSET_LAST; }

const char *pbCharsetNameCstr(PB_INT charset)
{
    PB_ASSERT(pbCharsetOk(charset));
    return kCharsets[charset].name;
}

PB_STRING *pbCharsetName(PB_INT charset) { return pbStringCreateFromCstr(pbCharsetNameCstr(charset), -1); }

PB_INT pbCharsetFromNameCstr(const char *name, PB_INT length)
{
    PB_INT n = pb::str::cstrLength(name, length);
    auto len = static_cast<size_t>(n);
    for (PB_INT cs = 0; cs <= PB_CHARSET_LAST; ++cs) {
        const CharsetInfo &info = kCharsets[cs];
        if (asciiEqualNoCase(name, info.name, len))
            return cs;
        for (const char *const *a = info.aliases; *a; ++a)
            if (asciiEqualNoCase(name, *a, len))
                return cs;
    }
    return -1;
}

PB_INT pbCharsetFromName(PB_STRING *name)
{
    PB_ASSERT(name);
    PB_INT n = pbStringLength(name);
    const PB_CHAR *c = pbStringBacking(name);
    // Every name and alias is short ASCII; anything else cannot match.
    if (n > 64)
        return -1;
    char buf[65];
    for (PB_INT i = 0; i < n; ++i) {
        if (c[i] == 0 || c[i] > 0x7F)
            return -1;
        buf[i] = static_cast<char>(c[i]);
    }
    return pbCharsetFromNameCstr(buf, n);
}

PB_BOOL pbCharsetTryAppendStringToBuffer(PB_INT charset, PB_STRING *text, PB_BUFFER **buffer)
{
    PB_ASSERT(pbCharsetOk(charset) && text && buffer);
    std::string bytes;
    if (!encode(charset, pbStringBacking(text), pbStringLength(text), bytes))
        return PB_FALSE;
    if (!*buffer)
        *buffer = pbBufferCreate();
    pbBufferAppendBytes(buffer, bytes.data(), static_cast<PB_INT>(bytes.size()));
    return PB_TRUE;
}

PB_BUFFER *pbCharsetTryConvertStringToBuffer(PB_INT charset, PB_STRING *text)
{
    PB_BUFFER *b = nullptr;
    if (!pbCharsetTryAppendStringToBuffer(charset, text, &b))
        return nullptr;
    return b;
}

PB_STRING *pbCharsetTryConvertBytesToString(PB_INT charset, const void *bytes, PB_INT length)
{
    PB_ASSERT(pbCharsetOk(charset) && length >= 0 && (bytes || length == 0));
    std::vector<PB_CHAR> chars;
    chars.reserve(static_cast<size_t>(length));
    if (!decode(charset, static_cast<const uint8_t *>(bytes), length, chars))
        return nullptr;
    return pbStringCreateFromChars(chars.data(), static_cast<PB_INT>(chars.size()));
}

PB_STRING *pbCharsetTryConvertBufferToString(PB_INT charset, PB_BUFFER *bytes)
{
    PB_ASSERT(bytes);
    return pbCharsetTryConvertBytesToString(charset, pbBufferBacking(bytes), pbBufferLength(bytes));
}

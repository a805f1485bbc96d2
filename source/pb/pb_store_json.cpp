// JSON text form of stores, both ways.
//
// Decoding works on code points: text given as bytes is first decoded as strict UTF-8 (so an invalid
// byte is reported at its own position), then one recursive-descent parser reads objects, arrays and
// strings. Nesting is bounded, so the recursion is too. Nothing is returned unless the whole text is
// well formed.
#include "pb/pb_store.h"

#include <cstring>
#include <string>
#include <vector>

#include "pb/pb_buffer.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"

namespace {

constexpr PB_CHAR kReplacement = 0xFFFD;

bool isScalar(PB_CHAR c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// ---- encoding ----

void appendUtf8(std::string &out, PB_CHAR c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// Out is std::u32string-like (code points) or std::string (UTF-8).
struct CharsOut {
    std::vector<PB_CHAR> v;
    void put(PB_CHAR c) { v.push_back(c); }
};
struct Utf8Out {
    std::string s;
    void put(PB_CHAR c) { appendUtf8(s, c); }
};

template <class Out>
void putAscii(Out &out, const char *text)
{
    for (; *text; ++text)
        out.put((PB_CHAR)(unsigned char)*text);
}

template <class Out>
void putString(Out &out, PB_STRING *s)
{
    static const char hex[] = "0123456789abcdef";
    const PB_CHAR *c = pbStringBacking(s);
    PB_INT n = pbStringLength(s);
    out.put('"');
    for (PB_INT i = 0; i < n; ++i) {
        PB_CHAR ch = c[i];
        switch (ch) {
        case '"': putAscii(out, "\\\""); continue;
        case '\\': putAscii(out, "\\\\"); continue;
        case '\b': putAscii(out, "\\b"); continue;
        case '\f': putAscii(out, "\\f"); continue;
        case '\n': putAscii(out, "\\n"); continue;
        case '\r': putAscii(out, "\\r"); continue;
        case '\t': putAscii(out, "\\t"); continue;
        default: break;
        }
        // Control characters must be escaped; U+2028/U+2029 are escaped so the text is also safe
        // to embed in script sources.
        if (ch < 0x20 || ch == 0x2028 || ch == 0x2029) {
            char esc[7] = {'\\', 'u', hex[(ch >> 12) & 0xF], hex[(ch >> 8) & 0xF], hex[(ch >> 4) & 0xF],
                           hex[ch & 0xF], 0};
            putAscii(out, esc);
        } else {
            out.put(isScalar(ch) ? ch : kReplacement);
        }
    }
    out.put('"');
}

template <class Out>
void putIndent(Out &out, int depth)
{
    out.put('\n');
    for (int i = 0; i < depth; ++i)
        putAscii(out, "  ");
}

template <class Out>
void putStore(Out &out, PB_STORE *s, bool pretty, int depth)
{
    PB_INT n = pbStoreLength(s);
    out.put('{');
    for (PB_INT i = 0; i < n; ++i) {
        if (i)
            out.put(',');
        if (pretty)
            putIndent(out, depth + 1);
        pb::Ref<PB_STRING> key(pbStoreKeyAt(s, i));
        putString(out, key.get());
        out.put(':');
        if (pretty)
            out.put(' ');
        if (pb::Ref<PB_STRING> value{pbStoreValueAt(s, i)})
            putString(out, value.get());
        else
            putStore(out, pb::Ref<PB_STORE>(pbStoreStoreAt(s, i)).get(), pretty, depth + 1);
    }
    if (pretty && n)
        putIndent(out, depth);
    out.put('}');
}

// ---- decoding ----

struct Failure {
    PB_INT at;            // code point index of the fault
    std::string message;
};

std::string positionText(const PB_CHAR *text, PB_INT at, const std::string &message)
{
    PB_INT line = 1, column = 1;
    for (PB_INT i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

class Parser {
public:
    Parser(const PB_CHAR *text, PB_INT length, PB_INT flags = 0) : c_(text), n_(length), flags_(flags) {}

    // Null with failure() set on error.
    PB_STORE *parseDocument()
    {
        skipSpace();
        if (peek() != '{')
            return fail("expected '{'");
        pb::Ref<PB_STORE> top(parseObject(1));
        if (!top)
            return nullptr;
        skipSpace();
        if (pos_ < n_)
            return fail("unexpected text after the object");
        return top.detach();
    }

    const Failure &failure() const { return failure_; }

private:
    const PB_CHAR *c_;
    PB_INT n_;
    PB_INT flags_;
    PB_INT pos_ = 0;
    Failure failure_{0, {}};

    // -1 at the end of the text.
    int64_t peek() const { return pos_ < n_ ? (int64_t)c_[pos_] : -1; }

    std::nullptr_t fail(const char *message) { return failAt(pos_, message); }
    std::nullptr_t failAt(PB_INT at, std::string message)
    {
        failure_ = Failure{at, std::move(message)};
        return nullptr;
    }

    void skipSpace()
    {
        while (pos_ < n_ && (c_[pos_] == ' ' || c_[pos_] == '\t' || c_[pos_] == '\n' || c_[pos_] == '\r'))
            ++pos_;
    }

    bool checkDepth(int depth)
    {
        if (depth <= PB_STORE_JSON_MAX_DEPTH)
            return true;
        failAt(pos_, "nesting deeper than " + std::to_string(PB_STORE_JSON_MAX_DEPTH) + " levels");
        return false;
    }

    // At '{'.
    PB_STORE *parseObject(int depth)
    {
        if (!checkDepth(depth))
            return nullptr;
        ++pos_;
        pb::Ref<PB_STORE> store(pbStoreCreate());
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return store.detach();
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return fail("expected '\"' to begin a key");
            PB_INT keyAt = pos_;
            pb::Ref<PB_STRING> key(parseString());
            if (!key)
                return nullptr;
            if (pbStoreHas(store.get(), key.get())) {
                Utf8Out q;
                putString(q, key.get());
                return failAt(keyAt, "duplicate key " + q.s);
            }
            skipSpace();
            if (peek() != ':')
                return fail("expected ':'");
            ++pos_;
            skipSpace();
            if (!parseValueInto(&store, key.get(), depth))
                return nullptr;
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return store.detach();
            }
            return fail("expected ',' or '}'");
        }
    }

    // At '['; elements go under "0", "1", ...
    PB_STORE *parseArray(int depth)
    {
        if (!checkDepth(depth))
            return nullptr;
        ++pos_;
        pb::Ref<PB_STORE> store(pbStoreCreate());
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return store.detach();
        }
        for (PB_INT index = 0;; ++index) {
            skipSpace();
            std::string k = std::to_string(index);
            pb::Ref<PB_STRING> key(pbStringCreateFromCstr(k.c_str(), (PB_INT)k.size()));
            if (!parseValueInto(&store, key.get(), depth))
                return nullptr;
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return store.detach();
            }
            return fail("expected ',' or ']'");
        }
    }

    bool parseValueInto(PB_STORE **store, PB_STRING *key, int depth)
    {
        int64_t ch = peek();
        if (ch == '"') {
            pb::Ref<PB_STRING> value(parseString());
            if (!value)
                return false;
            pbStoreSetValue(store, key, value.get());
            return true;
        }
        if (ch == '{' || ch == '[') {
            pb::Ref<PB_STORE> sub(ch == '{' ? parseObject(depth + 1) : parseArray(depth + 1));
            if (!sub)
                return false;
            pbStoreSetStore(store, key, sub.get());
            return true;
        }
        if (flags_ & PB_STORE_JSON_FLAG_SCALARS) {
            if (ch == '-' || (ch >= '0' && ch <= '9')) {
                const PB_INT start = pos_;
                if (!skipNumber()) {
                    fail("malformed number");
                    return false;
                }
                pb::Ref<PB_STRING> text(pbStringCreateFromChars(c_ + start, pos_ - start));
                pbStoreSetValue(store, key, text.get());
                return true;
            }
            for (const char *word : {"true", "false", "null"}) {
                if (!matchWord(word))
                    continue;
                // null leaves the key absent.
                if (word[0] != 'n')
                    pbStoreSetValue(store, key, pb::Ref<PB_STRING>(pbStringCreateFromCstr(word, -1)).get());
                return true;
            }
        }
        if (ch == '-' || (ch >= '0' && ch <= '9'))
            fail("numbers are not allowed, expected a string, object or array");
        else if (ch == 't' || ch == 'f' || ch == 'n')
            fail("true, false and null are not allowed, expected a string, object or array");
        else
            fail("expected a string, object or array");
        return false;
    }

    // A JSON number at pos_: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?; moves past it.
    bool skipNumber()
    {
        auto digit = [this](PB_INT at) { return at < n_ && c_[at] >= '0' && c_[at] <= '9'; };
        PB_INT p = pos_;
        if (p < n_ && c_[p] == '-')
            ++p;
        if (!digit(p))
            return false;
        if (c_[p] == '0')
            ++p;
        else
            while (digit(p))
                ++p;
        if (p < n_ && c_[p] == '.') {
            if (!digit(++p))
                return false;
            while (digit(p))
                ++p;
        }
        if (p < n_ && (c_[p] == 'e' || c_[p] == 'E')) {
            ++p;
            if (p < n_ && (c_[p] == '+' || c_[p] == '-'))
                ++p;
            if (!digit(p))
                return false;
            while (digit(p))
                ++p;
        }
        pos_ = p;
        return true;
    }

    // The literal word at pos_, not followed by more letters; moves past it.
    bool matchWord(const char *word)
    {
        PB_INT p = pos_;
        for (const char *w = word; *w; ++w, ++p)
            if (p >= n_ || c_[p] != static_cast<PB_CHAR>(*w))
                return false;
        if (p < n_ && ((c_[p] >= 'a' && c_[p] <= 'z') || (c_[p] >= 'A' && c_[p] <= 'Z') || (c_[p] >= '0' && c_[p] <= '9')))
            return false;
        pos_ = p;
        return true;
    }

    int hexDigit(PB_INT at) const
    {
        if (at >= n_)
            return -1;
        PB_CHAR h = c_[at];
        if (h >= '0' && h <= '9')
            return (int)(h - '0');
        if (h >= 'a' && h <= 'f')
            return (int)(h - 'a' + 10);
        if (h >= 'A' && h <= 'F')
            return (int)(h - 'A' + 10);
        return -1;
    }

    // Reads "\uXXXX" at pos_ (pointing at the backslash); -1 when malformed.
    int64_t readUnicodeEscape()
    {
        if (pos_ + 1 >= n_ || c_[pos_] != '\\' || c_[pos_ + 1] != 'u')
            return -1;
        int64_t v = 0;
        for (PB_INT i = 0; i < 4; ++i) {
            int d = hexDigit(pos_ + 2 + i);
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        pos_ += 6;
        return v;
    }

    // At '"'.
    PB_STRING *parseString()
    {
        PB_INT start = pos_++;
        std::vector<PB_CHAR> out;
        for (;;) {
            if (pos_ >= n_)
                return failAt(start, "unterminated string");
            PB_CHAR ch = c_[pos_];
            if (ch == '"') {
                ++pos_;
                return pbStringCreateFromChars(out.data(), (PB_INT)out.size());
            }
            if (ch < 0x20)
                return fail("control character in string");
            if (!isScalar(ch))
                return fail("invalid character");
            if (ch != '\\') {
                out.push_back(ch);
                ++pos_;
                continue;
            }
            PB_INT escAt = pos_;
            if (pos_ + 1 >= n_)
                return failAt(start, "unterminated string");
            PB_CHAR e = c_[pos_ + 1];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                int64_t v = readUnicodeEscape();
                if (v < 0)
                    return failAt(escAt, "invalid \\u escape");
                if (v >= 0xDC00 && v <= 0xDFFF)
                    return failAt(escAt, "lone low surrogate in \\u escape");
                if (v >= 0xD800 && v <= 0xDBFF) {
                    int64_t low = readUnicodeEscape();
                    if (low < 0xDC00 || low > 0xDFFF)
                        return failAt(escAt, "high surrogate in \\u escape without a low surrogate");
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                }
                out.push_back((PB_CHAR)v);
                continue;   // pos_ already moved past the escape
            }
            default:
                return failAt(escAt, "invalid escape");
            }
            pos_ += 2;
        }
    }
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. False at the first bad
// byte, with the code points before it in out.
bool decodeUtf8(const uint8_t *b, size_t n, std::vector<PB_CHAR> &out)
{
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint8_t c = b[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        PB_CHAR v, min;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1; v = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2; v = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3; v = c & 0x07; min = 0x10000;
        } else {
            return false;
        }
        if (n - i <= (size_t)extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t t = b[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (t & 0x3F);
        }
        if (v < min || !isScalar(v))
            return false;
        out.push_back(v);
        i += extra + 1;
    }
    return true;
}

PB_STORE *decodeChars(const PB_CHAR *chars, PB_INT length, PB_STRING **error, PB_INT flags = 0)
{
    Parser p(chars, length, flags);
    PB_STORE *store = p.parseDocument();
    if (!store && error) {
        std::string text = positionText(chars, p.failure().at, p.failure().message);
        pbObjSet(error, pb::Ref<PB_STRING>(pbStringCreateFromCstr(text.c_str(), (PB_INT)text.size())).get());
    }
    return store;
}

PB_STORE *decodeBytes(const uint8_t *bytes, size_t length, PB_STRING **error)
{
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        length -= 3;
    }
    std::vector<PB_CHAR> chars;
    if (!decodeUtf8(bytes, length, chars)) {
        if (error) {
            std::string text = positionText(chars.data(), (PB_INT)chars.size(), "invalid UTF-8");
            pbObjSet(error, pb::Ref<PB_STRING>(pbStringCreateFromCstr(text.c_str(), (PB_INT)text.size())).get());
        }
        return nullptr;
    }
    return decodeChars(chars.data(), (PB_INT)chars.size(), error);
}

} // namespace

PB_STRING *pbStoreEncodeJson(PB_STORE *s, PB_BOOL pretty)
{
    PB_ASSERT(s);
    CharsOut out;
    putStore(out, s, pretty, 0);
    return pbStringCreateFromChars(out.v.data(), (PB_INT)out.v.size());
}

PB_BUFFER *pbStoreEncodeJsonBuffer(PB_STORE *s, PB_BOOL pretty)
{
    PB_ASSERT(s);
    Utf8Out out;
    putStore(out, s, pretty, 0);
    return pbBufferCreateFromBytesCopy(out.s.data(), (PB_INT)out.s.size());
}

PB_STORE *pbStoreTryDecodeJson(PB_STRING *text, PB_STRING **error)
{
    PB_ASSERT(text);
    return decodeChars(pbStringBacking(text), pbStringLength(text), error);
}

PB_STORE *pbStoreTryDecodeJsonWithFlags(PB_STRING *text, PB_INT flags, PB_STRING **error)
{
    PB_ASSERT(text);
    return decodeChars(pbStringBacking(text), pbStringLength(text), error, flags);
}

PB_STORE *pbStoreTryDecodeJsonBuffer(PB_BUFFER *bytes, PB_STRING **error)
{
    PB_ASSERT(bytes);
    return decodeBytes(pbBufferBacking(bytes), (size_t)pbBufferLength(bytes), error);
}

PB_STORE *pbStoreTryDecodeJsonCstr(const char *text, PB_INT length, PB_STRING **error)
{
    PB_ASSERT(text);
    size_t n = length < 0 ? std::strlen(text) : (size_t)length;
    return decodeBytes(reinterpret_cast<const uint8_t *>(text), n, error);
}

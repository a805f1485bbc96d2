// Outside text through the runtime's text readers: UTF-8 decoding, integer scanning, splitting,
// case folding, charset conversion and option parsing. Each step must either fail cleanly or give a
// result that survives the round trip back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "pb/pb_buffer.h"
#include "pb/pb_mem.h"
#include "pb/pb_charset.h"
#include "pb/pb_options.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void scanAndSplit(PB_STRING *s, uint8_t selector)
{
    PB_INT len = pbStringLength(s);
    PB_INT base = 2 + selector % 35;
    PB_INT offset = len ? selector % (len + 1) : 0;
    PB_INT value = 12345, consumed = -7;
    if (pbStringScanInt(s, offset, -1, base, &value, &consumed))
        check(consumed >= 1 && consumed <= len - offset);
    else
        check(value == 12345 && consumed == -7);

    pb::Ref<PB_VECTOR> pieces(pbStringSplitChar(s, ':', (selector & 1) ? -1 : 1 + selector % 9));
    pb::Ref<PB_STRING> joined(pbStringCreateJoinCstr(pieces.get(), ":", 1));
    check(pbStringCompare(joined.get(), s) == 0);

    // Case folding is a projection: folding again changes nothing.
    pb::Ref<PB_STRING> folded(pbStringCreateFrom(s));
    pbStringToCaseFold(&folded);
    pb::Ref<PB_STRING> foldedAgain(pbStringCreateFrom(folded.get()));
    pbStringToCaseFold(&foldedAgain);
    check(pbStringCompare(folded.get(), foldedAgain.get()) == 0);

    // Trimming leaves the one stretch of s between white space at both ends: it is found in s at
    // the offset of the leading white space, what was cut is all white space, and both ends of the
    // rest are not.
    pb::Ref<PB_STRING> trimmed(pbStringCreateFrom(s));
    pbStringTrim(&trimmed);
    pb::Ref<PB_STRING> leading(pbStringCreateFrom(s));
    pbStringTrimLeading(&leading);
    PB_INT tlen = pbStringLength(trimmed.get());
    PB_INT cut = len - pbStringLength(leading.get());
    check(cut >= 0 && cut + tlen <= len);
    const PB_CHAR *c = pbStringBacking(s);
    const PB_CHAR *t = pbStringBacking(trimmed.get());
    for (PB_INT i = 0; i < len; ++i) {
        bool kept = i >= cut && i < cut + tlen;
        if (kept)
            check(t[i - cut] == c[i]);
        else
            check(pbCharIsWhiteSpace(c[i]));
    }
    if (tlen > 0)
        check(!pbCharIsWhiteSpace(t[0]) && !pbCharIsWhiteSpace(t[tlen - 1]));
    pbStringTrimTrailing(&leading);
    check(pbStringCompare(leading.get(), trimmed.get()) == 0);
}

void parseOptions(const uint8_t *data, size_t size)
{
    std::vector<std::string> words{"prog"};
    std::string cur;
    for (size_t i = 0; i < size && words.size() < 32; ++i) {
        if (data[i] == 0) {
            words.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(cur);
    std::vector<const char *> argv;
    for (auto &w : words)
        argv.push_back(w.c_str());
    pb::Ref<PB_OPTIONS> o(pbOptionsCreate());
    pbOptionsDeclareCstr(&o, 1, "file", -1, 'f', PB_OPTIONS_FLAG_ARGUMENT);
    pbOptionsDeclareCstr(&o, 2, "verbose", -1, 'v', PB_OPTIONS_FLAG_NONE);
    PB_STRING *error = nullptr;
    if (pbOptionsTryParse(&o, static_cast<int>(argv.size()), argv.data(), &error)) {
        check(error == nullptr);
        for (PB_INT i = 0; i < pbOptionsLength(o.get()); ++i)
            pbObjRelease(pbOptionsArgumentAt(o.get(), i));
    } else {
        check(error != nullptr);
        pbObjRelease(error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t selector = data[0];
    const uint8_t *body = data + 1;
    size_t bodySize = size - 1;

    pb::Ref<PB_STRING> s(pbStringCreateFromUtf8(body, static_cast<PB_INT>(bodySize)));
    PB_INT cstrLength = 0;
    char *utf8 = pbStringConvertToCstr(s.get(), &cstrLength);
    pb::Ref<PB_STRING> back(pbStringCreateFromCstr(utf8, cstrLength));
    pbMemFree(utf8);
    check(pbStringCompare(back.get(), s.get()) == 0);

    scanAndSplit(s.get(), selector);

    PB_INT charset = selector % (PB_CHARSET_LAST + 1);
    if (pbCharsetOk(charset)) {
        pb::Ref<PB_STRING> text(pbCharsetTryConvertBytesToString(charset, body, static_cast<PB_INT>(bodySize)));
        if (text) {
            pb::Ref<PB_BUFFER> bytes(pbCharsetTryConvertStringToBuffer(charset, text.get()));
            (void)bytes;
        }
    }

    parseOptions(body, bodySize);
    return 0;
}

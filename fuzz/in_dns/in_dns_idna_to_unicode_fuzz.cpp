// Reads arbitrary bytes as a label or a domain name under one of the four IDNA flag settings (the
// first byte picks it) and compares with libidn, by the rules of the unit test's differential: a
// label's ToASCII succeeds exactly when libidn's does and gives the same text; ToUnicode gives what
// libidn gives, or the label itself where libidn fails; a name is OK exactly when libidn converts it,
// with the same ASCII and Unicode forms (libidn keeps a trailing full stop, the names here drop it).
// For an OK name every label's Unicode form also converts back to the label's ASCII form.
#include <idna.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "in/dns/in_dns_idna.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string utf8(PB_STRING *s)
{
    PB_INT length = 0;
    char *c = pbStringConvertToCstr(s, &length);
    std::string out(c, static_cast<size_t>(length));
    pbMemFree(c);
    return out;
}

// libidn's result, or false when it fails.
bool libidn(int (*f)(const char *, char **, int), const std::string &in, int flags, std::string &out)
{
    char *o = nullptr;
    int rc = f(in.c_str(), &o, flags);
    if (rc == IDNA_SUCCESS && o)
        out = o;
    std::free(o);
    return rc == IDNA_SUCCESS;
}

bool hasSeparator(const std::string &s)
{
    for (const char *sep : {".", "\u3002", "\uFF0E", "\uFF61"})
        if (s.find(sep) != std::string::npos)
            return true;
    return false;
}

// The length of the separator that s ends with, or 0.
size_t trailingSeparator(const std::string &s)
{
    for (const char *sep : {".", "\u3002", "\uFF0E", "\uFF61"}) {
        std::string t(sep);
        if (s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0)
            return t.size();
    }
    return 0;
}

bool equalsIgnoringAsciiCase(PB_STRING *a, PB_STRING *b)
{
    PB_INT n = pbStringLength(a);
    if (n != pbStringLength(b))
        return false;
    for (PB_INT i = 0; i < n; ++i) {
        PB_CHAR x = pbStringCharAt(a, i), y = pbStringCharAt(b, i);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

void compareLabel(PB_STRING *label, const std::string &text, PB_BOOL allowUnassigned, PB_BOOL std3, int flags)
{
    std::string theirs;
    bool theirsOk = libidn(idna_to_ascii_8z, text, flags, theirs);
    pb::Ref<PB_STRING> ours(in___DnsIdnaLabelTryToAscii(label, allowUnassigned, std3));
    check(static_cast<bool>(ours) == theirsOk);
    if (ours)
        check(utf8(ours.get()) == theirs);
    std::string theirsU;
    bool theirsUOk = libidn(idna_to_unicode_8z8z, text, flags, theirsU);
    pb::Ref<PB_STRING> oursU(in___DnsIdnaLabelToUnicode(label, allowUnassigned, std3));
    check(utf8(oursU.get()) == (theirsUOk ? theirsU : text));
}

void compareName(PB_STRING *name, std::string text, PB_BOOL allowUnassigned, PB_BOOL std3, int flags)
{
    bool oursOk = in___DnsIdnaDomainNameOk(name, allowUnassigned, std3);
    size_t trailing = trailingSeparator(text);
    if (trailing == text.size()) {
        // A lone separator is the root to libidn; names here have no root form.
        check(!oursOk);
        return;
    }
    std::string theirs;
    bool theirsOk = libidn(idna_to_ascii_8z, text, flags, theirs);
    check(oursOk == theirsOk);
    if (!oursOk)
        return;
    if (trailing && !theirs.empty() && theirs.back() == '.')
        theirs.pop_back();
    check(utf8(pb::Ref<PB_STRING>(in___DnsIdnaDomainNameToAscii(name, allowUnassigned, std3)).get()) == theirs);
    std::string theirsU;
    if (libidn(idna_to_unicode_8z8z, text, flags, theirsU)) {
        if (trailing && !theirsU.empty() && theirsU.back() == '.')
            theirsU.pop_back();
        check(utf8(pb::Ref<PB_STRING>(in___DnsIdnaDomainNameToUnicode(name, allowUnassigned, std3)).get()) ==
              theirsU);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const PB_BOOL allowUnassigned = (data[0] & 1) != 0, std3 = (data[0] & 2) != 0;
    const int flags = (allowUnassigned ? IDNA_ALLOW_UNASSIGNED : 0) | (std3 ? IDNA_USE_STD3_ASCII_RULES : 0);
    pb::Ref<PB_STRING> name(pbStringCreateFromUtf8(data + 1, static_cast<PB_INT>(size - 1)));
    // libidn reads C strings: the peer sees the same text as clean UTF-8, without NUL.
    std::string text = utf8(name.get());
    if (text.find('\0') != std::string::npos)
        return 0;
    if (!hasSeparator(text))
        compareLabel(name.get(), text, allowUnassigned, std3, flags);
    else
        compareName(name.get(), text, allowUnassigned, std3, flags);

    if (!inDnsIdnaDomainNameOk(name.get()))
        return 0;
    pb::Ref<PB_VECTOR> labels(in___DnsIdnaLabelsTrySplit(name.get(), PB_TRUE, PB_FALSE));
    check(labels && pbVectorLength(labels.get()) >= 1);
    for (PB_INT i = 0; i < pbVectorLength(labels.get()); ++i) {
        pb::Ref<PB_STRING> label(pbStringFrom(pbVectorObjAt(labels.get(), i)));
        pb::Ref<PB_STRING> labelUnicode(inDnsIdnaLabelToUnicode(label.get()));
        pb::Ref<PB_STRING> labelAscii(inDnsIdnaLabelToAscii(label.get()));
        pb::Ref<PB_STRING> back(in___DnsIdnaLabelTryToAscii(labelUnicode.get(), PB_TRUE, PB_FALSE));
        check(back && equalsIgnoringAsciiCase(back.get(), labelAscii.get()));
    }
    return 0;
}

// IDNA 2003 labels and names: tables of labels and names, the flag forms, split and compose,
// name equality, the preconditions, and a differential test against libidn on generated labels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "in/dns/in_dns_idna.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

namespace {

using Str = pb::Ref<PB_STRING>;

Str u8(const std::string &s) { return Str(pbStringCreateFromCstr(s.c_str(), static_cast<PB_INT>(s.size()))); }

std::string text(PB_STRING *s)
{
    if (!s)
        return "(null)";
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

std::string take(PB_STRING *s)
{
    std::string r = text(s);
    pbStringRelease(s);
    return r;
}

std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

struct LabelCase {
    const char *why;
    std::string label;
    bool ok;
    std::string ascii;   // when ok
    std::string unicode; // when ok
};

TEST(InDnsIdna, Labels)
{
    const LabelCase cases[] = {
        {"plain ASCII", "example", true, "example", "example"},
        {"ASCII keeps its letter case", "ExAmple", true, "ExAmple", "ExAmple"},
        {"non-ASCII", "b\u00FCcher", true, "xn--bcher-kva", "b\u00FCcher"},
        {"nameprep maps case; ToUnicode keeps the input", "B\u00DCCHER", true, "xn--bcher-kva", "B\u00DCCHER"},
        {"ACE label decodes", "xn--bcher-kva", true, "xn--bcher-kva", "b\u00FCcher"},
        {"ACE prefix in any case", "XN--bcher-kva", true, "XN--bcher-kva", "b\u00FCcher"},
        {"upper-case digits keep their case in the basic part", "xN--BCHER-KVA", true, "xN--BCHER-KVA",
         "B\u00FCCHER"},
        {"undecodable ACE label stays", "xn--a_b", true, "xn--a_b", "xn--a_b"},
        {"ACE of a text nameprep changes does not round-trip", "xn--wca", true, "xn--wca", "xn--wca"},
        {"fullwidth letters fold to an ACE label", "\uFF38\uFF2E--bcher-kva", true, "xn--bcher-kva", "b\u00FCcher"},
        {"sharp s maps to ss", "stra\u00DFe", true, "strasse", "stra\u00DFe"},
        {"63 letters", repeat("a", 63), true, repeat("a", 63), repeat("a", 63)},
        {"64 letters", repeat("a", 64), false, "", ""},
        {"empty", "", false, "", ""},
        {"non-ASCII with the ACE prefix", "xn--b\u00FCcher", false, "", ""},
        {"only mapped-out code points", "\u00AD\u200B", false, "", ""},
        {"ideographic space folds to an ASCII space", "a\u3000b", true, "a b", "a\u3000b"},
        {"prohibited left-to-right mark", "a\u200Eb", false, "", ""},
        {"prohibited private use", "a\uE000", false, "", ""},
        {"right-to-left mixed with left-to-right", "\u0627a\u0628", false, "", ""},
        {"right-to-left ending in a digit", "\u06271", false, "", ""},
        {"right-to-left", "\u0627\u0644\u0639\u0631\u0628", true, "xn--mgbc0a5a6c", "\u0627\u0644\u0639\u0631\u0628"},
        {"unassigned code point allowed", "a\u0221", true, "xn--a-4xa", "a\u0221"},
        {"ASCII punctuation without the host name rules", "a_b c", true, "a_b c", "a_b c"},
        {"a full stop inside a label is the label's business", "a.b", true, "a.b", "a.b"},
        {"Punycode part longer than 59", repeat("\u00FC", 60), false, "", ""},
        {"long input mapped short; ToUnicode keeps inputs over 63",
         repeat("\u00AD", 10) + repeat("a", 60), true, repeat("a", 60), repeat("\u00AD", 10) + repeat("a", 60)},
        {"U+0000 in an ASCII label is kept", std::string("a\0b", 3), true, std::string("a\0b", 3),
         std::string("a\0b", 3)},
        {"U+0000 in an ACE label is kept", std::string("xn--i7aa\0", 9), true, std::string("xn--i7aa\0", 9),
         std::string("xn--i7aa\0", 9)},
        // Nameprep prepares the whole text, U+0000 included (the profile alone would stop at it).
        {"U+0000 where nameprep applies", std::string("b\u00FCcher\0x", 9), true, std::string("xn--bcher\0x-n2a", 15),
         std::string("b\u00FCcher\0x", 9)},
        {"U+0000 beside other controls, the case mapped", std::string("\u00DC\x01\0\x02", 5), true,
         std::string("xn--\x01\0\x02-goa", 11), std::string("\u00DC\x01\0\x02", 5)},
        {"U+0000 before a prohibited code point", std::string("xn--i7aa\0\0.\uFFFDa", 15), false, "", ""},
    };
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.why);
        Str label = u8(c.label);
        ASSERT_EQ(static_cast<bool>(inDnsIdnaLabelOk(label.get())), c.ok);
        Str ascii(in___DnsIdnaLabelTryToAscii(label.get(), PB_TRUE, PB_FALSE));
        ASSERT_EQ(static_cast<bool>(ascii), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(text(ascii.get()), c.ascii);
        EXPECT_EQ(take(inDnsIdnaLabelToAscii(label.get())), c.ascii);
        EXPECT_EQ(take(inDnsIdnaLabelToUnicode(label.get())), c.unicode);
        // The ASCII form is itself an OK label.
        EXPECT_TRUE(inDnsIdnaLabelOk(ascii.get()));
    }
}

TEST(InDnsIdna, FlagForms)
{
    struct Case {
        std::string label;
        bool allowUnassigned;
        bool std3;
        bool ok;
    };
    const Case cases[] = {
        {"a\u0221", true, false, true},
        {"a\u0221", false, false, false}, // unassigned in Unicode 3.2
        {"b\u00FCcher", false, false, true},
        {"a_b", false, true, false},
        {"-ab", true, true, false},
        {"ab-", true, true, false},
        {"a-b", true, true, true},
        {"a\uFF3Fb", true, true, false}, // fullwidth low line folds to "_"
        {"b\u00FCcher", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Str label = u8(c.label);
        EXPECT_EQ(static_cast<bool>(in___DnsIdnaLabelOk(label.get(), c.allowUnassigned, c.std3)), c.ok);
        Str name = u8(c.label + ".example");
        EXPECT_EQ(static_cast<bool>(in___DnsIdnaDomainNameOk(name.get(), c.allowUnassigned, c.std3)), c.ok);
    }
    // ToUnicode under the host name rules leaves an ACE label whose decoded text breaks them.
    Str underscored(pbStringCreateFromCstr("xn--a_-yka", -1));
    EXPECT_EQ(take(in___DnsIdnaLabelToUnicode(underscored.get(), PB_TRUE, PB_FALSE)), "a_\u00FC");
    EXPECT_EQ(take(in___DnsIdnaLabelToUnicode(underscored.get(), PB_TRUE, PB_TRUE)), "xn--a_-yka");
}

struct NameCase {
    const char *why;
    std::string name;
    bool ok;
    std::string ascii;
    std::string unicode;
    std::vector<std::string> labels;
};

TEST(InDnsIdna, DomainNames)
{
    const NameCase cases[] = {
        {"trailing full stop dropped", "example.com.", true, "example.com", "example.com", {"example", "com"}},
        {"ASCII name unchanged", "Example.COM", true, "Example.COM", "Example.COM", {"Example", "COM"}},
        {"leading full stop", ".example.com", false, "", "", {}},
        {"two full stops", "a..b", false, "", "", {}},
        {"empty", "", false, "", "", {}},
        {"root alone", ".", false, "", "", {}},
        {"two trailing full stops", "a..", false, "", "", {}},
        {"non-ASCII label", "b\u00FCcher.example", true, "xn--bcher-kva.example", "b\u00FCcher.example",
         {"b\u00FCcher", "example"}},
        {"ACE label", "xn--bcher-kva.example", true, "xn--bcher-kva.example", "b\u00FCcher.example",
         {"xn--bcher-kva", "example"}},
        {"case mapping", "B\u00DCCHER.example", true, "xn--bcher-kva.example", "B\u00DCCHER.example",
         {"B\u00DCCHER", "example"}},
        {"ideographic full stop", "b\u00FCcher\u3002example", true, "xn--bcher-kva.example", "b\u00FCcher.example",
         {"b\u00FCcher", "example"}},
        {"fullwidth and halfwidth full stops, trailing one dropped", "a\uFF0Eb\uFF61c\u3002", true, "a.b.c", "a.b.c",
         {"a", "b", "c"}},
        {"undecodable label kept", "xn--a_b.xn--bcher-kva", true, "xn--a_b.xn--bcher-kva", "xn--a_b.b\u00FCcher",
         {"xn--a_b", "xn--bcher-kva"}},
        {"one bad label spoils the name", "b\u00FCcher.xn--b\u00FCcher", false, "", "", {}},
        {"64 letters", "a." + repeat("b", 64), false, "", "", {}},
        {"single label", "localhost", true, "localhost", "localhost", {"localhost"}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.why);
        Str name = u8(c.name);
        ASSERT_EQ(static_cast<bool>(inDnsIdnaDomainNameOk(name.get())), c.ok);
        pb::Ref<PB_VECTOR> labels(in___DnsIdnaLabelsTrySplit(name.get(), PB_TRUE, PB_FALSE));
        ASSERT_EQ(static_cast<bool>(labels), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(take(inDnsIdnaDomainNameToAscii(name.get())), c.ascii);
        EXPECT_EQ(take(inDnsIdnaDomainNameToUnicode(name.get())), c.unicode);
        ASSERT_EQ(pbVectorLength(labels.get()), static_cast<PB_INT>(c.labels.size()));
        std::string joined;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(take(pbStringFrom(pbVectorObjAt(labels.get(), static_cast<PB_INT>(i)))), c.labels[i]);
            joined += (i ? "." : "") + c.labels[i];
        }
        EXPECT_EQ(take(in___DnsIdnaLabelsCompose(labels.get())), joined);
        // Both forms are OK names again and convert back to the same forms.
        Str ascii(inDnsIdnaDomainNameToAscii(name.get()));
        ASSERT_TRUE(inDnsIdnaDomainNameOk(ascii.get()));
        EXPECT_TRUE(inDnsIdnaDomainNameEquals(ascii.get(), name.get()));
    }
}

TEST(InDnsIdna, ManyLabelsHaveNoLimit)
{
    std::string name = repeat("a.", 300) + "b\u00FCcher";
    Str n = u8(name);
    ASSERT_TRUE(inDnsIdnaDomainNameOk(n.get()));
    EXPECT_EQ(take(inDnsIdnaDomainNameToAscii(n.get())), repeat("a.", 300) + "xn--bcher-kva");
}

TEST(InDnsIdna, NameEquality)
{
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"B\u00FCcher.Example", "xn--bcher-kva.example.", true},
        {"EXAMPLE.com", "example.COM.", true},
        {"stra\u00DFe.example", "STRASSE.example", true}, // full case folding
        {"b\u00FCcher\u3002example", "xn--bcher-kva.example", true},
        {"b\u00FCcher.example", "bucher.example", false},
        {"a.b", "a.b.c", false},
        {"xn--a_b.example", "xn--a_c.example", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(static_cast<bool>(inDnsIdnaDomainNameEquals(u8(c.a).get(), u8(c.b).get())), c.equal);
        EXPECT_EQ(static_cast<bool>(inDnsIdnaDomainNameEquals(u8(c.b).get(), u8(c.a).get())), c.equal);
    }
}

TEST(InDnsIdnaDeathTest, ConversionsOfNamesThatAreNotOkAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(pbObjRelease(inDnsIdnaDomainNameToAscii(u8("a..b").get())), "not OK");
    EXPECT_DEATH(pbObjRelease(inDnsIdnaDomainNameToUnicode(u8("xn--b\u00FCcher").get())), "not OK");
    EXPECT_DEATH(pbObjRelease(inDnsIdnaLabelToUnicode(u8("").get())), "not OK");
    EXPECT_DEATH(pbObjRelease(inDnsIdnaLabelToAscii(u8(repeat("a", 64)).get())), "not OK");
}

// ---- differential test against libidn ----

struct Libidn {
    using ToAscii = int (*)(const char *, char **, int);
    using ToUnicode = int (*)(const char *, char **, int);
    ToAscii toAscii = nullptr;
    ToUnicode toUnicode = nullptr;
    static constexpr int kAllowUnassigned = 0x0001;
    Libidn()
    {
        void *h = dlopen("libidn.so.12", RTLD_NOW);
        if (h) {
            toAscii = reinterpret_cast<ToAscii>(dlsym(h, "idna_to_ascii_8z"));
            toUnicode = reinterpret_cast<ToUnicode>(dlsym(h, "idna_to_unicode_8z8z"));
        }
    }
    // The result, or null on failure.
    static constexpr int kUseStd3AsciiRules = 0x0002;
    static bool call(int (*f)(const char *, char **, int), const std::string &in, std::string &out,
                     int flags = kAllowUnassigned)
    {
        char *o = nullptr;
        int rc = f(in.c_str(), &o, flags);
        if (rc == 0 && o)
            out = o;
        std::free(o);
        return rc == 0;
    }
};

std::string utf8(char32_t c)
{
    Str s(pbStringCreateFromChar(c));
    return text(s.get());
}

// Labels that walk through the interesting corners of nameprep and ToASCII.
std::string generateLabel(std::mt19937 &rng, const Libidn &idn)
{
    static const std::vector<std::vector<char32_t>> pools = {
        {U'a', U'b', U'z', U'Q', U'0', U'9', U'-', U'_'},             // ASCII
        {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF, 0xE9, 0xC9, 0x0130}, // Latin with case and sharp s
        {0x0391, 0x03A3, 0x03C3, 0x03C2, 0x0410, 0x044F, 0x0401},       // Greek and Cyrillic
        {0x4E2D, 0x6587, 0x3042, 0x30AB, 0xAC00, 0xD55C},               // CJK, kana, Hangul
        {0x0627, 0x0644, 0x05D0, 0x05EA, 0x0661},                       // right to left
        {0x0301, 0x0308, 0x00AD, 0x200B, 0xFE0F, 0x034F},               // combining and mapped out
        {0xFF21, 0xFF41, 0xFF10, 0x2460, 0x2126, 0x212B, 0xFB01, 0x3392}, // compatibility forms
        {0x3000, 0xFFFD, 0xE000, 0x200E, 0x0340, 0xFFFF},               // prohibited
        {0x0221, 0x0378, 0x1F600, 0x2FFFD},                             // unassigned in Unicode 3.2
    };
    std::uniform_int_distribution<int> length(1, 12), pool(0, static_cast<int>(pools.size()) - 1), shape(0, 19);
    int s = shape(rng);
    if (s == 0) // long labels around the limits
        length = std::uniform_int_distribution<int>(55, 70);
    std::string label;
    int mainPool = pool(rng);
    for (int i = length(rng); i > 0; --i) {
        // Stay mostly with one pool, as real labels do.
        int p = (rng() % 4 == 0) ? pool(rng) : mainPool;
        const auto &chars = pools[static_cast<size_t>(p)];
        label += utf8(chars[rng() % chars.size()]);
    }
    if (s == 1)
        label = "xn--" + label;
    if (s >= 2 && s <= 6) { // an ACE label made by libidn, sometimes damaged
        std::string ace;
        if (Libidn::call(idn.toAscii, label, ace) && ace.rfind("xn--", 0) == 0) {
            label = ace;
            if (s == 3 && label.size() > 5)
                label[label.size() - 1 - rng() % (label.size() - 4)] = "-Az9_"[rng() % 5];
        }
    }
    return label;
}

bool hasSeparator(const std::string &label)
{
    for (const char *sep : {".", "\u3002", "\uFF0E", "\uFF61"})
        if (label.find(sep) != std::string::npos)
            return true;
    return false;
}

TEST(InDnsIdna, AgreesWithLibidnOnGeneratedLabels)
{
    Libidn idn;
    if (!idn.toAscii || !idn.toUnicode)
        GTEST_SKIP() << "libidn.so.12 is not loadable";
    std::mt19937 rng(3490);
    int compared = 0, refused = 0, converted = 0, decoded = 0;
    for (int round = 0; round < 800; ++round) {
        std::string label = generateLabel(rng, idn);
        SCOPED_TRACE(label);
        // libidn splits its input into labels first; a separator would make this a name.
        if (hasSeparator(label))
            continue;
        Str l = u8(label);

        std::string theirs;
        bool theirsOk = Libidn::call(idn.toAscii, label, theirs);
        Str ours(in___DnsIdnaLabelTryToAscii(l.get(), PB_TRUE, PB_FALSE));
        EXPECT_EQ(static_cast<bool>(ours), theirsOk);
        if (ours && theirsOk) {
            EXPECT_EQ(text(ours.get()), theirs);
        }

        // ToUnicode never fails: where libidn reports a failure the label itself is the result.
        std::string theirsU;
        bool theirsUOk = Libidn::call(idn.toUnicode, label, theirsU);
        std::string oursU = take(in___DnsIdnaLabelToUnicode(l.get(), PB_TRUE, PB_FALSE));
        EXPECT_EQ(oursU, theirsUOk ? theirsU : label);

        // The other flag settings of the internal forms.
        for (int flags : {0, Libidn::kAllowUnassigned | Libidn::kUseStd3AsciiRules, Libidn::kUseStd3AsciiRules}) {
            SCOPED_TRACE(flags);
            bool allowUnassigned = flags & Libidn::kAllowUnassigned, std3 = flags & Libidn::kUseStd3AsciiRules;
            std::string theirsF;
            bool theirsFOk = Libidn::call(idn.toAscii, label, theirsF, flags);
            Str oursF(in___DnsIdnaLabelTryToAscii(l.get(), allowUnassigned, std3));
            EXPECT_EQ(static_cast<bool>(oursF), theirsFOk);
            if (oursF && theirsFOk) {
                EXPECT_EQ(text(oursF.get()), theirsF);
            }
            std::string theirsFU;
            theirsFOk = Libidn::call(idn.toUnicode, label, theirsFU, flags);
            EXPECT_EQ(take(in___DnsIdnaLabelToUnicode(l.get(), allowUnassigned, std3)), theirsFOk ? theirsFU : label);
        }
        ++compared;
        refused += !theirsOk;
        converted += theirsOk && theirs != label;
        decoded += oursU != label;
    }
    // The generator must reach every outcome, or the agreement says little.
    EXPECT_GT(compared, 700);
    EXPECT_GT(refused, 50);
    EXPECT_GT(converted, 50);
    EXPECT_GT(decoded, 30);
    std::printf("compared %d labels: %d refused, %d converted, %d decoded\n", compared, refused, converted, decoded);
}

TEST(InDnsIdna, AgreesWithLibidnOnGeneratedNames)
{
    Libidn idn;
    if (!idn.toAscii || !idn.toUnicode)
        GTEST_SKIP() << "libidn.so.12 is not loadable";
    static const char *const separators[] = {".", "\u3002", "\uFF0E", "\uFF61"};
    std::mt19937 rng(3491);
    int compared = 0, ok = 0;
    for (int round = 0; round < 300; ++round) {
        std::string name;
        int labels = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < labels; ++i) {
            std::string label = generateLabel(rng, idn);
            if (hasSeparator(label))
                label = "x";
            name += (i ? separators[rng() % 4] : "") + label;
        }
        bool trailing = rng() % 5 == 0;
        if (trailing)
            name += separators[rng() % 4];
        SCOPED_TRACE(name);
        Str n = u8(name);
        bool oursOk = in___DnsIdnaDomainNameOk(n.get(), PB_TRUE, PB_FALSE);
        std::string theirs;
        bool theirsOk = Libidn::call(idn.toAscii, name, theirs);
        EXPECT_EQ(oursOk, theirsOk);
        // libidn keeps a trailing separator as a full stop; the names of this system drop it.
        if (trailing && theirsOk && !theirs.empty() && theirs.back() == '.')
            theirs.pop_back();
        if (oursOk && theirsOk) {
            EXPECT_EQ(take(in___DnsIdnaDomainNameToAscii(n.get(), PB_TRUE, PB_FALSE)), theirs);
            std::string theirsU;
            if (Libidn::call(idn.toUnicode, name, theirsU)) {
                if (trailing && !theirsU.empty() && theirsU.back() == '.')
                    theirsU.pop_back();
                EXPECT_EQ(take(in___DnsIdnaDomainNameToUnicode(n.get(), PB_TRUE, PB_FALSE)), theirsU);
            }
            ++ok;
        }
        ++compared;
    }
    EXPECT_GT(ok, 30);
    std::printf("compared %d names: %d OK\n", compared, ok);
}

} // namespace

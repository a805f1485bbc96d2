#include <gtest/gtest.h>

#include <string>

#include "pb/pb_buffer.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

using Store = pb::Ref<PB_STORE>;
using Str = pb::Ref<PB_STRING>;

std::string T(PB_STRING *s)
{
    if (!s)
        return "(null)";
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, (size_t)n);
    pbMemFree(c);
    return r;
}

Str U(const std::u32string &chars)
{
    return Str(pbStringCreateFromChars(reinterpret_cast<const PB_CHAR *>(chars.data()), (PB_INT)chars.size()));
}

// A store exercising what the text form must carry: order, nesting, empty parts, every escape.
Store sample()
{
    Store s(pbStoreCreate());
    pbStoreSetValueCstrCstr(&s, "zeta", -1, "last key first", -1);
    pbStoreSetValue(&s, U(U"").get(), U(U"empty key").get());
    pbStoreSetValue(&s, U(U"escapes").get(),
                    U(U"quote\" backslash\\ slash/ \b\f\n\r\t \x01\x1f\x7f \u2028\u2029 end").get());
    pbStoreSetValue(&s, U(U"unicode \u00e9").get(), U(U"\u00e9\u4e2d\U0001F600\uFFFF").get());
    pbStoreSetValueCstrCstr(&s, "empty", -1, "", -1);
    Store inner(pbStoreCreate());
    pbStoreSetValueCstrCstr(&inner, "a", -1, "1", -1);
    pbStoreSetStoreCstr(&inner, "nothing", -1, Store(pbStoreCreate()).get());
    Store list(pbStoreCreate());
    pbStoreAppendValue(&list, U(U"x").get());
    pbStoreAppendStore(&list, inner.get());
    pbStoreSetStoreCstr(&inner, "list", -1, list.get());
    pbStoreSetStoreCstr(&s, "inner", -1, inner.get());
    return s;
}

TEST(PbStoreJson, EncodeThenDecodeGivesAnEqualStore)
{
    Store s = sample();
    for (PB_BOOL pretty : {PB_FALSE, PB_TRUE}) {
        Str text(pbStoreEncodeJson(s.get(), pretty));
        Str error;
        Store back(pbStoreTryDecodeJson(text.get(), &error));
        ASSERT_TRUE(back) << T(error.get()) << "\n" << T(text.get());
        EXPECT_TRUE(pbStoreEquals(s.get(), back.get())) << T(text.get());

        pb::Ref<PB_BUFFER> bytes(pbStoreEncodeJsonBuffer(s.get(), pretty));
        Store fromBytes(pbStoreTryDecodeJsonBuffer(bytes.get(), nullptr));
        ASSERT_TRUE(fromBytes);
        EXPECT_TRUE(pbStoreEquals(s.get(), fromBytes.get()));
    }
}

TEST(PbStoreJson, EncodedForms)
{
    Store s(pbStoreCreate());
    pbStoreSetValueCstrCstr(&s, "b", -1, "x\"\n\x01", -1);
    Store inner(pbStoreCreate());
    pbStoreSetValueCstrCstr(&inner, "c", -1, "\xe2\x80\xa8", -1);   // U+2028
    pbStoreSetStoreCstr(&s, "a", -1, inner.get());
    pbStoreSetStoreCstr(&s, "e", -1, Store(pbStoreCreate()).get());
    EXPECT_EQ(T(Str(pbStoreEncodeJson(s.get(), PB_FALSE)).get()),
              R"({"b":"x\"\n\u0001","a":{"c":"\u2028"},"e":{}})");
    EXPECT_EQ(T(Str(pbStoreEncodeJson(s.get(), PB_TRUE)).get()),
              "{\n  \"b\": \"x\\\"\\n\\u0001\",\n  \"a\": {\n    \"c\": \"\\u2028\"\n  },\n  \"e\": {}\n}");
    EXPECT_EQ(T(Str(pbStoreToString(s.get())).get()), T(Str(pbStoreEncodeJson(s.get(), PB_FALSE)).get()));

    // Code points without a JSON form are written as U+FFFD rather than as text that cannot decode.
    Store odd(pbStoreCreate());
    pbStoreSetValue(&odd, U(U"k").get(), U(std::u32string{U'a', (char32_t)0xD800, (char32_t)0x110000}).get());
    EXPECT_EQ(T(Str(pbStoreEncodeJson(odd.get(), PB_FALSE)).get()), "{\"k\":\"a\xef\xbf\xbd\xef\xbf\xbd\"}");
}

TEST(PbStoreJson, DecodesEscapesArraysAndWhiteSpace)
{
    Str error;
    Store s(pbStoreTryDecodeJsonCstr(" \r\n\t{ \"a\" : \"\\u00e9\\ud83d\\ude00\\/\\\\\" ,\n"
                                     "\"list\": [ \"x\", {\"k\": \"v\"}, [] ], \"o\": {} }\n ",
                                     -1, &error));
    ASSERT_TRUE(s) << T(error.get());
    EXPECT_EQ(T(Str(pbStoreValueCstr(s.get(), "a", -1)).get()), "\xc3\xa9\xf0\x9f\x98\x80/\\");
    Store list(pbStoreStoreCstr(s.get(), "list", -1));
    ASSERT_TRUE(list);
    ASSERT_EQ(pbStoreLength(list.get()), 3);
    EXPECT_EQ(T(Str(pbStoreKeyAt(list.get(), 2)).get()), "2");
    EXPECT_EQ(T(Str(pbStoreValueCstr(list.get(), "0", -1)).get()), "x");
    EXPECT_FALSE(Store(pbStoreStoreAt(list.get(), 0)));
    EXPECT_EQ(pbStoreLength(Store(pbStoreStoreAt(list.get(), 2)).get()), 0);
    EXPECT_EQ(pbStoreLength(Store(pbStoreStoreCstr(s.get(), "o", -1)).get()), 0);

    // A byte order mark before the text is skipped.
    EXPECT_TRUE(Store(pbStoreTryDecodeJsonCstr("\xef\xbb\xbf{}", -1, nullptr)));
}

TEST(PbStoreJson, MalformedTextIsRejectedWithItsPosition)
{
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "line 1, column 1: expected '{'"},
        {"  \n", "line 2, column 1: expected '{'"},
        {"[\"a\"]", "line 1, column 1: expected '{'"},
        {"\"a\"", "line 1, column 1: expected '{'"},
        {"{", "line 1, column 2: expected '\"' to begin a key"},
        {"{\"a\" \"b\"}", "line 1, column 6: expected ':'"},
        {"{\n  \"a\": 12}", "line 2, column 8: numbers are not allowed, expected a string, object or array"},
        {"{\"a\":-1}", "line 1, column 6: numbers are not allowed, expected a string, object or array"},
        {"{\"a\":true}", "line 1, column 6: true, false and null are not allowed, expected a string, object or array"},
        {"{\"a\":null}", "line 1, column 6: true, false and null are not allowed, expected a string, object or array"},
        {"{\"a\":'x'}", "line 1, column 6: expected a string, object or array"},
        {"{\"a\":}", "line 1, column 6: expected a string, object or array"},
        {"{\"a\":\"x\",\"a\":\"y\"}", "line 1, column 10: duplicate key \"a\""},
        {"{\"a\":{\"b\":\"1\",\n\"b\":{}}}", "line 2, column 1: duplicate key \"b\""},
        {"{\"a\":\"x\"} x", "line 1, column 11: unexpected text after the object"},
        {"{}{}", "line 1, column 3: unexpected text after the object"},
        {"{\"a\":\"x\",}", "line 1, column 10: expected '\"' to begin a key"},
        {"{a:\"x\"}", "line 1, column 2: expected '\"' to begin a key"},
        {"{\"a\":\"x\"", "line 1, column 9: expected ',' or '}'"},
        {"{\"a\":\"x\";}", "line 1, column 9: expected ',' or '}'"},
        {"{\"a\":[\"x\" \"y\"]}", "line 1, column 11: expected ',' or ']'"},
        {"{\"a\":[\"x\",]}", "line 1, column 11: expected a string, object or array"},
        {"{\"a\":\"x", "line 1, column 6: unterminated string"},
        {"{\"a\":\"x\\", "line 1, column 6: unterminated string"},
        {"{\"a\":\"\\q\"}", "line 1, column 7: invalid escape"},
        {"{\"a\":\"\\x41\"}", "line 1, column 7: invalid escape"},
        {"{\"a\":\"ok\\u12G4\"}", "line 1, column 9: invalid \\u escape"},
        {"{\"a\":\"\\u12\"}", "line 1, column 7: invalid \\u escape"},
        {"{\"a\":\"\\ud800\"}", "line 1, column 7: high surrogate in \\u escape without a low surrogate"},
        {"{\"a\":\"\\ud800\\u0041\"}", "line 1, column 7: high surrogate in \\u escape without a low surrogate"},
        {"{\"a\":\"\\udc00\"}", "line 1, column 7: lone low surrogate in \\u escape"},
        {"{\"a\":\"\tb\"}", "line 1, column 7: control character in string"},
        {"{\"a\":\"line\nbreak\"}", "line 1, column 11: control character in string"},
        {"{\"\xc3\xa9\xc3\xa9\":\"\xff\"}", "line 1, column 8: invalid UTF-8"},
        {"{\"a\":\"\xc0\xaf\"}", "line 1, column 7: invalid UTF-8"},           // overlong "/"
        {"{\"a\":\"\xed\xa0\x80\"}", "line 1, column 7: invalid UTF-8"},       // encoded surrogate
        {"{\"a\":\"\xf4\x90\x80\x80\"}", "line 1, column 7: invalid UTF-8"},   // above U+10FFFF
        {"{\n\"a\":\"\xe2\x82", "line 2, column 6: invalid UTF-8"},            // cut short
        {"{\"a\":\"\x80\"}", "line 1, column 7: invalid UTF-8"},
    };
    for (const Case &c : cases) {
        Str error;
        Store s(pbStoreTryDecodeJsonCstr(c.text, -1, &error));
        EXPECT_FALSE(s) << c.text;
        EXPECT_EQ(T(error.get()), c.error) << c.text;
    }
}

TEST(PbStoreJson, TextGivenAsCodePointsIsCheckedToo)
{
    // Surrogate code points cannot come from UTF-8 but can sit in a string.
    Str text = U(std::u32string{U'{', U'"', U'a', U'"', U':', U'"', (char32_t)0xDFFF, U'"', U'}'});
    Str error;
    EXPECT_FALSE(Store(pbStoreTryDecodeJson(text.get(), &error)));
    EXPECT_EQ(T(error.get()), "line 1, column 7: invalid character");
    // Without an error slot the failure is still a plain null.
    EXPECT_FALSE(Store(pbStoreTryDecodeJson(text.get(), nullptr)));
}

TEST(PbStoreJson, NestingIsBounded)
{
    auto nested = [](int depth, const char *open, const char *close) {
        std::string t;
        for (int i = 0; i < depth; ++i)
            t += i ? open : "{";
        for (int i = 0; i < depth; ++i)
            t += i + 1 < depth ? close : "}";
        return t;
    };
    std::string ok = nested(PB_STORE_JSON_MAX_DEPTH, "\"a\":{", "}");
    EXPECT_TRUE(Store(pbStoreTryDecodeJsonCstr(ok.c_str(), -1, nullptr)));
    std::string deep = nested(PB_STORE_JSON_MAX_DEPTH + 1, "\"a\":{", "}");
    Str error;
    EXPECT_FALSE(Store(pbStoreTryDecodeJsonCstr(deep.c_str(), -1, &error)));
    std::string expected = "line 1, column " + std::to_string(1 + 5 * PB_STORE_JSON_MAX_DEPTH) +
                           ": nesting deeper than " + std::to_string(PB_STORE_JSON_MAX_DEPTH) + " levels";
    EXPECT_EQ(T(error.get()), expected);
    // Arrays count as levels as well; a huge depth fails cleanly instead of exhausting the stack.
    std::string arrays = "{\"a\":" + std::string(100000, '[');
    EXPECT_FALSE(Store(pbStoreTryDecodeJsonCstr(arrays.c_str(), -1, nullptr)));
}

TEST(PbStoreJson, LargeObjectsDecodeWithDuplicateCheck)
{
    std::string text = "{";
    for (int i = 0; i < 20000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    std::string dup = text + ",\"k19999\":\"again\"}";
    text += "}";
    Store s(pbStoreTryDecodeJsonCstr(text.c_str(), -1, nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(pbStoreLength(s.get()), 20000);
    Str error;
    EXPECT_FALSE(Store(pbStoreTryDecodeJsonCstr(dup.c_str(), -1, &error)));
    EXPECT_NE(T(error.get()).find("duplicate key \"k19999\""), std::string::npos);
}

} // namespace

namespace {

// Hand-written files: scalars stand for their text, null for an absent value; malformed ones still fail.
TEST(PbStoreJson, ScalarsFlagTakesNumbersBooleansAndNull)
{
    const struct {
        const char *json;
        const char *store; // null: refused
    } cases[] = {
        {R"({"a":12,"b":-1.5e3,"c":true,"d":false,"e":null,"f":"x"})", R"({"a":"12","b":"-1.5e3","c":"true","d":"false","f":"x"})"},
        {R"({"l":[1,null,"two",false]})", R"({"l":{"0":"1","2":"two","3":"false"}})"},
        {R"({"n":0})", R"({"n":"0"})"},
        {R"({"a":01})", nullptr},
        {R"({"a":1.})", nullptr},
        {R"({"a":-})", nullptr},
        {R"({"a":1e})", nullptr},
        {R"({"a":truex})", nullptr},
        {R"({"a":nul})", nullptr},
        {R"({"a":True})", nullptr},
    };
    for (const auto &c : cases) {
        pb::Ref<PB_STRING> text(pbStringCreateFromCstr(c.json, -1));
        pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonWithFlags(text.get(), PB_STORE_JSON_FLAG_SCALARS, nullptr));
        if (!c.store) {
            EXPECT_FALSE(s) << c.json;
            continue;
        }
        ASSERT_TRUE(s) << c.json;
        pb::Ref<PB_STRING> out(pbStoreEncodeJson(s.get(), PB_FALSE));
        PB_INT n = 0;
        char *t = pbStringConvertToCstr(out.get(), &n);
        EXPECT_EQ(std::string(t, static_cast<size_t>(n)), c.store) << c.json;
        pbMemFree(t);
        // Without the flag the same text is refused.
        EXPECT_FALSE(pb::Ref<PB_STORE>(pbStoreTryDecodeJson(text.get(), nullptr)));
    }
}

} // namespace

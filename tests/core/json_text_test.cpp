/*
 * Pins the exact text the JSON helpers write and which texts they accept. Values go through the
 * compact, ordinary and indented writers and are compared byte for byte, so member order, spacing,
 * escaping and number form all count. Input goes through json_parse, which returns no value on a
 * bad text and refuses deep nesting. The last test covers counting and cutting text by code point.
 */
#include "core/json_text.h"
#include "core/text_limits.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// The text is the shortest that reads back as the same double, and a whole number keeps ".0" so it
// stays a real. Exponents start at 1e16 and below 0.0001: 1e15 is written out in full, 1e-05 is
// not. -0.0 equals 0.0 as a number, so only the text can show its sign.
TEST(FormatReal, ShortestRoundTripText) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {10.0, "10.0"},       {0.5, "0.5"},       {1e-05, "1e-05"},     {0.0001, "0.0001"},
      {0.00012, "0.00012"}, {1e16, "1e+16"},    {1e15, "1000000000000000.0"},
      {1.5e16, "1.5e+16"},  {-2.25, "-2.25"},   {0.0, "0.0"},         {-0.0, "-0.0"},
      {0.1, "0.1"},         {1.1, "1.1"},       {2345.678, "2345.678"}, {1.23e-7, "1.23e-07"},
      {123456789012.5, "123456789012.5"},       {1e100, "1e+100"},    {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_real(c.value), c.text);
  }
}

TEST(JsonText, ThreeFormsKeepOrderAndTypes) {
  // The keys are added out of alphabetical order, so a writer that sorted them would fail each
  // comparison.
  Json j = Json::object();
  j["z"] = 1;
  j["a"] = 2.0;
  j["s"] = "Grüße \"q\"\n";
  j["l"] = Json::array({1, 0.5, nullptr, true});
  j["e"] = Json::object();

  EXPECT_EQ(json_compact(j),
            "{\"z\":1,\"a\":2.0,\"s\":\"Grüße \\\"q\\\"\\n\",\"l\":[1,0.5,null,true],\"e\":{}}");
  EXPECT_EQ(json_ordinary(j),
            "{\"z\": 1, \"a\": 2.0, \"s\": \"Grüße \\\"q\\\"\\n\", \"l\": [1, 0.5, null, true], \"e\": {}}");
  // The second argument turns non-ASCII characters into escapes; without it they stay as UTF-8.
  EXPECT_EQ(json_ordinary(j, true),
            "{\"z\": 1, \"a\": 2.0, \"s\": \"Gr\\u00fc\\u00dfe \\\"q\\\"\\n\", \"l\": [1, 0.5, null, true], \"e\": {}}");
  EXPECT_EQ(json_indented(Json{{"a", Json::array({1, 2})}, {"b", Json::array()}}),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": []\n}");
}

TEST(JsonText, AsciiEscapingOfAstralAndControlCharacters) {
  Json s = "\xF0\x9F\x98\x80\x01\x7F";  // U+1F600, U+0001, DEL
  // U+1F600 lies above U+FFFF and needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose top
  // ten bits give d83d and low ten bits de00. DEL is escaped in this mode only, while U+0001 is
  // escaped in both.
  EXPECT_EQ(json_ordinary(s, true), "\"\\ud83d\\ude00\\u0001\\u007f\"");
  EXPECT_EQ(json_compact(s), "\"\xF0\x9F\x98\x80\\u0001\x7F\"");
}

TEST(JsonText, ParseRejectsBadTextWithoutThrowing) {
  EXPECT_FALSE(json_parse(std::string_view("{\"a\":")).has_value());
  EXPECT_FALSE(json_parse(QString()).has_value());
  auto j = json_parse(std::string_view("{\"b\":1,\"a\":1.0}"));
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->begin().key(), "b");
  // 1 and 1.0 must stay different types after parsing, or writing them again would change the
  // text.
  EXPECT_TRUE((*j)["b"].is_number_integer());
  EXPECT_TRUE((*j)["a"].is_number_float());
}

// Builds depth openers, the inner text and depth closers, so the nesting is exactly depth levels.
std::string nested(int depth, const std::string& open, const std::string& close, const std::string& inner = "0") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonText, NestingDeeperThanTheBoundIsRefusedBeforeParsing) {
  const std::string deep_string = "\"" + std::string(1000, '[') + "\"";
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  // Only brackets outside strings count, and what matters is the deepest point, not the total: the
  // siblings case has 201 openers but is 101 levels deep. In the escaped backslash case the string
  // ends at once, so the outer array plus JSON_MAX_DEPTH inner ones go one past the bound.
  const Case cases[] = {
      {"arrays at the bound", nested(JSON_MAX_DEPTH, "[", "]"), true},
      {"arrays one past the bound", nested(JSON_MAX_DEPTH + 1, "[", "]"), false},
      {"objects at the bound", nested(JSON_MAX_DEPTH, "{\"a\":", "}"), true},
      {"objects one past the bound", nested(JSON_MAX_DEPTH + 1, "{\"a\":", "}"), false},
      {"a 200 KB frame of brackets", nested(100000, "[", "]"), false},
      {"unclosed brackets", std::string(100000, '['), false},
      {"brackets inside a string", deep_string, true},
      {"after an escaped quote the string goes on",
       "[\"\\\"" + std::string(1000, '{') + "\"]", true},
      {"an escaped backslash ends before the quote", "[\"\\\\\"," + nested(JSON_MAX_DEPTH, "[", "]") + "]", false},
      {"closers first do not lower the count", "]]]" + nested(JSON_MAX_DEPTH + 1, "[", "]"), false},
      {"siblings do not add up", "[" + nested(100, "[", "]") + "," + nested(100, "[", "]") + "]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto parsed = json_parse(std::string_view(c.text), &error);
    EXPECT_EQ(parsed.has_value(), c.parses) << error;
    EXPECT_EQ(json_parse(QString::fromStdString(c.text)).has_value(), c.parses);
    // The fixed message is required only where the depth check itself flags the text.
    if (!c.parses && json_too_deep(c.text)) {
      EXPECT_EQ(error, "nested deeper than 128 levels");
    }
  }
  EXPECT_TRUE(json_too_deep(nested(JSON_MAX_DEPTH + 1, "[", "]")));
  EXPECT_FALSE(json_too_deep(deep_string));
}

TEST(JsonText, ParseErrorsNameTheFaultNotTheText) {
  // An error must not repeat any of the input or the parser library's own prefix, so a caller can
  // show or log it without giving away the content.
  for (const char* text : {"{\"secret-value\": tru", "[1, 2", "secret-value", ""}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(json_parse(std::string_view(text), &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

TEST(TextLimits, CountAndCutCodePoints) {
  // The literal is split before the b because a hex escape takes every hex digit that follows, and
  // b is one.
  const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
  EXPECT_EQ(text.size(), 4);
  EXPECT_EQ(code_point_count(text), 3);
  // QString counts UTF-16 units, and the middle character takes two of them. A cut after two units
  // would split that pair; a cut after two code points keeps three units.
  EXPECT_EQ(truncate_code_points(text, 2), QString::fromUtf8("a\xF0\x9F\x98\x80"));
  EXPECT_EQ(truncate_code_points(text, 1), QStringLiteral("a"));
  EXPECT_EQ(truncate_code_points(text, 10), text);
  EXPECT_EQ(truncate_code_points(text, 0), QString());
}

}  // namespace
}  // namespace orvanta

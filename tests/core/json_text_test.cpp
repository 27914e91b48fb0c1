#include "core/json_text.h"
#include "core/text_limits.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orvanta {
namespace {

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
  EXPECT_EQ(json_ordinary(j, true),
            "{\"z\": 1, \"a\": 2.0, \"s\": \"Gr\\u00fc\\u00dfe \\\"q\\\"\\n\", \"l\": [1, 0.5, null, true], \"e\": {}}");
  EXPECT_EQ(json_indented(Json{{"a", Json::array({1, 2})}, {"b", Json::array()}}),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": []\n}");
}

TEST(JsonText, AsciiEscapingOfAstralAndControlCharacters) {
  Json s = "\xF0\x9F\x98\x80\x01\x7F";  // U+1F600, U+0001, DEL
  EXPECT_EQ(json_ordinary(s, true), "\"\\ud83d\\ude00\\u0001\\u007f\"");
  EXPECT_EQ(json_compact(s), "\"\xF0\x9F\x98\x80\\u0001\x7F\"");
}

TEST(JsonText, ParseRejectsBadTextWithoutThrowing) {
  EXPECT_FALSE(json_parse(std::string_view("{\"a\":")).has_value());
  EXPECT_FALSE(json_parse(QString()).has_value());
  auto j = json_parse(std::string_view("{\"b\":1,\"a\":1.0}"));
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->begin().key(), "b");
  EXPECT_TRUE((*j)["b"].is_number_integer());
  EXPECT_TRUE((*j)["a"].is_number_float());
}

TEST(TextLimits, CountAndCutCodePoints) {
  const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
  EXPECT_EQ(text.size(), 4);
  EXPECT_EQ(code_point_count(text), 3);
  EXPECT_EQ(truncate_code_points(text, 2), QString::fromUtf8("a\xF0\x9F\x98\x80"));
  EXPECT_EQ(truncate_code_points(text, 1), QStringLiteral("a"));
  EXPECT_EQ(truncate_code_points(text, 10), text);
  EXPECT_EQ(truncate_code_points(text, 0), QString());
}

}  // namespace
}  // namespace orvanta

/*
 * Holds the feed's quick JSON reader to the general parser's answers. dp_json_parse must agree
 * with json_parse on every text tried, both in the value read and in refusing, while
 * dp_read_plain_json is called directly where the quick reader has to do the work itself. The
 * texts come from a table of edge cases, from random values whose written forms are then damaged,
 * and from whole messages passed as QString. Agreement is judged by same_answer and same_value,
 * which are stricter than the library's own comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "feeds/dp_json_reader.h"
#include "feeds/dp_stream_protocol.h"

namespace orvanta {
namespace {

// Equal as values and as kinds: 1, 1u and 1.0 are three different values here.
::testing::AssertionResult same_value(const Json& a, const Json& b) {
  // The library's == holds 1, 1u and 1.0 equal, so the kinds are compared before anything else.
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << a.dump() << " is of kind " << static_cast<int>(a.type()) << ", "
                                         << b.dump() << " of kind " << static_cast<int>(b.type());
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    // Both objects are walked in step, so the same keys in another iteration order count as a
    // difference. The equal sizes checked above keep ib from running past its end.
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key()) return ::testing::AssertionFailure() << "key " << ia.key() << " vs " << ib.key();
      if (auto r = same_value(ia.value(), ib.value()); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto r = same_value(a[i], b[i]); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    // Comparing the bytes tells -0.0 from 0.0, which == does not, and shows a difference in the
    // last bit.
    if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
  }
  if (a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_answer(const std::optional<Json>& quick, const std::optional<Json>& general) {
  // Two refusals count as agreement; the reasons for them are not compared.
  if (quick.has_value() != general.has_value())
    return ::testing::AssertionFailure() << "quick " << (quick ? "read it" : "refused") << ", general "
                                         << (general ? "read it" : "refused");
  if (!quick) return ::testing::AssertionSuccess();
  return same_value(*quick, *general);
}

// For example, nested(2) gives "[[]]". Wrapped in an object, JSON_MAX_DEPTH - 1 levels make a text
// exactly at the bound, and one more goes past it.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// What the simulator sends on every tick, as it writes it.
const char* const LIVE_TICK =
    R"({"type":"live_tick","payload":{"current_pack":true,"symbol":":XAUUSD","timeframe":"M1","bars":[)"
    R"({"time":1767000000,"open_time_utc":"2025-12-29T09:20:00Z","broker_open_ts":1767007200,"open":2634.12,)"
    R"("high":2635.5,"low":2633.01,"close":2634.9,"volume":117,"status":"closed","symbol":":XAUUSD",)"
    R"("timeframe":"M1","tick_time_msc":1767000061250,"tick_seq":42},{"time":1767000060,"open":2634.9,)"
    R"("high":2635.0,"low":2634.4,"close":2634.61,"volume":3,"status":"forming","tick_seq":42}],)"
    R"("tick":{"utc_time":"2025-12-29T09:21:01.250Z","utc_time_msc":1767000061250,)"
    R"("broker_time_msc":1767007261250,"broker_offset_minutes":120}}})";

TEST(DpJsonReader, EveryTextGivesTheGeneralParsersAnswer) {
  struct Case {
    std::string name;
    std::string text;
    bool quick;  // the quick reader must read it itself
  };
  const std::vector<Case> cases = {
      {"a live tick", LIVE_TICK, true},
      {"blanks everywhere", " \t\r\n{ \"a\" :\n[ 1 ,\t2 ] , \"b\" : { } , \"c\":[ ] }\r\n ", true},
      {"every one-letter escape", R"({"s":"q\" b\\ s\/ \b\f\n\r\t end"})", true},
      {"literals", R"({"t":true,"f":false,"n":null,"a":[true,false,null]})", true},
      {"empty texts and containers", R"({"":"","o":{},"a":[[]]})", true},
      {"integers of each kind", R"({"z":0,"nz":-0,"u":18446744073709551615,"i":-9223372036854775808,"s":-1})", true},
      {"reals", R"({"a":1.5,"b":-0.0,"c":1e5,"d":1E+05,"e":-2.5e-3,"f":0.1,"g":1.7976931348623157e308})", true},
      {"an unsigned past its type", R"({"u":18446744073709551616})", false},
      {"a negative past its type", R"({"i":-9223372036854775809})", false},
      {"a real past its type", R"({"r":1e400})", false},
      {"a real below its type", R"({"r":1e-400})", false},
      {"a subnormal real", R"({"r":4.9e-324})", false},
      {"\\u escapes and a surrogate pair", R"({"s":"\u00e9\ud83d\ude00\u0041"})", false},
      {"a lone surrogate escape", R"({"s":"\ud800"})", false},
      {"UTF-8 text", "{\"s\":\"caf\xc3\xa9 \xe2\x82\xac\"}", false},
      {"a broken UTF-8 byte", "{\"s\":\"caf\xc3\"}", false},
      {"an overlong UTF-8 form", "{\"s\":\"\xc0\xaf\"}", false},
      {"a repeated key", R"({"a":1,"b":2,"a":3})", false},
      {"a repeated key inside", R"({"o":{"k":[1],"k":{"x":true}}})", false},
      {"a byte order mark", "\xef\xbb\xbf{\"a\":1}", false},
      {"depth at the bound", "{\"d\":" + nested(JSON_MAX_DEPTH - 1) + "}", true},
      {"depth past the bound", "{\"d\":" + nested(JSON_MAX_DEPTH) + "}", false},
      {"leading zero", R"({"a":01})", false},
      {"point without digits", R"({"a":1.})", false},
      {"point first", R"({"a":.5})", false},
      {"sign alone", R"({"a":-})", false},
      {"plus sign", R"({"a":+1})", false},
      {"exponent without digits", R"({"a":1e})", false},
      {"a word cut short", R"({"a":tru})", false},
      {"a word run on", R"({"a":truex})", false},
      {"a control byte in a text", "{\"a\":\"x\ty\"}", false},
      {"an unknown escape", R"({"a":"\x"})", false},
      {"an unterminated text", R"({"a":"abc)", false},
      {"a trailing comma in an object", R"({"a":1,})", false},
      {"a trailing comma in an array", R"({"a":[1,]})", false},
      {"a missing colon", R"({"a" 1})", false},
      {"a key that is no text", R"({1:2})", false},
      {"an unclosed object", R"({"a":1)", false},
      {"a closer too many", R"({"a":1}})", false},
      {"text after the value", R"({"a":1} x)", false},
      {"two values", R"({"a":1}{"b":2})", false},
      {"a comment", R"({"a":1 /* c */})", false},
      {"nothing", "", false},
      {"blanks only", "  \n", false},
      {"an array at the top", R"([1,2])", true},
      {"a number at the top", "42", true},
      {"a NUL inside", std::string("{\"a\":1}\0", 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_answer(dp_json_parse(c.text), json_parse(std::string_view(c.text))));
    if (c.quick) {
      // A right answer from dp_json_parse does not show which reader gave it, so the quick one is
      // asked directly.
      const auto quick = dp_read_plain_json(c.text);
      ASSERT_TRUE(quick.has_value());
      EXPECT_TRUE(same_answer(quick, json_parse(std::string_view(c.text))));
    }
  }
}

// Random values written in the program's text forms, then those texts with a
// byte dropped, added or changed: the reader must give what the general
// parser gives for every one.
class ValueMaker {
 public:
  // The seed fixes the generator's sequence, so a failing round comes back when the same build
  // runs again.
  explicit ValueMaker(unsigned seed) : _rng(seed) {}

  Json make(int depth) {
    // From depth 4 on only cases 0 to 5 can come up, which are all scalars. Containers therefore
    // sit at depths 0 to 3 and the recursion ends.
    switch (pick(depth > 3 ? 6 : 8)) {
      case 0: return nullptr;
      case 1: return pick(2) == 1;
      // A 32-bit draw shifted by 0 to 39 places gives both small and very large numbers; bits
      // pushed past the 64th drop off, which is well defined for an unsigned type.
      case 2: return static_cast<std::uint64_t>(_rng()) << pick(40);
      // Runs from -1 down to -4294967296. It must stay negative: a signed value of zero or more
      // would be read back as unsigned, and same_value would call that a different kind.
      case 3: return -1 - static_cast<std::int64_t>(_rng() >> pick(32));
      case 4: return real();
      case 5: return text();
      case 6: {
        Json a = Json::array();
        for (int n = pick(5); n > 0; --n) a.push_back(make(depth + 1));
        return a;
      }
      default: {
        Json o = Json::object();
        // A key drawn twice overwrites its earlier value, so the object may end up with fewer than
        // n members. The key may also be empty.
        for (int n = pick(6); n > 0; --n) o[text()] = make(depth + 1);
        return o;
      }
    }
  }

  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int pick(int n) { return static_cast<int>(_rng() % static_cast<unsigned>(n)); }

 private:
  double real() {
    static const double specials[] = {0.0, -0.0, 0.1, 1e-5, 2634.12, 1e16, 1.7976931348623157e308, 5e-324};
    // The 8 is the length of specials, and both have to change together.
    if (pick(4) == 0) return specials[pick(8)];
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    // The factor runs from 1e-20 to 1e19, so the texts come out with and without exponents.
    return d(_rng) * std::pow(10.0, pick(40) - 20);
  }

  std::string text() {
    // Multi-byte characters go in whole, which keeps every made text valid UTF-8; broken bytes
    // come only from the damage done later. The list has 16 entries, to match pick(16) below.
    static const char* const pieces[] = {"a", "time", "close", " ", "\"", "\\", "/", "\n", "\t", "\x01",
                                         "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "Z", "0", ":"};
    std::string s;
    for (int n = pick(6); n > 0; --n) s += pieces[pick(16)];
    return s;
  }

  std::mt19937 _rng;
};

TEST(DpJsonReader, RandomValuesAndTheirDamagedTextsGiveTheGeneralParsersAnswer) {
  ValueMaker maker(20261229);
  static const char extra[] = "{}[]\",:-+.0123456789eEtrufalsn \\/\x80";
  for (int round = 0; round < 1000; ++round) {
    const Json value = maker.make(0);
    // The order matters: texts[1] is the ASCII-escaped form that the last check of the round
    // relies on.
    std::vector<std::string> texts = {json_compact(value), json_ordinary(value, true), json_ordinary(value),
                                      json_indented(value)};
    // n is taken before the loop because the loop appends to texts, and damaged texts are not
    // damaged again. Four forms with three damaged copies each make 16 texts.
    for (std::size_t i = 0, n = texts.size(); i < n; ++i) {
      // A copy, since push_back may move the strings while this one is still in use.
      const std::string text = texts[i];
      if (text.empty()) continue;
      const std::size_t at = static_cast<std::size_t>(maker.pick(static_cast<int>(text.size())));
      // With "[1]" and at = 1, the three copies are "[]", "[x1]" and "[x]", where x is the byte
      // drawn from extra.
      texts.push_back(text.substr(0, at) + text.substr(at + 1));
      // The - 1 leaves out the literal's closing NUL.
      texts.push_back(text.substr(0, at) + extra[maker.pick(sizeof extra - 1)] + text.substr(at));
      std::string changed = text;
      changed[at] = extra[maker.pick(sizeof extra - 1)];
      texts.push_back(changed);
    }
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(same_answer(dp_json_parse(text), json_parse(std::string_view(text))));
    }
    // An ASCII-escaped text without \u escapes is the quick reader's own.
    const std::string& ascii = texts[1];
    if (ascii.find("\\u") == std::string::npos && !json_too_deep(ascii)) {
      SCOPED_TRACE(ascii);
      const auto quick = dp_read_plain_json(ascii);
      ASSERT_TRUE(quick.has_value());
      // Compared with the value the text was written from, so this also checks that writing and
      // reading back lose nothing.
      ASSERT_TRUE(same_value(*quick, value));
    }
  }
}

TEST(DpJsonReader, MessagesReadAsTheGeneralParserReadsThem) {
  const QString texts[] = {
      QString::fromUtf8(LIVE_TICK),
      QStringLiteral("{\"type\":\"error\",\"message\":\"caf\u00e9 \u20ac \\u00e9\"}"),
      QStringLiteral("[1]"),
      QStringLiteral("{\"type\":\"subscribed\"} trailing"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    std::optional<Json> general = json_parse(text);
    // dp_parse_message accepts only objects, so "[1]", valid as it is to the general parser, has
    // to count as refused.
    if (general && !general->is_object()) general.reset();
    EXPECT_TRUE(same_answer(dp_parse_message(text), general));
  }
}

}  // namespace
}  // namespace orvanta

/*
 * Parses JSON in one forward pass that gives up at the first thing outside a narrow plain subset.
 * dp_json_parse tries this pass first and gives the whole text to json_parse when it yields
 * nothing, so a refusal costs time, not an answer. The read functions share one cursor, and each
 * leaves it just past what it consumed. After a false return neither the cursor nor the half-built
 * value may be used.
 */
#include "feeds/dp_json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace orvanta {

namespace {

// Builds the value in place, without the general parser's token buffer and
// key look-ups. Anything it is not sure of makes it give up, so a value it
// returns is always the general parser's value.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  // The value must fill the text apart from blanks around it: "1 2" stops at the 2 and is refused.
  bool read_document(Json& out) {
    skip_blanks();
    if (!read_value(out)) return false;
    skip_blanks();
    return _p == _end;
  }

 private:
  void skip_blanks() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  // Expects blanks to be skipped already; the first character alone picks the reader.
  bool read_value(Json& out) {
    if (_p == _end) return false;
    switch (*_p) {
      case '{': return read_object(out);
      case '[': return read_array(out);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': return read_word("true", 4, out, Json(true));
      case 'f': return read_word("false", 5, out, Json(false));
      case 'n': return read_word("null", 4, out, Json(nullptr));
      default: return read_number(out);
    }
  }

  bool read_word(const char* word, std::size_t n, Json& out, Json value) {
    // The length test comes first, so the view never reaches past _end. What follows the word is
    // the caller's matter: "truex" passes here and fails at the x.
    if (static_cast<std::size_t>(_end - _p) < n || std::string_view(_p, n) != std::string_view(word, n))
      return false;
    _p += n;
    out = std::move(value);
    return true;
  }

  // Counts the containers now open. Only a successful close counts down again, which is enough
  // because a failed reader is not used further.
  bool enter() { return ++_depth <= JSON_MAX_DEPTH; }

  bool read_object(Json& out) {
    if (!enter()) return false;
    ++_p;  // '{'
    out = Json(Json::value_t::object);
    auto& members = out.get_ref<Json::object_t&>();
    skip_blanks();
    if (_p != _end && *_p == '}') {
      ++_p;
      --_depth;
      return true;
    }
    for (;;) {
      if (_p == _end || *_p != '"') return false;
      std::string key;
      if (!read_string(key)) return false;
      // A repeated key keeps its first place and its last value there; rare
      // enough to leave to the general parser.
      for (const auto& m : members)
        if (m.first == key) return false;
      skip_blanks();
      if (_p == _end || *_p != ':') return false;
      ++_p;
      skip_blanks();
      // The empty value is appended first and filled in place, which saves a move. The reference
      // stays valid because nested reads append only to their own containers.
      members.emplace_back(std::move(key), Json());
      if (!read_value(members.back().second)) return false;
      skip_blanks();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        // The loop now demands a quote, so the trailing comma in {"a":1,} is refused.
        skip_blanks();
        continue;
      }
      if (*_p != '}') return false;
      ++_p;
      --_depth;
      return true;
    }
  }

  bool read_array(Json& out) {
    if (!enter()) return false;
    ++_p;  // '['
    out = Json(Json::value_t::array);
    auto& items = out.get_ref<Json::array_t&>();
    skip_blanks();
    if (_p != _end && *_p == ']') {
      ++_p;
      --_depth;
      return true;
    }
    for (;;) {
      // In [1,] this adds an element for which read_value then finds ']' and fails, so a trailing
      // comma is refused here too.
      items.emplace_back();
      if (!read_value(items.back())) return false;
      skip_blanks();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        skip_blanks();
        continue;
      }
      if (*_p != ']') return false;
      ++_p;
      --_depth;
      return true;
    }
  }

  // ASCII only, and only the one-letter escapes.
  bool read_string(std::string& out) {
    ++_p;  // '"'
    // Start of the characters not yet copied. Plain stretches are appended in one go: for ab\nc
    // that is "ab", then the newline, then "c".
    const char* run = _p;
    for (;;) {
      if (_p == _end) return false;
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        out.append(run, static_cast<std::size_t>(_p - run));
        ++_p;
        return true;
      }
      // Raw control characters are not valid JSON, and bytes from 0x80 up would need a UTF-8
      // check, which is left to json_parse.
      if (c < 0x20 || c >= 0x80) return false;
      if (c != '\\') {
        ++_p;
        continue;
      }
      out.append(run, static_cast<std::size_t>(_p - run));
      if (++_p == _end) return false;
      switch (*_p) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        default: return false;
      }
      run = ++_p;
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool read_number(Json& out) {
    const char* start = _p;
    const bool negative = *_p == '-';
    if (negative) ++_p;
    if (_p == _end || !is_digit(*_p)) return false;
    std::uint64_t magnitude = 0;
    bool fits = true;
    if (*_p == '0') {
      ++_p;
      // JSON allows no leading zeros, so "01" is refused while "0" and "0.5" go on.
      if (_p != _end && is_digit(*_p)) return false;
    } else {
      while (_p != _end && is_digit(*_p)) {
        const auto d = static_cast<std::uint64_t>(*_p - '0');
        // Tested before multiplying, so magnitude never wraps. With 1844674407370955161 so far, a
        // 5 still fits and gives the largest 64-bit value, while a 6 clears fits. The scan goes on
        // regardless, because a fraction or exponent may follow and make the overflow irrelevant.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
        else magnitude = magnitude * 10 + d;
        ++_p;
      }
    }
    bool real = false;
    if (_p != _end && *_p == '.') {
      real = true;
      ++_p;
      if (_p == _end || !is_digit(*_p)) return false;
      while (_p != _end && is_digit(*_p)) ++_p;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      real = true;
      ++_p;
      if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !is_digit(*_p)) return false;
      while (_p != _end && is_digit(*_p)) ++_p;
    }
    if (real) {
      double value = 0.0;
      // Reads again from start, sign included, and independently of the locale. A value out of
      // range for double sets ec and is refused.
      const auto [ptr, ec] = std::from_chars(start, _p, value);
      if (ec != std::errc() || ptr != _p || !std::isfinite(value)) return false;
      out = value;
      return true;
    }
    // Integers past their type become reals in the general parser.
    if (!fits) return false;
    // Non-negative integers are stored unsigned and negative ones signed, so the stored number
    // type depends on the sign.
    if (!negative) {
      out = magnitude;
      return true;
    }
    // The lowest int64 has a magnitude one above the highest. For -9223372036854775808 the cast
    // and negation below would not work, so that value is set directly.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (magnitude > most) return false;
    out = magnitude == most ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  const char* _p;
  const char* const _end;
  int _depth = 0;
};

}  // namespace

std::optional<Json> dp_read_plain_json(std::string_view text) {
  Json value;
  PlainReader reader(text);
  if (!reader.read_document(value)) return std::nullopt;
  return value;
}

std::optional<Json> dp_json_parse(std::string_view text) {
  if (auto value = dp_read_plain_json(text)) return value;
  return json_parse(text);
}

}  // namespace orvanta

/*
 * Writes Json values as text in several layouts and parses JSON text under a nesting limit. The
 * writers all go through json_text, which starts the recursive write_value at depth 0; that
 * appends to one string and leaves strings to write_string and reals to format_real. Both
 * json_parse overloads end in the string_view one, which runs json_too_deep before the parser.
 * Nothing is kept between calls.
 */
#include "core/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvanta {

// Takes the shortest digits from to_chars and places the point itself, so that a finite real
// always shows a point or an exponent and does not read back as an integer. NaN and the infinities
// have no JSON form, so json_parse rejects text that contains them.
std::string format_real(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // -0.0 compares equal to 0.0; only signbit tells them apart.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest digits that round-trip, in scientific form: d[.ddd]e[+-]x
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = false;
  if (!sci.empty() && sci[0] == '-') {
    negative = true;
    sci.erase(0, 1);
  }
  // 1234.5 arrives as "1.2345e+03" and splits into the digits "12345" and the exponent 3.
  const auto epos = sci.find('e');
  std::string mantissa = sci.substr(0, epos);
  const int exponent = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char ch : mantissa)
    if (ch != '.') digits.push_back(ch);

  std::string out = negative ? "-" : "";
  // 1.5e-5 has the digits "15" and exponent -5, which gives "1.5e-05"; a single digit gets no
  // point, as in "1e+16".
  if (exponent < -4 || exponent >= 16) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += ebuf;
    return out;
  }
  // 0.00025 has the digits "25" and exponent -4: three zeros follow the point, then the digits.
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    return out;
  }
  // The integer part has exponent + 1 digits. 1200 has only "12" for four places and is padded to
  // "1200.0"; 12.5 has "125" for two places and is split.
  const auto int_len = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= int_len) {
    out += digits + std::string(int_len - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, int_len) + "." + digits.substr(int_len);
  }
  return out;
}

namespace {

void append_hex4(std::string& out, unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "\\u%04x", v & 0xFFFFu);
  out += b;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
// Invalid bytes come back as U+FFFD.
unsigned decode_utf8(const std::string& s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length, so 0xC3 starts two bytes. A stray continuation
  // byte gives 0.
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A bad lead byte or a sequence cut off by the end uses up one byte. Every path advances i,
  // which write_string relies on to finish.
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Strips the length marker; each following byte then adds six bits. C3 A9 gives 3, then (3 << 6)
  // | 0x29 = 0xE9.
  unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is skipped, so C3 41 yields U+FFFD and the "A" is still read on its own.
    if ((cc >> 6) != 0x2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

void write_string(std::string& out, const std::string& s, bool ensure_ascii) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          // JSON forbids raw control characters below 0x20, so they are escaped in both modes.
          // 0x7F may stand raw and is escaped only under ensure_ascii.
          if (c < 0x20 || c == 0x7F) {
            if (c == 0x7F && !ensure_ascii) out.push_back(static_cast<char>(c));
            else append_hex4(out, c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const size_t start = i;
    const unsigned cp = decode_utf8(s, i);
    if (!ensure_ascii) {
      // A genuine U+FFFD takes three bytes in the input, so an advance of one byte marks an
      // invalid one. It is replaced to keep the output valid there; other sequences are copied
      // unchanged.
      if (cp == 0xFFFD && i - start == 1) out += "\xEF\xBF\xBD";
      else out.append(s, start, i - start);
      continue;
    }
    if (cp >= 0x10000) {
      const unsigned v = cp - 0x10000;
      append_hex4(out, 0xD800 + (v >> 10));
      append_hex4(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_hex4(out, cp);
    }
  }
  out.push_back('"');
}

// Calls itself once per nesting level and checks no limit; depth only sets the indentation.
void write_value(std::string& out, const Json& v, const JsonTextOptions& o, int depth) {
  auto newline = [&](int level) {
    // An indent of 0 still breaks lines, without leading spaces; only a negative one keeps
    // everything on one line.
    if (o.indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(o.indent * level), ' ');
  };
  // With an indent the item separator loses its trailing blank before the newline.
  const std::string item_sep = o.indent >= 0 ? "," : o.item_separator;
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    // Kept apart from the signed case so that values above the int64 maximum are written exactly.
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += format_real(v.get<double>()); break;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>(), o.ensure_ascii); break;
    case Json::value_t::array: {
      // Empty arrays and objects stay "[]" and "{}" even with an indent.
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += item_sep;
        first = false;
        newline(depth + 1);
        write_value(out, item, o, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += item_sep;
        first = false;
        newline(depth + 1);
        write_string(out, it.key(), o.ensure_ascii);
        out += o.key_separator;
        write_value(out, it.value(), o, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      break;
    }
    // Neither has a JSON text form, so null takes their place.
    case Json::value_t::binary:
    case Json::value_t::discarded: out += "null"; break;
  }
}

}  // namespace

std::string json_text(const Json& value, const JsonTextOptions& options) {
  std::string out;
  write_value(out, value, options, 0);
  return out;
}

std::string json_compact(const Json& value) { return json_text(value, {",", ":", false, -1}); }

std::string json_ordinary(const Json& value, bool ensure_ascii) {
  return json_text(value, {", ", ": ", ensure_ascii, -1});
}

// The ", " has no effect here, because write_value uses a bare "," whenever an indent is set; ": "
// does apply.
std::string json_indented(const Json& value) { return json_text(value, {", ", ": ", false, 2}); }

QString json_compact_q(const Json& value) { return QString::fromStdString(json_compact(value)); }

bool json_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so in "a\"[" the inner quote does not end the
      // string and the bracket is not counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // 128 open brackets pass; the 129th ends the scan.
        if (++depth > JSON_MAX_DEPTH) return true;
        break;
      case ']':
      case '}':
        // Unbalanced closers are the parser's business; never go below zero.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

namespace {

// The parser's words without the prefix and without the input it echoes
// ("; last read: ..."): outside text may carry secrets.
std::string parse_error_text(const std::exception& e) {
  std::string message = e.what();
  if (message.rfind("[json.exception.", 0) == 0) {
    const auto close = message.find(']');
    if (close != std::string::npos) message.erase(0, close + 1);
  }
  // Cuts from the echo to the end of the message, so whatever the parser adds after it goes too.
  const auto echo = message.find("; last read:");
  if (echo != std::string::npos) message.erase(echo);
  const auto first = message.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : message.substr(first);
}

}  // namespace

// On success *error is left as it was. The whole text must be a single value: empty text or
// anything but blanks after the value is an error.
std::optional<Json> json_parse(std::string_view text, std::string* error) {
  if (json_too_deep(text)) {
    if (error) *error = "nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
    return std::nullopt;
  }
  if (!error) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    *error = parse_error_text(e);
    return std::nullopt;
  }
}

std::optional<Json> json_parse(const QString& text, std::string* error) {
  // The view passed on points into utf8, so the bytes need a named variable that lives through the
  // call.
  const QByteArray utf8 = text.toUtf8();
  return json_parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), error);
}

// Strings count by length alone, so "0" and "false" are true. Null, binary and discarded values
// fall to the default.
bool json_truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return v.get<double>() != 0.0;
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !v.empty();
    default: return false;
  }
}

}  // namespace orvanta

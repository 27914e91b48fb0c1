// Build-time host program: packs the default style sheet template into a
// C++ source. The parts are joined with one blank line, compressed with zlib
// and written as base64 text.
//
//   orvanta_qss_pack <output.cpp> <part.qss>...

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_all(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string base64(const std::vector<unsigned char>& bytes) {
  static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: orvanta_qss_pack <output.cpp> <part.qss>...\n";
    return 2;
  }
  std::string text;
  for (int i = 2; i < argc; ++i) {
    bool ok = false;
    std::string part = read_all(argv[i], ok);
    if (!ok) {
      std::cerr << "orvanta_qss_pack: cannot read " << argv[i] << "\n";
      return 1;
    }
    // One blank line between parts however each file ends.
    while (!part.empty() && (part.back() == '\n' || part.back() == '\r')) part.pop_back();
    if (i > 2) text += "\n\n";
    text += part;
  }
  text += "\n";

  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    std::cerr << "orvanta_qss_pack: compression failed\n";
    return 1;
  }
  packed.resize(size);
  const std::string encoded = base64(packed);

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "orvanta_qss_pack: cannot write " << argv[1] << "\n";
    return 1;
  }
  out << "// Generated at build time from src/theming/qss; do not edit.\n"
      << "#include \"theming/packed_default_qss.h\"\n\n"
      << "namespace orvanta {\n\n"
      << "const char* const PACKED_DEFAULT_QSS =\n";
  for (size_t pos = 0; pos < encoded.size(); pos += 96) out << "    \"" << encoded.substr(pos, 96) << "\"\n";
  if (encoded.empty()) out << "    \"\"\n";
  out << "    ;\n\n}  // namespace orvanta\n";
  return out ? 0 : 1;
}

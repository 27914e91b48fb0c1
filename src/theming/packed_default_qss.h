#pragma once

namespace orvanta {

// The default style sheet template, zlib-compressed and base64-encoded;
// generated at build time from the files of src/theming/qss.
extern const char* const PACKED_DEFAULT_QSS;

}  // namespace orvanta

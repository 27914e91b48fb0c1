#pragma once

// Public face of the line-count report tool: every name of the tool, plus the
// absolute path of the tool's source file as recorded when it was built (its
// folder is the default root of a scan). No entry point here.

#include <string_view>

#include "../file_line_report.h"

namespace orvanta::file_line_report {

inline constexpr std::string_view FILE_LINE_REPORT_SOURCE_FILE = ORVANTA_FILE_LINE_REPORT_SOURCE;

}  // namespace orvanta::file_line_report

/*
 * Passes the arguments and standard streams to run(), whose result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "file_line_report.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string prog = "file_line_report";
  // argv[0] may be absent, null or empty; the default name then stays.
  if (argc > 0 && argv[0] && *argv[0]) {
    prog = argv[0];
    if (const auto slash = prog.rfind('/'); slash != std::string::npos) prog.erase(0, slash + 1);
  }
  return orvanta::file_line_report::run(args, std::cout, std::cerr, prog);
}

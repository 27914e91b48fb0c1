#include <cstdio>
#include <exception>

#include "bootstrap/startup.h"

int main(int argc, char** argv) {
  try {
    return orvanta::bootstrap::run_startup(argc, argv);
  } catch (const std::exception& e) {
    // Opening the store or building the application failed before any window.
    std::fprintf(stderr, "orvanta: start-up failed: %s\n", e.what());
    return 1;
  }
}

#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <type_traits>

#include <QString>

namespace orvanta {

// Where contained failures are written: one "orvanta: ..." line on the
// diagnostic output, at most once per operation per REPORT_INTERVAL so that a
// timer failing on every tick cannot flood it. Callable from any thread.
class ContainedCall {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds REPORT_INTERVAL{60};

  // Writes what the exception in flight is (its what(), or "unknown
  // exception") for the named operation. Only inside a catch handler.
  static void report_current_exception(const QString& operation) noexcept;
  static void report_current_exception(const std::source_location& where) noexcept;

  // Writes "orvanta: <text>" unless a line under key went out within the
  // interval.
  static void write_limited(const QString& key, const QString& text) noexcept;

  // Tests drive the interval through their own clock; an empty one restores
  // the steady clock.
  static void set_clock(Clock now);
  // Forgets when each operation last wrote.
  static void forget_written();
};

// Runs f and swallows anything it throws: a failing step must never reach the
// toolkit's event loop or end a worker thread. The failure is written under
// the calling function's name. True when f returned normally.
template <class F>
bool guarded(F&& f, std::source_location where = std::source_location::current()) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    ContainedCall::report_current_exception(where);
    return false;
  }
}

// The same under an operation name of the caller's choosing.
template <class F>
bool guarded(F&& f, const QString& operation) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    ContainedCall::report_current_exception(operation);
    return false;
  }
}

// f's result, or fallback when f throws.
template <class F>
auto guarded_value(F&& f, std::invoke_result_t<F&> fallback,
                   std::source_location where = std::source_location::current()) -> std::invoke_result_t<F&> {
  try {
    return f();
  } catch (...) {
    ContainedCall::report_current_exception(where);
    return fallback;
  }
}

}  // namespace orvanta

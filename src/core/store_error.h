#pragma once

#include <stdexcept>
#include <string>

namespace orvanta {

// A database failure that an operation reports to its caller. `locked` is set
// when the failure is the database being locked by another connection.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what, bool locked = false, int code = 0)
      : std::runtime_error(what), locked_(locked), code_(code) {}
  bool locked() const { return locked_; }
  // The database engine's primary result code, 0 when unknown.
  int code() const { return code_; }

 private:
  bool locked_;
  int code_;
};

// A caller-side argument failure with a short code ("name", "layout", ...).
class ValueError : public std::invalid_argument {
 public:
  explicit ValueError(const std::string& what) : std::invalid_argument(what) {}
};

}  // namespace orvanta

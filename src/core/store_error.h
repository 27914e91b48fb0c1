#pragma once

#include <stdexcept>
#include <string>

namespace orvanta {

// A database failure that an operation reports to its caller. `locked` is set
// when the failure is the database being locked by another connection.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what, bool locked = false)
      : std::runtime_error(what), locked_(locked) {}
  bool locked() const { return locked_; }

 private:
  bool locked_;
};

// A caller-side argument failure with a short code ("name", "layout", ...).
class ValueError : public std::invalid_argument {
 public:
  explicit ValueError(const std::string& what) : std::invalid_argument(what) {}
};

}  // namespace orvanta

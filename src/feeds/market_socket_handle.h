#pragma once

#include <string>

namespace orvanta {

// The open market socket as the feed sees it: one text frame at a time, and
// a close that makes the connection loop reconnect.
class MarketSocketHandle {
 public:
  virtual ~MarketSocketHandle() = default;
  virtual bool send_text(const std::string& text) = 0;
  virtual void close() = 0;
};

}  // namespace orvanta

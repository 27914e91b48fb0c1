#pragma once

#include <QString>

#include "core/json_text.h"

namespace orvanta {

// The triple every trading call answers with, remote or demo: success, the
// result (an object or a list) and the error text (empty on success).
struct ProxyCallResult {
  bool ok = false;
  Json result = Json::object();
  QString error;

  static ProxyCallResult success(Json result) { return {true, std::move(result), QString()}; }
  static ProxyCallResult failure(const QString& error, Json empty = Json::object()) {
    return {false, std::move(empty), error};
  }
};

}  // namespace orvanta

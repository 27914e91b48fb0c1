#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"

namespace orvanta {

// Runs one blocking trading call for a worker and gives its outcome in the
// form the workers' resultReady carries: the success flag, the result object
// as compact JSON ("{}" unless a successful call gave an object) and the
// error text. An exception is a failure with its text.
template <class Call>
void run_proxy_call_outcome(Call&& call, bool& ok, QString& result_json, QString& error) {
  ok = false;
  result_json = QStringLiteral("{}");
  error.clear();
  try {
    const ProxyCallResult r = std::forward<Call>(call)();
    ok = r.ok;
    error = r.error;
    if (r.ok && r.result.is_object()) result_json = QString::fromStdString(json_compact(r.result));
  } catch (const std::exception& e) {
    ok = false;
    error = QString::fromUtf8(e.what());
  } catch (...) {
    ok = false;
    error = QStringLiteral("error");
  }
}

}  // namespace orvanta

#pragma once

// Which chart engine the program uses: always the native one.

#include <QString>

namespace orvanta {

inline constexpr const char* CHART_ENGINE_NATIVE = "native";
inline constexpr const char* CHART_ENGINE_LEGACY = "legacy";

// ORVANTA_CHART_ENGINE, trimmed and lower-cased; every value gives "native".
QString get_requested_chart_engine();
// The engine recorded by the factory: "native".
QString get_effective_chart_engine();
bool is_native_chart_requested();

}  // namespace orvanta

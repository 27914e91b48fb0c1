#include "charting/native/chart_engine.h"

#include <QtGlobal>

namespace orvanta {

QString get_requested_chart_engine() {
  const QString requested = qEnvironmentVariable("ORVANTA_CHART_ENGINE", QStringLiteral("native")).trimmed().toLower();
  // "legacy" and every unknown value fall back to the one valid engine.
  if (requested == QLatin1String(CHART_ENGINE_NATIVE)) return requested;
  return QString::fromLatin1(CHART_ENGINE_NATIVE);
}

QString get_effective_chart_engine() { return QString::fromLatin1(CHART_ENGINE_NATIVE); }

bool is_native_chart_requested() { return get_requested_chart_engine() == QLatin1String(CHART_ENGINE_NATIVE); }

}  // namespace orvanta

#include "ui/window/chart_source_router.h"

#include "ui/window/main_window_constants.h"

namespace orvanta {

WindowChartLoading::ChartSourceDecision decide_chart_source(const std::optional<SelectedTradeAccount>& selection,
                                                            bool, bool) {
  const SelectedTradeAccount account =
      selection ? *selection : parse_selected_trade_account_state(QString::fromLatin1(ORVANTA_DATA_ONLY_KEY));
  const QString key = QString::fromLatin1(CHART_SOURCE_ORVANTA);
  const QString display = QStringLiteral("Orvanta");
  if (account.is_remote())
    return {key, display, QStringLiteral("chart source pinned to orvanta live pipeline for remote account"), false};
  if (account.is_tarsel())
    return {key, display, QStringLiteral("chart source pinned to orvanta live pipeline for manager account"), false};
  if (account.is_demo())
    return {key, display, QStringLiteral("chart source pinned to orvanta live pipeline for demo account"), false};
  return {key, display, QStringLiteral("orvanta catalog/live pipeline"), false};
}

}  // namespace orvanta

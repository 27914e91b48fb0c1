#pragma once

#include <QString>

namespace orvanta {

// The few calls a chart view answers for the trade line manager, kept narrow
// so that tests can stand a fake in for the real view.
class TradeLinesView {
 public:
  virtual ~TradeLinesView() = default;

  // The whole chart's position lines; the view ignores an unchanged payload.
  virtual void set_trade_positions_state(const QString& payload_json, bool emit_change) = 0;
  // The view's drawings payload as JSON text.
  virtual QString export_drawings_state() const = 0;
  // Sets the one-shot flag that lets incoming trade-line shapes replace the
  // view's own, then hands the drawings payload over.
  virtual void replace_trade_overlays_and_set_drawings(const QString& payload_json) = 0;
};

}  // namespace orvanta

#pragma once

// The operations of the chart's drawing and chart-trading companions that the
// panel calls; each forwards to the companion and does nothing without it.

#include <QString>

#include "core/json_text.h"

namespace orvanta {

class NativeChartView;

void view_clear_all_drawings(NativeChartView& view);
void view_set_tools_panel_anchor(NativeChartView& view, int left, int top, int width, int height);
void view_toggle_tools(NativeChartView& view);
void view_set_magic_trade_mode(NativeChartView& view, bool enabled, const QString& order_type);
void view_set_parallel_trade_mode(NativeChartView& view, bool enabled);
void view_clear_parallel_trade_draft(NativeChartView& view);

}  // namespace orvanta

#pragma once

// The chart view operations the panel needs that the view does not offer as
// its own calls yet. Each goes straight to the view's state; once the view has
// the operation, the call here forwards to it.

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

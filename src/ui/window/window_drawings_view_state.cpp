// Saved chart view states per symbol and timeframe.

#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/window_drawings.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

bool is_empty_array(const Json& state, const char* key) {
  const auto it = state.find(key);
  return it != state.end() && it->is_array() && it->empty();
}

}  // namespace

QString WindowDrawings::_view_state_db_key(const QString& sym, const QString& tf) {
  return QStringLiteral("view_state:%1:%2").arg(_sym(sym), _tf(tf));
}

void WindowDrawings::_on_panel_view_state(int src_idx, const QString& symbol, const QString& tf,
                                          const QString& state_json) {
  guarded([&] { panels().note_interacted_panel(src_idx); });
  const QString sym = _sym(symbol);
  if (sym.isEmpty() || state_json.isEmpty()) return;
  // Reports are stored as they come, whatever their length.
  _view_state_by_symbol_tf[sym + QLatin1Char('|') + _tf(tf)] = state_json.toStdString();
  guarded([&] { w._store.set_kv(_view_state_db_key(sym, tf), state_json); });
}

void WindowDrawings::_persist_view_export(const QString& symbol, const QString& tf, const Json& exported) {
  const QString sym = _sym(symbol);
  if (sym.isEmpty()) return;
  QString text;
  if (exported.is_string()) {
    text = QString::fromStdString(exported.get<std::string>()).trimmed();
  } else {
    try {
      text = QString::fromStdString(json_ordinary(exported));
    } catch (...) {
      return;
    }
  }
  if (text.isEmpty() || text.size() > VIEW_STATE_CAPTURE_LIMIT) return;
  // A view that could not read its range captures empty x and y; stored, it
  // would replace a good zoom and stop the loaders' reset.
  if (const std::optional<Json> parsed = json_parse(text);
      parsed && parsed->is_object() && is_empty_array(*parsed, "x") && is_empty_array(*parsed, "y")) {
    return;
  }
  _view_state_by_symbol_tf[sym + QLatin1Char('|') + _tf(tf)] = text.toStdString();
  guarded([&] { w._store.set_kv(_view_state_db_key(sym, tf), text); });
}

}  // namespace orvanta

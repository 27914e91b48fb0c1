// Copying and pasting drawings through the system clipboard (with the view's
// own last copy as a fallback).

#include <algorithm>
#include <cmath>
#include <string_view>
#include <typeinfo>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QStringView>
#include <QToolTip>

#include "charting/canvas/view_box.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

double num(const Json& shape, const char* key) {
  const auto it = shape.find(key);
  return json_number_or_zero(it != shape.end() ? &*it : nullptr);
}

// The JSON part of a drawing's clipboard text as UTF-8, read once.
struct DrawingClipboardJson {
  enum class Kind { None, Drawing, TooLarge };
  Kind kind = Kind::None;
  QByteArray bytes;
  qsizetype offset = 0;  // where the JSON begins in bytes
  std::string_view json() const {
    return {bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset)};
  }
};

DrawingClipboardJson read_drawing_clipboard_json() {
  using Kind = DrawingClipboardJson::Kind;
  constexpr qsizetype limit = ChartDrawingTools::MAX_DRAWING_CLIPBOARD_BYTES;
  DrawingClipboardJson out;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasText()) return out;
  const QLatin1String prefix(DRAWING_CLIPBOARD_PREFIX);
  if (typeid(*data) == typeid(QMimeData)) {
    // A plain QMimeData is what setText() leaves, so this process put it
    // there: text() hands the stored string over shared, and its length is
    // known before anything is copied. Platform data subclasses it.
    const QString text = data->text();
    if (!text.startsWith(prefix)) return out;
    // UTF-8 takes at least one byte for each UTF-16 unit.
    if (text.size() > limit) {
      out.kind = Kind::TooLarge;
      return out;
    }
    out.bytes = QStringView(text).mid(prefix.size()).toUtf8();
    if (out.bytes.size() + prefix.size() > limit) {
      out.kind = Kind::TooLarge;
      out.bytes.clear();
      return out;
    }
    out.kind = Kind::Drawing;
    return out;
  }
  // Another program's text is fetched from the platform on every call: once
  // here, as bytes, and never decoded into a string.
  out.bytes = data->data(QStringLiteral("text/plain"));
  if (!out.bytes.startsWith(QByteArrayView(prefix.data(), prefix.size()))) {
    out.bytes.clear();
    return out;
  }
  if (out.bytes.size() > limit) {
    out.kind = Kind::TooLarge;
    out.bytes = QByteArray();
    return out;
  }
  out.kind = Kind::Drawing;
  out.offset = prefix.size();
  return out;
}

}  // namespace

bool ChartDrawingTools::_is_copyable_shape(const Json& shape) const {
  if (!shape.is_object() || _is_auto_rr_shape(shape)) return false;
  const QString tag = shape_style_text(shape, "tag");
  return tag != QLatin1String("trade_sltp") && tag != QLatin1String("trade_pending_order");
}

Json ChartDrawingTools::_clone_shape_with_offsets(const Json& shape, qint64 time_shift, double price_shift) const {
  Json clone = _normalize_shape(shape);
  clone["id"] = _generate_shape_id().toStdString();
  clone["src"] = _view._panel_id;
  const QString kind = shape_kind(clone);
  auto shift_time = [&](const char* key) { clone[key] = static_cast<qint64>(std::llround(num(clone, key))) + time_shift; };
  auto shift_price = [&](const char* key) { clone[key] = num(clone, key) + price_shift; };
  if (kind == QLatin1String("hline")) {
    shift_price("p");
  } else if (kind == QLatin1String("vline")) {
    shift_time("t");
  } else if (kind == QLatin1String("text")) {
    shift_time("t");
    shift_price("p");
  } else if (QStringList{"rr", "box", "fib", "ray", "arrow", "ruler", "trend", "circle"}.contains(kind)) {
    shift_time("t1");
    shift_time("t2");
    shift_price("p1");
    shift_price("p2");
  } else if (kind == QLatin1String("pen") || kind == QLatin1String("path") || kind == QLatin1String("marker")) {
    Json points = Json::array();
    for (const QPointF& p : _shape_points_list(clone)) {
      points.push_back(Json::array({p.x() + static_cast<double>(time_shift), p.y() + price_shift}));
    }
    clone["points"] = std::move(points);
  }
  return clone;
}

std::pair<qint64, double> ChartDrawingTools::_drawing_copy_offsets() const {
  const double tf = _view._timeframe_seconds;
  const qint64 time_shift = tf > 0 && std::isfinite(tf) ? std::max<qint64>(1, std::llround(tf)) : 60;
  const double min_move = _view._price_min_move > 0 && std::isfinite(_view._price_min_move) ? _view._price_min_move : 0.01;
  double range_part = 0.0;
  if (const auto range = _view._view_range()) {
    const double span = std::abs(range->y.hi - range->y.lo);
    if (std::isfinite(span)) range_part = span * 0.01;
  }
  return {time_shift, std::max({8.0 * min_move, range_part, 0.01})};
}

bool ChartDrawingTools::_copy_selected_shape_to_clipboard() {
  try {
    if (!_view._selected_drawing_id) return false;
    const Json* shape = _shape_by_id(_view._selected_drawing_id->trimmed());
    if (!shape || !_is_copyable_shape(*shape)) return false;
    const std::string text = DRAWING_CLIPBOARD_PREFIX + json_ordinary(Json{{"v", 1}, {"shape", *shape}});
    _view._drawing_clipboard_shape = *shape;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
  } catch (...) {
    return false;
  }
}

bool ChartDrawingTools::_paste_shape_from_clipboard() {
  try {
    std::optional<Json> source;
    {
      const DrawingClipboardJson clip = read_drawing_clipboard_json();
      if (clip.kind == DrawingClipboardJson::Kind::TooLarge) {
        _show_paste_status(QString::fromLatin1(DRAWING_PASTE_TOO_LARGE_MESSAGE));
        // Handled: a key left unconsumed climbs to the canvas and the view,
        // and each would read the clipboard again.
        return true;
      }
      if (clip.kind == DrawingClipboardJson::Kind::Drawing) {
        // Text from outside the program: the bounded parser, members checked.
        if (std::optional<Json> parsed = json_parse(clip.json())) {
          if (parsed->is_object()) {
            const auto shape = parsed->find("shape");
            if (shape != parsed->end() && shape->is_object()) source = std::move(*shape);
          }
        }
      }
    }
    if (!source && _view._drawing_clipboard_shape) source = *_view._drawing_clipboard_shape;
    if (!source || !_is_copyable_shape(*source)) return false;
    const auto [time_shift, price_shift] = _drawing_copy_offsets();
    _append_shape(_clone_shape_with_offsets(*source, time_shift, price_shift), true);
    return true;
  } catch (...) {
    return false;
  }
}

void ChartDrawingTools::_show_paste_status(const QString& message) {
  for (QWidget* w = &_view; w; w = w->parentWidget()) {
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
      main->statusBar()->showMessage(message, 10000);
      return;
    }
  }
  QToolTip::showText(_view.mapToGlobal(_view.rect().center()), message, &_view);
}

}  // namespace orvanta

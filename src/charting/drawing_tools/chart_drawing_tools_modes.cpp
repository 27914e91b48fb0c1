// Tool modes, the tools panel (placement, scrolling, icons) and the chart
// shortcuts of the drawing companion.

#include <algorithm>
#include <array>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeySequence>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QToolButton>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/contained_call.h"
#include "core/runtime_assets.h"

namespace orvanta {

namespace {

// Switches the chart's active tool, lays out the tools panel, finds and caches the tool icons and
// binds the keyboard shortcuts. State such as the tool mode, the panel's anchor and the icon cache
// is kept in the view, and the methods here bring the widgets into line with it. An icon request
// runs from the theme through the cache to a folder search and, for SVG files, to a decoder that
// prefers an embedded picture. The shortcuts look up the companion at the time of the key press
// and lead to undo, redo, copy, paste or zoom.
bool is_tool_mode(const QString& mode) {
  return std::any_of(TOOL_SPECS.begin(), TOOL_SPECS.end(),
                     [&](const ToolSpec& s) { return mode == QLatin1String(s.mode); });
}

bool is_light_theme(const QString& theme) { return theme.trimmed().toLower() == QLatin1String("light"); }

}  // namespace

// ---- tool mode -------------------------------------------------------------------------

void ChartDrawingTools::_set_tool_mode(const QString& mode) {
  QString m = mode.trimmed().toLower();
  if (!is_tool_mode(m)) m = QStringLiteral("pointer");
  // Stored before the refresh steps, because they act on the new mode. Each step has its own
  // guarded call, which keeps them independent of one another.
  _view._tool_mode = m;
  guarded([&] {
    for (auto it = _view._tool_buttons.cbegin(); it != _view._tool_buttons.cend(); ++it) {
      if (!it.value()) continue;
      // Buttons are checked here only to mirror the mode, so their signals are held back and
      // cannot start another mode change.
      const QSignalBlocker block(it.value());
      it.value()->setChecked(it.key() == m);
    }
  });
  guarded([&] { _ensure_tool_button_visible(_view._tool_buttons.value(m, nullptr)); });
  if (m != QLatin1String("cursor")) guarded([&] { _view._hide_local_crosshair(); });
  if (m == QLatin1String("pointer")) guarded([&] { _view._refresh_pointer_hover_state(); });
  // Applies the stored pan setting again now that the mode has changed.
  guarded([&] { _view._set_vertical_pan_enabled(_view._vertical_pan_unlocked); });
}

void ChartDrawingTools::_toggle_pointer_cursor_mode() {
  // Any mode other than cursor leads to cursor, drawing tools included. Only cursor itself leads
  // back to pointer.
  const bool to_cursor = _view._tool_mode != QLatin1String("cursor");
  _set_tool_mode(to_cursor ? QStringLiteral("cursor") : QStringLiteral("pointer"));
  if (to_cursor) guarded([&] { _view._show_cursor_immediately(); });
  _view._focus_chart_surface();
}

// ---- tools panel -----------------------------------------------------------------------

void ChartDrawingTools::_refresh_tools_scroll_content_size() {
  QFrame* content = _view._tools_content;
  if (!content) return;
  content->adjustSize();
  const QSize hint = content->sizeHint();
  int width = std::max(hint.width(), 1);
  if (_view._tools_scroll_area && _view._tools_scroll_area->viewport()) {
    const int vw = _view._tools_scroll_area->viewport()->width();
    // The content is stretched to fill the viewport but not shrunk below its own hint. A viewport
    // not laid out yet may report no width and is ignored.
    if (vw > 0) width = std::max(width, vw);
  }
  content->resize(width, std::max(hint.height(), 1));
}

void ChartDrawingTools::_ensure_tool_button_visible(QToolButton* button) {
  if (!button || !_view._tools_scroll_area) return;
  _view._tools_scroll_area->ensureWidgetVisible(button, 0, 8);
}

void ChartDrawingTools::_position_tools_panel() {
  QFrame* panel = _view._tools_panel;
  if (!panel || !_view._tools_content) return;
  try {
    // Sizes the content first, since the panel's geometry below is derived from its hint.
    _refresh_tools_scroll_content_size();
    const QSize hint = _view._tools_content->sizeHint();
    int x = 12;
    int y = 72;
    int width = hint.width();
    int height = hint.height();
    if (const auto& anchor = _view._tools_panel_anchor_rect) {
      x = std::max(0, anchor->left());
      y = std::max(0, anchor->top());
      // The anchor can widen the panel but not narrow it, and can shorten it but not lengthen it.
      // Content 300 high with an anchor of 200 gives a panel of 200, and an anchor height of 0
      // sets no limit.
      width = std::max(hint.width(), anchor->width());
      if (anchor->height() > 0) height = std::min(hint.height(), anchor->height());
    }
    // Keeps 12 px free at the right edge, and the next line does so at the bottom. In a view 800
    // wide a panel of 48 asked to sit at 790 moves to 740. If the view is too small, the position
    // stops at 0.
    x = std::min(x, std::max(0, _view.width() - width - 12));
    y = std::min(y, std::max(0, _view.height() - height - 12));
    panel->setGeometry(x, y, width, height);
    // The new geometry can change the viewport's width, so the content is fitted to it again.
    _refresh_tools_scroll_content_size();
  } catch (...) {
    // The panel keeps its previous geometry.
  }
}

void ChartDrawingTools::set_tools_panel_anchor(int left, int top, int width, int height) {
  _view._tools_panel_anchor_rect = QRect(std::max(0, left), std::max(0, top), std::max(42, width), std::max(0, height));
  _position_tools_panel();
}

void ChartDrawingTools::toggle_tools() {
  if (!_view._tools_panel) return;
  // isHidden reflects the panel's own flag, so the toggle works even while the chart itself is not
  // on screen, where isVisible would be false in either state.
  _view._tools_panel->setVisible(_view._tools_panel->isHidden());
}

// ---- icons -----------------------------------------------------------------------------

void ChartDrawingTools::_apply_tool_button_icons() {
  const bool light = is_light_theme(_view._theme);
  const auto apply = [&](const QHash<QString, QToolButton*>& buttons, const char* mode) {
    QToolButton* button = buttons.value(QLatin1String(mode), nullptr);
    if (!button) return;
    const QString m = QLatin1String(mode);
    guarded([&] { button->setIcon(_load_tool_icon(light ? tool_day_icon(m) : tool_night_icon(m))); });
  };
  for (const ToolSpec& spec : TOOL_SPECS) apply(_view._tool_buttons, spec.mode);
  for (const ToolSpec& spec : TOOL_ACTION_SPECS) apply(_view._tool_action_buttons, spec.mode);
}

QIcon ChartDrawingTools::_load_tool_icon(const QString& name) {
  if (name.isEmpty()) return {};
  // A hit may be an empty icon, because failed loads are cached as well.
  if (const auto it = _view._tool_icon_cache.constFind(name); it != _view._tool_icon_cache.cend()) return *it;
  QIcon icon;
  try {
    const QString path = _resolve_tool_icon_path(name);
    if (!path.isEmpty()) {
      if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        icon = _decode_svg_embedded_icon(path);
      } else {
        const QPixmap pixmap(path);
        if (!pixmap.isNull()) icon = QIcon(pixmap);
      }
    }
  } catch (...) {
    icon = QIcon();
  }
  // Caching failures avoids a new disk search on every theme change. In return, an icon file added
  // later is not noticed while its name stays in the cache.
  _view._tool_icon_cache.insert(name, icon);
  return icon;
}

// The data folder comes before the packaged roots, so a file there overrides a shipped one.
// Folders count before file types: for "pen.svg", a "pen.png" in the data folder beats a packaged
// "pen.svg". Zero-length files are passed over.
QString ChartDrawingTools::_resolve_tool_icon_path(const QString& name) const {
  if (name.isEmpty()) return {};
  QStringList names{name};
  if (name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) names << name.chopped(4) + QStringLiteral(".png");
  QStringList folders{QDir(config::data_dir()).filePath(QStringLiteral("icons"))};
  for (const QString& root : candidate_packaged_asset_roots()) folders << QDir(root).filePath(QStringLiteral("icons"));
  for (const QString& folder : folders) {
    for (const QString& candidate : names) {
      const QFileInfo info(QDir(folder).filePath(candidate));
      if (info.exists() && info.isFile() && info.size() > 0) return info.filePath();
    }
  }
  return {};
}

// Some SVG files merely wrap a raster picture, and that picture is used directly when it can be
// loaded.
QIcon ChartDrawingTools::_decode_svg_embedded_icon(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  // The pattern is not anchored, so it finds xlink:href as well, with either kind of quote.
  static const QRegularExpression href(QStringLiteral(R"re(href\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
  // The dot has to match line breaks too, because embedded base64 data may be wrapped over several
  // lines.
  static const QRegularExpression data_uri(QStringLiteral(R"re(^\s*data:image/(png|jpg|jpeg|webp|bmp);base64,(.*)$)re"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
  for (auto it = href.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Group 1 is null when the single-quoted form matched, and then group 2 holds the value.
    const QString value = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
    const QRegularExpressionMatch d = data_uri.match(value);
    // Plain references such as "#shape" are not image data, so the search goes on to the next
    // href.
    if (!d.hasMatch()) continue;
    // Only the first embedded image counts; when it does not load the SVG is
    // drawn as it is.
    QPixmap pixmap;
    if (pixmap.loadFromData(QByteArray::fromBase64(d.captured(2).toLatin1())) && !pixmap.isNull()) return QIcon(pixmap);
    break;
  }
  // QIcon does not report a bad file when it is constructed, so the renderer checks first that the
  // SVG can be parsed.
  const QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  return QIcon(path);
}

// ---- shortcuts -------------------------------------------------------------------------

void ChartDrawingTools::_install_chart_shortcuts() {
  NativeChartView* view = &_view;
  // Through the view, so a companion swapped in later gets the keys.
  const auto tools = [view] { return view->drawing_tools(); };
  struct Binding {
    QKeySequence keys;
    std::function<void()> action;
  };
  // The array size must match the number of entries, as a slot left over would carry an empty
  // function. Plus and Equal share one action, as do Minus and Underscore, so zooming works with
  // or without Shift on layouts that pair these keys.
  const std::array<Binding, 9> bindings{{
      {QKeySequence(Qt::CTRL | Qt::Key_Z), [tools] { tools()->_request_undo_shortcut(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Y), [tools] { tools()->_request_redo_shortcut(); }},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [tools] { tools()->_request_redo_shortcut(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_C), [tools] { tools()->_copy_selected_shape_to_clipboard(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_V), [tools] { tools()->_paste_shape_from_clipboard(); }},
      {QKeySequence(Qt::Key_Plus), [view] { view->_apply_keyboard_zoom(true); }},
      {QKeySequence(Qt::Key_Equal), [view] { view->_apply_keyboard_zoom(true); }},
      {QKeySequence(Qt::Key_Minus), [view] { view->_apply_keyboard_zoom(false); }},
      {QKeySequence(Qt::Key_Underscore), [view] { view->_apply_keyboard_zoom(false); }},
  }};
  for (const Binding& b : bindings) {
    auto* shortcut = new QShortcut(b.keys, view);
    // The keys act only while the view or one of its children has the focus, so other widgets in
    // the window keep their own bindings.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The action is copied into the handler, because the bindings array is gone once this method
    // returns.
    QObject::connect(shortcut, &QShortcut::activated, view, [action = b.action] {
      try {
        action();
      } catch (...) {
      }
    });
    _view._chart_shortcuts.append(shortcut);
  }
}

void ChartDrawingTools::_request_undo_shortcut() {
  // Puts the focus back on the chart before the history changes, so that the next shortcut reaches
  // it too.
  _view._focus_chart_surface();
  _undo_drawings_history();
}

void ChartDrawingTools::_request_redo_shortcut() {
  _view._focus_chart_surface();
  _redo_drawings_history();
}

}  // namespace orvanta

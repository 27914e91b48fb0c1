/*
 * Builds a modal dialog over the chart appearance record, in which the widgets themselves hold the
 * values being edited. The constructor fills the tabs before it connects their change signals;
 * from then on a change runs _preview, which collects a full record with get_settings and hands it
 * to the callback. Copies of the opening record and the defaults are kept, and Cancel and Reset
 * load them back through _set_all. A colour button sends no signal when code sets its text, so
 * code that recolours one has to call _preview afterwards.
 */
#include "ui/settings/chart_panel_settings_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/settings/chart_panel_settings.h"
#include "theming/swatch_text_color.h"
#include "ui/settings/color_text.h"
#include "widgets/better_combo_box.h"
#include "widgets/color_picker.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Returns a reference, into s or to a shared empty object, so s must outlive its use. A missing or
// wrongly typed part reads as empty, which sends each lookup in it to its fallback.
const Json& part_of(const Json& s, const char* name) {
  static const Json empty = Json::object();
  if (!s.is_object()) return empty;
  const auto it = s.find(name);
  return (it != s.end() && it->is_object()) ? *it : empty;
}

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The stored text of a colour, or the fallback when it counts as missing.
QString color_text(const Json& part, const char* key, const QString& fallback) {
  const Json* v = member(part, key);
  if (v == nullptr || !json_truthy(*v)) return fallback;
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  return QString::fromStdString(json_ordinary(*v));
}

// The first chart type starting with the first word of the stored text.
int chart_type_index(const Json& part) {
  const QString stored = color_text(part, "chartType", QString()).toLower();
  const QStringList words = stored.split(u' ', Qt::SkipEmptyParts);
  const int fallback = static_cast<int>(chart_types().indexOf(QStringLiteral("Candlestick")));
  if (words.isEmpty()) return fallback;
  const QString& first = words.front();
  // The type's name has to start with the stored word, not the other way round: "line chart" gives
  // "line" and index 2, "candle" gives index 1, and "lines" matches nothing and falls back to
  // Candlestick.
  for (int i = 0; i < chart_types().size(); ++i) {
    if (chart_types()[i].toLower().startsWith(first)) return i;
  }
  return fallback;
}

int grid_width_of(const Json& part) {
  const Json* v = member(part, "gridLineWidth");
  const std::optional<long long> n = v ? settings_whole_number(*v) : std::nullopt;
  // Clamping comes before the cast, since settings_whole_number can return values far beyond the
  // range of int.
  return static_cast<int>(std::clamp<long long>(n.value_or(1), MIN_GRID_LINE_WIDTH, MAX_GRID_LINE_WIDTH));
}

QPushButton* color_button(QWidget* parent, int width) {
  auto* b = new QPushButton(parent);
  b->setFixedWidth(width);
  return b;
}

// Labelled rows on a grid, so that every field starts in one column however
// long its label is.
class FieldRows {
 public:
  explicit FieldRows(QGridLayout* grid) : _grid(grid) {}
  // The row's field area: fields go in from the left.
  QHBoxLayout* add(const QString& label) {
    _grid->addWidget(new QLabel(label), _rows, 0);
    auto* h = new QHBoxLayout();
    h->setSpacing(10);
    _grid->addLayout(h, _rows, 1);
    ++_rows;
    return h;
  }

 private:
  QGridLayout* _grid;
  int _rows = 0;
};

}  // namespace

// These names are both the combo box entries and the values stored under chartType, so renaming
// one changes what get_settings returns. Their order gives the indexes that chart_type_index
// returns.
const QStringList& chart_types() {
  static const QStringList types = {QStringLiteral("Hollow Candle"), QStringLiteral("Candlestick"),
                                    QStringLiteral("Line")};
  return types;
}

// An empty theme_mode counts as dark, and text other than "dark", in whatever letter case, gives
// the light look. If a callback is given, it already runs before the constructor returns, so what
// it uses has to be ready by then.
ChartPanelSettingsDialog::ChartPanelSettingsDialog(const QString& theme_mode, const Json& settings,
                                                   const Json& default_settings, PreviewCallback on_preview,
                                                   QWidget* parent)
    : QDialog(parent),
      _dark_mode(theme_mode.isEmpty() || theme_mode.toLower() == QLatin1String("dark")),
      _orig(settings),
      _defaults(default_settings),
      _on_preview(std::move(on_preview)) {
  setWindowTitle(QStringLiteral("Chart Panel Settings"));
  setModal(true);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(10, 10, 10, 10);
  root->setSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Chart Panel"), this);
  heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
  root->addWidget(heading);

  // The tab widget must exist before the pages are built, because _build_theme_tab uses it as
  // their parent.
  _tabs = new QTabWidget(this);
  _tabs->setDocumentMode(true);
  _tabs->setElideMode(Qt::ElideRight);
  _tabs->addTab(_build_theme_tab(_light, part_of(settings, "light")), QStringLiteral("Day"));
  _tabs->addTab(_build_theme_tab(_dark, part_of(settings, "dark")), QStringLiteral("Night"));

  auto* shared = new QWidget(_tabs);
  auto* sl = new QVBoxLayout(shared);
  sl->setContentsMargins(8, 8, 8, 8);
  sl->setSpacing(8);
  _show_price_time_bar = new QCheckBox(QStringLiteral("Show Price/Time bars"), shared);
  _tools_open = new QCheckBox(QStringLiteral("Tools panel open on load"), shared);
  _show_grid = new QCheckBox(QStringLiteral("Show grid"), shared);
  for (QCheckBox* c : {_show_price_time_bar, _tools_open, _show_grid}) sl->addWidget(c);
  sl->addStretch(1);
  _tabs->addTab(shared, QStringLiteral("Shared"));
  root->addWidget(_tabs, 1);

  _load_shared_boxes(part_of(settings, "shared"));

  // Relies on the order of the addTab calls: Day is 0 and Night is 1.
  _tabs->setCurrentIndex(_dark_mode ? 1 : 0);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _reset_button = new QPushButton(QStringLiteral("Reset"), this);
  _cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
  _save_button = new QPushButton(QStringLiteral("Save"), this);
  _save_button->setDefault(true);
  for (QPushButton* b : {_reset_button, _cancel_button, _save_button}) buttons->addWidget(b);
  root->addLayout(buttons);

  connect(_reset_button, &QPushButton::clicked, this, [this] { guarded([this] { _on_reset(); }); });
  connect(_cancel_button, &QPushButton::clicked, this, [this] { _on_cancel(); });
  // Nothing is written here; get_settings still reads the widgets after the dialog closes.
  connect(_save_button, &QPushButton::clicked, this, &QDialog::accept);

  // Connected only now that the widgets exist and are filled. A signal sent earlier would run
  // get_settings, which reads both tabs and the shared boxes, while some of those pointers are
  // still null.
  _connect_previews(_light);
  _connect_previews(_dark);
  for (QCheckBox* c : {_show_price_time_bar, _tools_open, _show_grid}) {
    connect(c, &QCheckBox::toggled, this, [this] { _preview(); });
  }

  _apply_theme_style();
  _preview();
}

// Creates one theme page, stores its widgets in tab and fills them from part. The pointers in tab
// own nothing: the page is the widgets' parent, and Qt deletes them with it.
QWidget* ChartPanelSettingsDialog::_build_theme_tab(ThemeTab& tab, const Json& part) {
  auto* page = new QWidget(_tabs);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(8);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  FieldRows rows(grid);

  QHBoxLayout* r = rows.add(QStringLiteral("Chart Type"));
  tab.chart_type = new BetterComboBox(page);
  tab.chart_type->addItems(chart_types());
  tab.chart_type->setFixedWidth(160);
  r->addWidget(tab.chart_type);
  r->addStretch(1);

  // Takes the button pointer by reference so that the new button lands in the ThemeTab member, and
  // returns the row so that the grid line can add its opacity box to it.
  const auto color_row = [&](const QString& label, QPushButton*& button) {
    QHBoxLayout* h = rows.add(label);
    button = color_button(page, 120);
    h->addWidget(button);
    return h;
  };
  color_row(QStringLiteral("Up candle"), tab.up)->addStretch(1);
  color_row(QStringLiteral("Down candle"), tab.down)->addStretch(1);
  color_row(QStringLiteral("Price/Time text"), tab.price_time_text)->addStretch(1);
  color_row(QStringLiteral("Background"), tab.background)->addStretch(1);
  QHBoxLayout* grid_row = color_row(QStringLiteral("Grid line"), tab.grid);
  grid_row->addWidget(new QLabel(QStringLiteral("Opacity"), page));
  tab.grid_opacity = new QDoubleSpinBox(page);
  tab.grid_opacity->setRange(0.0, 1.0);
  tab.grid_opacity->setSingleStep(0.05);
  // Two decimals are kept, so a stored opacity of 0.064 becomes 0.06 when loaded.
  tab.grid_opacity->setDecimals(2);
  tab.grid_opacity->setFixedWidth(90);
  grid_row->addWidget(tab.grid_opacity);
  grid_row->addStretch(1);

  QHBoxLayout* w = rows.add(QStringLiteral("Grid thickness"));
  tab.grid_width = new QSpinBox(page);
  tab.grid_width->setRange(MIN_GRID_LINE_WIDTH, MAX_GRID_LINE_WIDTH);
  tab.grid_width->setFixedWidth(80);
  w->addWidget(tab.grid_width);
  w->addStretch(1);

  color_row(QStringLiteral("Last price box text"), tab.last_price_text)->addStretch(1);
  v->addStretch(1);

  // Opening values: a missing colour shows white, an empty grid black at 1.
  tab.chart_type->setCurrentIndex(chart_type_index(part));
  const QString white = QStringLiteral("#ffffff");
  _btn_color(tab.up, color_text(part, "upColor", white));
  _btn_color(tab.down, color_text(part, "downColor", white));
  _btn_color(tab.price_time_text, color_text(part, "priceTimeTextColor", white));
  _btn_color(tab.background, color_text(part, "backgroundColor", white));
  // A button holds a colour without alpha, so the grid's CSS text is split: from rgba(0,0,0,0.06)
  // the 0.06 goes to the opacity box and the base colour to the button. _theme_values joins them
  // again.
  const auto [base, alpha] = _parse_css_color_and_alpha(color_text(part, "gridColor", QString()));
  _btn_color(tab.grid, base);
  tab.grid_opacity->setValue(alpha);
  tab.grid_width->setValue(grid_width_of(part));
  _btn_color(tab.last_price_text, color_text(part, "lastPriceBoxTextColor", white));
  return page;
}

// Runs after _build_theme_tab has filled the tab, as connecting needs real widgets. The combo box
// and the spin boxes also signal when code changes their value, so _set_all causes previews along
// the way.
void ChartPanelSettingsDialog::_connect_previews(ThemeTab& tab) {
  connect(tab.chart_type, &QComboBox::currentIndexChanged, this, [this] { _preview(); });
  connect(tab.grid_opacity, &QDoubleSpinBox::valueChanged, this, [this] { _preview(); });
  connect(tab.grid_width, &QSpinBox::valueChanged, this, [this] { _preview(); });
  for (QPushButton* b : {tab.up, tab.down, tab.price_time_text, tab.background, tab.grid, tab.last_price_text}) {
    connect(b, &QPushButton::clicked, this, [this, b] {
      guarded([&] { _pick_color(b); });
      _preview();
    });
  }
}

// The text written here is the stored value, not just a label, and get_settings reads it back. It
// is put in upper case, so "#26a69a" comes back as "#26A69A" and equals the loaded text only if
// case is ignored.
void ChartPanelSettingsDialog::_btn_color(QPushButton* button, const QString& color) {
  const QString shown = color.isEmpty() ? QStringLiteral("#FFFFFF") : color.toUpper();
  button->setText(shown);
  // The background comes from the parsed colour, so no stored text can reach
  // the style sheet as anything but a colour.
  const QString fill = _parse_css_color_and_alpha(shown).first;
  // The text takes the swatch rule of the drawing tools' colour buttons, so
  // it reads on white, yellow and black alike.
  const QString ink = swatch_text_color(QColor(fill)).name();
  // A style sheet on the button itself takes precedence over the dialog's QPushButton rules, so
  // the swatch keeps its colour in both themes.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid rgba(0,0,0,64); "
                                       "border-radius: 6px; padding: 2px 6px; }")
                            .arg(fill, ink));
}

void ChartPanelSettingsDialog::_pick_color(QPushButton* button) {
  if (button == nullptr) return;
  const QString current = button->text().trimmed();
  ColorPickRequest request;
  request.parent = this;
  request.initial = QColor(current.isEmpty() ? QStringLiteral("#ffffff") : current);
  request.title = QStringLiteral("Select color");
  // The grid's opacity has its own box, and the other colours are stored without one.
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  if (!chosen) return;
  _btn_color(button, chosen->name(QColor::HexRgb).toUpper());
  _preview();
}

// Writes the same eight keys that normalize_theme reads, so a key added to one has to be added to
// the other. Values that were missing when loaded are written out as the fallback their widget
// showed.
Json ChartPanelSettingsDialog::_theme_values(const ThemeTab& tab) const {
  Json part = Json::object();
  part["chartType"] = tab.chart_type->currentText().toStdString();
  part["upColor"] = tab.up->text().trimmed().toStdString();
  part["downColor"] = tab.down->text().trimmed().toStdString();
  part["priceTimeTextColor"] = tab.price_time_text->text().trimmed().toStdString();
  part["backgroundColor"] = tab.background->text().trimmed().toStdString();
  double opacity = tab.grid_opacity->value();
  if (!std::isfinite(opacity)) opacity = 1.0;
  part["gridColor"] = _to_rgba(tab.grid->text(), opacity).toStdString();
  part["gridLineWidth"] = tab.grid_width->value();
  part["lastPriceBoxTextColor"] = tab.last_price_text->text().trimmed().toStdString();
  return part;
}

Json ChartPanelSettingsDialog::get_settings() const {
  Json out = Json::object();
  out["light"] = _theme_values(_light);
  out["dark"] = _theme_values(_dark);
  Json shared = Json::object();
  // No widget shows the zoom, so it is carried over from the opening record: 150.7 becomes 150,
  // and a missing or unreadable value becomes 200. It is not clamped here; 350 stays 350 until
  // normalize_settings limits it to 200.
  const Json* zoom = member(part_of(_orig, "shared"), "defaultZoom");
  shared["defaultZoom"] = zoom ? settings_whole_number(*zoom).value_or(DEFAULT_ZOOM_BARS) : DEFAULT_ZOOM_BARS;
  shared["showPriceTimeBar"] = _show_price_time_bar->isChecked();
  shared["toolsOpen"] = _tools_open->isChecked();
  shared["showGrid"] = _show_grid->isChecked();
  out["shared"] = std::move(shared);
  return out;
}

void ChartPanelSettingsDialog::_preview() {
  if (!_on_preview) return;
  guarded([this] { _on_preview(get_settings()); });
}

// Refills a tab that already exists. Unlike the opening fill, a missing colour takes a default of
// its own here instead of white, and night decides only the grid fallback: faint white lines for
// night, faint black ones for day.
void ChartPanelSettingsDialog::_load_theme_tab(ThemeTab& tab, const Json& part, bool night) {
  tab.chart_type->setCurrentIndex(chart_type_index(part));
  _btn_color(tab.up, color_text(part, "upColor", QStringLiteral("#26a69a")));
  _btn_color(tab.down, color_text(part, "downColor", QStringLiteral("#ef5350")));
  _btn_color(tab.price_time_text, color_text(part, "priceTimeTextColor", QStringLiteral("#111827")));
  _btn_color(tab.background, color_text(part, "backgroundColor", QStringLiteral("#ffffff")));
  const QString grid_fallback =
      night ? QStringLiteral("rgba(255,255,255,0.06)") : QStringLiteral("rgba(0,0,0,0.06)");
  const auto [base, alpha] = _parse_css_color_and_alpha(color_text(part, "gridColor", grid_fallback));
  _btn_color(tab.grid, base);
  // A NaN or infinite alpha has no place in the box's range, so it counts as fully opaque.
  tab.grid_opacity->setValue(std::isfinite(alpha) ? alpha : 1.0);
  tab.grid_width->setValue(grid_width_of(part));
  _btn_color(tab.last_price_text, color_text(part, "lastPriceBoxTextColor", QStringLiteral("#ffffff")));
}

// Works on an empty record too: part_of turns missing parts into empty objects, and the loaders
// use their fallbacks. Callers preview afterwards, because changed button texts send no signal.
void ChartPanelSettingsDialog::_set_all(const Json& s) {
  _load_theme_tab(_light, part_of(s, "light"), false);
  _load_theme_tab(_dark, part_of(s, "dark"), true);
  _load_shared_boxes(part_of(s, "shared"));
}

// Each box by the truth value of its key, checked when the key is absent.
void ChartPanelSettingsDialog::_load_shared_boxes(const Json& shared) {
  const auto flag = [&](const char* key) {
    const Json* v = member(shared, key);
    return v == nullptr ? true : json_truthy(*v);
  };
  _show_price_time_bar->setChecked(flag("showPriceTimeBar"));
  _tools_open->setChecked(flag("toolsOpen"));
  _show_grid->setChecked(flag("showGrid"));
}

// _orig stays as it was, so Cancel after Reset still returns to the opening values.
void ChartPanelSettingsDialog::_on_reset() {
  _set_all(_defaults);
  _preview();
}

void ChartPanelSettingsDialog::_on_cancel() {
  // The opening values are loaded and previewed before reject, so the callback gets them while the
  // dialog is still open. They pass through the widgets, which means the callback receives
  // get_settings output and not _orig itself.
  guarded([this] {
    _set_all(_orig);
    _preview();
  });
  reject();
}

void ChartPanelSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  guarded([this] { _place_on_screen(); });
}

void ChartPanelSettingsDialog::_place_on_screen() {
  // Sizing comes first, because the vertical position is computed from height().
  adjustSize();
  QScreen* screen = this->screen();
  // The parent's screen is the second choice; with neither, the position is left alone.
  if (screen == nullptr && parentWidget() != nullptr) screen = parentWidget()->screen();
  if (screen == nullptr) return;
  const QRect avail = screen->availableGeometry();
  const int x = avail.left() + 40;
  // Centres vertically but stays at least 20 pixels below the top. With a free area 1040 high
  // starting at 0, a dialog 500 high lands at 520 - 250 = 270; one 1100 high would get 520 - 550 =
  // -30 and is held at 20.
  const int y = std::max(avail.top() + avail.height() / 2 - height() / 2, avail.top() + 20);
  move(x, y);
}

// Called once, from the constructor, so the look stays with the mode the dialog was opened in.
void ChartPanelSettingsDialog::_apply_theme_style() {
  QString css;
  if (_dark_mode) {
    // Qt reads a whole-number alpha out of 255, so 31 is about 12 percent.
    css = QStringLiteral(
        "QDialog { background: #0a0d12; color: #FFD54A; }"
        "QLabel, QCheckBox { color: #FFD54A; }"
        "QTabWidget::pane { border: 1px solid rgba(255,255,255,31); border-radius: 10px; }"
        "QTabBar::tab { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,31);"
        " padding: 6px 10px; border-radius: 10px; margin-right: 6px; color: #FFD54A; }"
        "QTabBar::tab:selected { border: 1px solid #FFD54A; }"
        "QComboBox { background: #000000; color: #FFD54A; border: 1px solid rgba(255,255,255,41);"
        " border-radius: 8px; padding: 3px 8px; }"
        "QComboBox QAbstractItemView { background: #000000; color: #FFD54A;"
        " selection-background-color: #1a1a1a; selection-color: #FFD54A; }"
        "QSpinBox, QDoubleSpinBox { background: #000000; color: #FFD54A; border: 1px solid rgba(255,255,255,41);"
        " border-radius: 8px; padding: 2px 6px; }"
        "QCheckBox { spacing: 8px; }"
        "QPushButton { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,41);"
        " border-radius: 10px; padding: 4px 10px; color: #FFD54A; }"
        "QPushButton:default { border: 1px solid #FFD54A; }");
  } else {
    // Both branches style the same selectors; a rule added to one needs its counterpart in the
    // other.
    css = QStringLiteral(
        "QDialog { background: #ffffff; color: #0b0f14; }"
        "QLabel, QCheckBox { color: #0b0f14; }"
        "QTabWidget::pane { border: 1px solid rgba(0,0,0,31); border-radius: 10px; }"
        "QTabBar::tab { background: rgba(0,0,0,8); border: 1px solid rgba(0,0,0,31);"
        " padding: 6px 10px; border-radius: 10px; margin-right: 6px; color: #0b0f14; }"
        "QTabBar::tab:selected { border: 1px solid #87CEEB; }"
        "QComboBox { background: #ffffff; color: #000000; border: 1px solid rgba(0,0,0,41);"
        " border-radius: 8px; padding: 3px 8px; }"
        "QComboBox QAbstractItemView { background: #ffffff; color: #000000;"
        " selection-background-color: #e6f4ff; selection-color: #000000; }"
        "QSpinBox, QDoubleSpinBox { background: #ffffff; color: #000000; border: 1px solid rgba(0,0,0,41);"
        " border-radius: 8px; padding: 2px 6px; }"
        "QCheckBox { spacing: 8px; }"
        "QPushButton { background: rgba(0,0,0,8); border: 1px solid rgba(0,0,0,36);"
        " border-radius: 10px; padding: 4px 10px; color: #0b0f14; }"
        "QPushButton:default { border: 1px solid #0b0f14; }");
  }
  setStyleSheet(css);
}

}  // namespace orvanta

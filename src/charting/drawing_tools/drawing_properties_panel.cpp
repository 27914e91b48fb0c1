/*
 * Runs the floating toolbar of quick settings for a drawing: colours, width, dash, opacity,
 * extension, border, lock, delete and templates. The controls are built once; set_state() then
 * shows those that fit the drawing's capabilities and loads its style into them. User actions
 * leave as request signals for the owner to carry out, and nothing here edits a drawing. While
 * set_state() runs, _updating is on and the handlers ignore the changes it causes, so loading a
 * drawing is not mistaken for editing it. The panel can be dragged by its two grips within its
 * parent.
 */
#include "charting/drawing_tools/drawing_properties_panel.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/line_style_combo.h"
#include "charting/drawing_tools/template_combo_box.h"
#include "charting/drawings/drawing_properties.h"
#include "widgets/color_picker.h"
#include "widgets/non_wrapping_double_spin_box.h"

namespace orvanta {

namespace {

// Returns the text as stored, untrimmed. A map that is not an object, a missing key and a value
// that is not text all give an empty string.
QString text_of(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// Handles keys that come from the capabilities. An empty key means that the drawing has no such
// colour and gives empty text, so first_nonempty() moves on to its next candidate.
QString text_of(const Json& map, const QString& key) { return key.isEmpty() ? QString() : text_of(map, key.toUtf8().constData()); }

// Null and unreadable types give the fallback, and a number counts as on unless it is zero.
bool flag_of(const Json& map, const char* key, bool fallback) {
  if (!map.is_object()) return fallback;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  return fallback;
}

// Accepts real JSON numbers only: the text "3" counts as missing here.
std::optional<double> number_of(const Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Blank strings are skipped and the winner is trimmed; white is returned if nothing is left.
QString first_nonempty(std::initializer_list<QString> texts) {
  for (const QString& t : texts) {
    if (!t.trimmed().isEmpty()) return t.trimmed();
  }
  return QStringLiteral("#ffffff");
}

// Both grips share one object name, so a single style rule covers them. A plain QLabel does not
// take mouse presses itself, which lets them reach the panel's own handlers.
QLabel* make_grip(QWidget* parent) {
  auto* grip = new QLabel(QStringLiteral("::"), parent);
  grip->setObjectName(QStringLiteral("drawingPropertiesGrip"));
  grip->setAlignment(Qt::AlignCenter);
  grip->setMinimumWidth(14);
  grip->setCursor(Qt::OpenHandCursor);
  return grip;
}

QToolButton* make_small_button(QWidget* parent, bool checkable) {
  auto* b = new QToolButton(parent);
  b->setFixedSize(17, 22);
  b->setCheckable(checkable);
  b->setAutoRaise(false);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QString bar_style(bool light) {
  const QString bg = light ? QStringLiteral("rgba(255,255,255,238)") : QStringLiteral("rgba(16,19,22,232)");
  const QString border = light ? QStringLiteral("rgba(0,0,0,30)") : QStringLiteral("rgba(255,255,255,30)");
  const QString text = light ? QStringLiteral("#0f172a") : QStringLiteral("#f8fafc");
  const QString input_bg = light ? QStringLiteral("rgba(0,0,0,0.03)") : QStringLiteral("rgba(255,255,255,0.05)");
  const QString input_border = light ? QStringLiteral("rgba(0,0,0,20)") : QStringLiteral("rgba(255,255,255,18)");
  const QString hover = light ? QStringLiteral("rgba(0,0,0,0.05)") : QStringLiteral("rgba(255,255,255,0.08)");
  const QString checked = light ? QStringLiteral("#6b7280") : QStringLiteral("#d4af37");
  // Only the frame and grip rules name an object; the others match by type and so reach every such
  // widget inside the panel. All seven values go into one arg() call, and a repeated marker such
  // as %3 is replaced everywhere.
  return QStringLiteral(
             "QFrame#drawingPropertiesPanel { background: %1; border: 1px solid %2; border-radius: 12px; }"
             "QLabel#drawingPropertiesGrip { color: %3; font-weight: 800; padding: 0px 2px; font-size: 12px; }"
             "QComboBox, QDoubleSpinBox { background: %4; border: 1px solid %5; border-radius: 8px;"
             " padding: 2px 7px; min-height: 26px; color: %3; }"
             "QToolButton { background: %4; border: 1px solid %5; border-radius: 8px; min-width: 17px;"
             " min-height: 22px; color: %3; }"
             "QToolButton:hover { background: %6; }"
             "QToolButton:checked { border: 1px solid %7; background: %6; }")
      .arg(bg, border, text, input_bg, input_border, hover, checked);
}

}  // namespace

DrawingPropertiesPanel::DrawingPropertiesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("drawingPropertiesPanel"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFrameShape(QFrame::StyledPanel);
  // Has to run before set_theme(), which uses the template combo made here. The panel starts
  // hidden, so its owner must show it.
  _build();
  set_theme(QStringLiteral("dark"));
  hide();
}

void DrawingPropertiesPanel::_build() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(4);

  _left_grip = make_grip(this);
  _template_combo = new TemplateComboBox(this);
  _template_combo->setMinimumWidth(152);
  _template_combo->setFixedHeight(CONTROL_HEIGHT);
  _color_btn = new ColorSwatchButton(QStringLiteral("#ffffff"), this);
  _color_btn->setDisplayLabel(QStringLiteral("CL"));
  _color_btn->setFixedSize(46, 28);
  _secondary_color_btn = new ColorSwatchButton(QStringLiteral("#ffffff"), this);
  _secondary_color_btn->setDisplayLabel(QStringLiteral("CL"));
  _secondary_color_btn->setFixedSize(46, 28);

  _width_combo = new QComboBox(this);
  // The item data is the plain number, which is what set_state() searches for and the width
  // handler sends.
  for (int w = 1; w <= 8; ++w) _width_combo->addItem(QStringLiteral("%1px").arg(w), w);
  _width_combo->setFixedHeight(CONTROL_HEIGHT);
  _dash_combo = new QComboBox(this);
  populate_line_style_combo(_dash_combo);
  _dash_combo->setFixedHeight(CONTROL_HEIGHT);

  _opacity_spin = new NonWrappingDoubleSpinBox(this);
  _opacity_spin->setRange(0.0, 1.0);
  _opacity_spin->setWrapping(false);
  // With keyboard tracking off, typing 0.35 sends one request when the entry is finished, not one
  // for each digit.
  _opacity_spin->setKeyboardTracking(false);
  _opacity_spin->setSingleStep(0.05);
  _opacity_spin->setDecimals(2);
  _opacity_spin->setSuffix(QStringLiteral(" op"));
  _opacity_spin->setFixedHeight(CONTROL_HEIGHT);

  _extend_combo = new QComboBox(this);
  // The visible word and the stored value differ here: "Edge" stands for "none".
  _extend_combo->addItem(QStringLiteral("Edge"), QStringLiteral("none"));
  _extend_combo->addItem(QStringLiteral("Left"), QStringLiteral("left"));
  _extend_combo->addItem(QStringLiteral("Right"), QStringLiteral("right"));
  _extend_combo->addItem(QStringLiteral("Both"), QStringLiteral("both"));
  _extend_combo->setFixedHeight(CONTROL_HEIGHT);

  _border_btn = new QToolButton(this);
  _border_btn->setText(QStringLiteral("BD"));
  _border_btn->setCheckable(true);
  _border_btn->setChecked(true);
  _border_btn->setFixedHeight(CONTROL_HEIGHT);
  _border_btn->setMinimumWidth(34);
  _properties_btn = make_small_button(this, false);
  _lock_btn = make_small_button(this, true);
  _delete_btn = make_small_button(this, false);
  _right_grip = make_grip(this);

  row->addWidget(_left_grip, 0, Qt::AlignLeft | Qt::AlignVCenter);
  for (QWidget* w : std::initializer_list<QWidget*>{_template_combo, _color_btn, _secondary_color_btn, _width_combo,
                                                    _dash_combo, _opacity_spin, _extend_combo, _border_btn,
                                                    _properties_btn, _lock_btn, _delete_btn}) {
    row->addWidget(w, 0, Qt::AlignVCenter);
  }
  row->addWidget(_right_grip, 0, Qt::AlignRight | Qt::AlignVCenter);

  _border_timer = new QTimer(this);
  _border_timer->setSingleShot(true);
  _border_timer->setInterval(BORDER_DEBOUNCE_MS);
  // Sends the last state recorded by _on_border_toggled(), not each toggle. Connections start only
  // from here on, after the controls got their first values, so building the panel emits no
  // requests.
  connect(_border_timer, &QTimer::timeout, this, [this] { emit border_visibility_requested(_pending_border_checked); });

  // The picker already emits from a zero-delay shot.
  connect(_template_combo, &TemplateComboBox::template_selected, this, &DrawingPropertiesPanel::template_selected);
  connect(_template_combo, &TemplateComboBox::save_requested, this, &DrawingPropertiesPanel::template_save_requested);
  connect(_template_combo, &TemplateComboBox::reset_requested, this, &DrawingPropertiesPanel::template_reset_requested);
  connect(_template_combo, &TemplateComboBox::delete_requested, this,
          &DrawingPropertiesPanel::template_delete_requested);

  connect(_color_btn, &QPushButton::clicked, this, [this] {
    if (!_updating) _choose_color(false);
  });
  connect(_secondary_color_btn, &QPushButton::clicked, this, [this] {
    if (!_updating) _choose_color(true);
  });
  connect(_width_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (_updating) return;
    bool ok = false;
    int w = _width_combo->itemData(index).toInt(&ok);
    // An index without a number in its data, such as -1 for no selection, asks for a width of 2.
    if (!ok) w = 2;
    emit width_requested(std::max(1, w));
  });
  connect(_dash_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (_updating) return;
    QString id = _dash_combo->itemData(index).toString();
    if (id.isEmpty()) id = LINE_STYLE_SOLID_ID;
    emit dash_requested(id);
  });
  connect(_opacity_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (_updating) return;
    emit opacity_requested(std::clamp(value, 0.0, 1.0));
  });
  connect(_extend_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (_updating) return;
    QString side = _extend_combo->itemData(index).toString();
    if (side.isEmpty()) side = QStringLiteral("none");
    emit extend_requested(side);
  });
  // toggled also fires when set_state() calls setChecked(), so the handler needs its _updating
  // test. The lock button uses clicked, which setChecked() does not emit.
  connect(_border_btn, &QToolButton::toggled, this, [this](bool checked) { _on_border_toggled(checked); });
  connect(_lock_btn, &QToolButton::clicked, this, [this] {
    if (!_updating) emit lock_requested();
  });
  connect(_delete_btn, &QToolButton::clicked, this, [this] {
    if (!_updating) emit delete_requested();
  });
  connect(_properties_btn, &QToolButton::clicked, this, [this] {
    if (!_updating) emit properties_requested();
  });
}

void DrawingPropertiesPanel::set_theme(const QString& theme) {
  // Anything but "light", after trimming and lower-casing, selects the dark theme.
  _theme = theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  _template_combo->set_theme(_theme);
  setStyleSheet(bar_style(_theme == QLatin1String("light")));
}

void DrawingPropertiesPanel::set_icons(const QMap<QString, QIcon>& icons) {
  // A name missing from the map gives an empty icon. The delete icon is shared with the template
  // combo.
  const QIcon del = icons.value(QStringLiteral("delete"));
  _template_combo->set_delete_icon(del);
  _delete_btn->setIcon(del);
  _delete_btn->setIconSize(QSize(16, 16));
  _lock_btn->setIcon(icons.value(QStringLiteral("lock")));
  _lock_btn->setIconSize(QSize(16, 16));
  _properties_btn->setIcon(icons.value(QStringLiteral("properties")));
  _properties_btn->setIconSize(QSize(14, 14));
}

void DrawingPropertiesPanel::set_state(const QString& kind, const Json& style, bool locked, const Json& capabilities,
                                       const Json& templates, int selected_template_id) {
  _state = Json{{"kind", kind.toStdString()},         {"style", style},
                {"locked", locked},                   {"capabilities", capabilities},
                {"templates", templates},             {"selected_template_id", selected_template_id}};
  // The earlier value is restored at the end instead of plain false, so a call made while an
  // update is already running does not end that update's protection early.
  const bool was_updating = _updating;
  _updating = true;

  const QString color_key = text_of(capabilities, "color_key").trimmed();
  const QString secondary_key = text_of(capabilities, "secondary_color_key").trimmed();
  // Templates are shown unless the capabilities switch them off. The other controls need their
  // flag set to on, and the colour buttons need a key to be named.
  _template_combo->setVisible(flag_of(capabilities, "template", true));
  _color_btn->setVisible(!color_key.isEmpty());
  _secondary_color_btn->setVisible(!secondary_key.isEmpty());
  _width_combo->setVisible(flag_of(capabilities, "line_width", false));
  _dash_combo->setVisible(flag_of(capabilities, "dash", false));
  _opacity_spin->setVisible(flag_of(capabilities, "opacity", false));
  _extend_combo->setVisible(flag_of(capabilities, "extend_side", false));
  _border_btn->setVisible(flag_of(capabilities, "border_visibility", false));
  _properties_btn->setVisible(flag_of(capabilities, "properties", false));

  // The comparison ignores case, so "bgColor" and "fillColor" both label the button BG instead of
  // CL.
  const QString lowered_key = color_key.toLower();
  const bool background = lowered_key == QLatin1String("bgcolor") || lowered_key == QLatin1String("fillcolor") ||
                          lowered_key == QLatin1String("backgroundcolor");
  _color_btn->setDisplayLabel(background ? QStringLiteral("BG") : QStringLiteral("CL"));

  // Also the colour the picker opens with. The drawing's own key comes first, then stroke colour,
  // then text colour.
  _current_color =
      first_nonempty({text_of(style, color_key), text_of(style, "strokeColor"), text_of(style, "textColor")});
  _color_btn->setColor(_current_color);
  // Ends with _current_color as its last candidate, so the main colour has to be settled first.
  _secondary_color = first_nonempty({text_of(style, secondary_key), text_of(style, "strokeColor"), _current_color});
  _secondary_color_btn->setColor(_secondary_color);
  _secondary_color_btn->setDisplayLabel(QStringLiteral("CL"));

  int width = 2;
  if (const std::optional<double> w = number_of(style, "lineWidth")) {
    // Fractions are cut off before the range check: 2.9 gives 2, 12 gives 8 and -3 gives 1.
    // Anything that cuts to zero, such as 0.4, is treated like a missing width and gives 2.
    const double t = std::trunc(*w);
    width = t == 0.0 ? 2 : static_cast<int>(std::clamp(t, 1.0, 8.0));
  }
  width = std::clamp(width, 1, 8);
  const int width_index = _width_combo->findData(width);
  _width_combo->setCurrentIndex(width_index >= 0 ? width_index : 0);

  // The key is tested first because operator[] on a const object requires it to exist.
  const Json dash = style.is_object() && style.contains("dash") ? style["dash"] : Json();
  const int dash_index = _dash_combo->findData(line_style_id_for_dash(dash));
  _dash_combo->setCurrentIndex(dash_index >= 0 ? dash_index : 0);

  // Fill opacity may go down to 0 and falls back to "opacity", then to 0.18. Other drawings show
  // at least 0.05, so a stored 0 appears as 0.05, and a missing value as 1.
  if (text_of(capabilities, "opacity_key") == QLatin1String("fillOpacity")) {
    std::optional<double> o = number_of(style, "fillOpacity");
    if (!o) o = number_of(style, "opacity");
    _opacity_spin->setValue(std::clamp(o.value_or(0.18), 0.0, 1.0));
  } else {
    _opacity_spin->setValue(std::clamp(number_of(style, "opacity").value_or(1.0), 0.05, 1.0));
  }

  QString side = text_of(style, "extendSide").trimmed().toLower();
  if (side.isEmpty()) side = QStringLiteral("none");
  const int side_index = _extend_combo->findData(side);
  // An unknown side selects the first entry, which is "none".
  _extend_combo->setCurrentIndex(side_index >= 0 ? side_index : 0);

  const bool show_border = flag_of(style, "showBorder", true);
  _border_btn->setChecked(show_border);
  // The tooltip has to be set here as well, because the toggle handler returns early during an
  // update.
  _border_btn->setToolTip(show_border ? QStringLiteral("Hide border") : QStringLiteral("Show border"));

  // The click has already flipped the button by the time lock_requested goes out; this line sets
  // it to the state the owner reports.
  _lock_btn->setChecked(locked);
  _lock_btn->setToolTip(locked ? QStringLiteral("Unlock drawing") : QStringLiteral("Lock drawing"));

  _template_combo->populate(templates, selected_template_id);
  _updating = was_updating;
}

void DrawingPropertiesPanel::_choose_color(bool secondary) {
  ColorPickRequest request;
  request.parent = this;
  request.initial = parse_swatch_color(secondary ? _secondary_color : _current_color);
  request.title = secondary ? QStringLiteral("Choose Border Color") : QStringLiteral("Choose Color");
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  // Without a chosen colour nothing changes and no request is sent.
  if (!chosen) return;
  const QString name = chosen->name(QColor::HexRgb).toLower();
  if (secondary) {
    _secondary_color = name;
    _secondary_color_btn->setColor(name);
    // The button and the remembered colour change at once, while the request waits for the next
    // turn of the event loop, after the click handler has returned. With this as context, the
    // pending call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this, name] { emit secondary_color_requested(name); });
  } else {
    _current_color = name;
    _color_btn->setColor(name);
    QTimer::singleShot(0, this, [this, name] { emit color_requested(name); });
  }
}

void DrawingPropertiesPanel::_on_border_toggled(bool checked) {
  if (_updating) return;
  _border_btn->setToolTip(checked ? QStringLiteral("Hide border") : QStringLiteral("Show border"));
  _pending_border_checked = checked;
  // start() restarts a running timer, so switching off, on and off again quickly sends a single
  // request for off, BORDER_DEBOUNCE_MS after the last toggle.
  _border_timer->start();
}

QSize DrawingPropertiesPanel::sizeHint() const {
  // The maximum is applied last and wins should the two limits conflict.
  return QFrame::sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize());
}

bool DrawingPropertiesPanel::_can_start_drag(const QPoint& local) const {
  const QWidget* child = childAt(local);
  // Only the grips start a drag; gaps between the controls and the controls themselves do not.
  return child && (child == _left_grip || child == _right_grip);
}

void DrawingPropertiesPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _can_start_drag(event->position().toPoint())) {
    _dragging = true;
    // Positions are kept in screen coordinates, since local ones would shift along with the panel
    // as it moves under the cursor.
    _drag_start_global = event->globalPosition().toPoint();
    _drag_start_pos = pos();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QFrame::mousePressEvent(event);
}

void DrawingPropertiesPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) {
    QFrame::mouseMoveEvent(event);
    return;
  }
  QPoint next = _drag_start_pos + (event->globalPosition().toPoint() - _drag_start_global);
  if (QWidget* p = parentWidget()) {
    // Keeps the whole panel inside its parent. With a parent 800 wide and a panel of 300, x runs
    // from 0 to 500, so a drag from 100 by +450 stops at 500. The inner max keeps the upper bound
    // from falling below 0, which std::clamp requires, and pins an oversized panel to 0. Without a
    // parent there is no limit.
    next.setX(std::clamp(next.x(), 0, std::max(0, p->width() - width())));
    next.setY(std::clamp(next.y(), 0, std::max(0, p->height() - height())));
  }
  move(next);
  // Reports the clamped position on every mouse move, so a listener sees where the panel really
  // is.
  emit position_changed(next.x(), next.y());
  event->accept();
}

void DrawingPropertiesPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging) {
    QFrame::mouseReleaseEvent(event);
    return;
  }
  // Any button release ends the drag, and the final position is reported once more even if the
  // mouse never moved.
  _dragging = false;
  unsetCursor();
  emit position_changed(x(), y());
  event->accept();
}

}  // namespace orvanta

/*
 * Builds the modal form for one drawing's text, font, colour, line and level settings, and turns
 * what the user leaves in it into a JSON result. The constructor copies the style, adds the rows
 * for the kind and files each row's input in _controls under its style key; a kind without rows
 * gets only the buttons. That map is the link between building and reading: the swatch clicks, the
 * level reset and result_payload() all find their widgets through it. The free helpers read the
 * stored JSON leniently and give a fallback where a member is missing or unreadable.
 */
#include "charting/drawing_tools/drawing_properties_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/fib_levels_editor.h"
#include "charting/drawing_tools/line_style_combo.h"
#include "charting/drawing_tools/rr_tp_levels_editor.h"
#include "charting/drawings/drawing_properties.h"
#include "widgets/color_picker.h"
#include "widgets/search_combo_box.h"

namespace orvanta {

namespace {

// Last fallback for the guide and entry colours, and the colour of reset Fibonacci levels when the
// guide swatch has no name to give.
const QString GUIDE_COLOR = QStringLiteral("#d4af37");
// Used both as the dialog's object name and in the selectors of _apply_theme(); the two must agree
// or no rule of the sheet matches.
const char* const OBJECT_NAME = "drawingPropertiesDialog";
const double FIB_DEFAULT_VALUES[] = {0.0, 0.236, 0.382, 0.5, 0.618, 1.0};
// Take-profit values stop at 100, so more rows than that could only repeat it;
// a corrupt count must not build millions of rows.
constexpr int MAX_TP_LEVELS = 100;

// The pointer refers into object, so it holds only while object lives and is not changed. A stored
// null is returned as a member; callers that treat null as absent test for it themselves.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A text member as stored (untrimmed); empty when absent or not text.
QString raw_text(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

QString trimmed_text(const Json& object, const char* key) { return raw_text(object, key).trimmed(); }

// Blank counts as absent: a stored "  " gives the fallback, and " #fff " comes back as "#fff".
QString text_or(const Json& object, const char* key, const QString& fallback) {
  const QString t = trimmed_text(object, key);
  return t.isEmpty() ? fallback : t;
}

std::optional<double> number_of(const Json& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (value.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// A missing, zero or unreadable number gives the fallback.
int int_or(const Json& object, const char* key, int fallback) {
  const Json* v = member(object, key);
  const std::optional<double> d = v ? number_of(*v) : std::nullopt;
  if (!d || *d == 0.0) return fallback;
  // The clamp comes before the cast because converting a double outside the range of int is
  // undefined. Rounding goes to the nearest whole number, so 12.6 gives 13.
  return static_cast<int>(std::clamp(std::round(*d), -1e9, 1e9));
}

// Only a stored false or a zero number switches the flag off. Absent, null and any other type
// count as true, so even the text "false" gives true.
bool flag_or_true(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v || v->is_null()) return true;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  return true;
}

// Level entries as the editors take them; entries without a readable value
// are dropped.
Json normalized_levels(const Json& source, const std::optional<QString>& color) {
  // Order and duplicates are kept, and plain numbers are accepted next to objects. With a colour
  // of "#d4af37", the list [0.5, {"level": "0.618", "visible": 0}, {"value": "x"}] becomes two
  // entries: 0.5 visible and 0.618 hidden, both in that colour; the third is dropped.
  Json out = Json::array();
  if (!source.is_array()) return out;
  for (const Json& entry : source) {
    std::optional<double> value;
    bool visible = true;
    QString entry_color;
    if (entry.is_object()) {
      const Json* v = member(entry, "value");
      // "level" is consulted only when "value" is absent or null. A "value" that is present but
      // unreadable drops the entry even if "level" holds a number.
      if (!v || v->is_null()) v = member(entry, "level");
      value = v ? number_of(*v) : std::nullopt;
      const Json* vis = member(entry, "visible");
      if (vis && vis->is_boolean()) visible = vis->get<bool>();
      if (vis && vis->is_number()) visible = vis->get<double>() != 0.0;
      entry_color = trimmed_text(entry, "color");
    } else {
      value = number_of(entry);
    }
    if (!value) continue;
    Json level{{"value", *value}, {"visible", visible}};
    // Without a colour argument the entries carry no "color" key at all, which is how the
    // risk/reward rows ask for them; an entry's own colour is then ignored.
    if (color) level["color"] = (entry_color.isEmpty() ? *color : entry_color).toStdString();
    out.push_back(std::move(level));
  }
  return out;
}

Json default_fib_levels(const QString& color) {
  Json out = Json::array();
  for (double v : FIB_DEFAULT_VALUES) out.push_back(Json{{"value", v}, {"visible", true}, {"color", color.toStdString()}});
  return out;
}

// With no current entry the first one stands in, and an empty combo gives an empty string. The
// stored value is the item's data, not its visible label.
QString option_value(const QComboBox* combo) {
  const int index = combo->currentIndex() >= 0 ? combo->currentIndex() : 0;
  return combo->count() > 0 ? combo->itemData(index).toString() : QString();
}

int int_value(const QWidget* control) {
  const auto* box = qobject_cast<const QSpinBox*>(control);
  return box ? box->value() : 0;
}

}  // namespace

// Stops at the first character without a glyph. Blank text is supported by every family, so it
// filters nothing out.
bool _font_supports_sample_text(const QString& family, const QString& text) {
  const QString sample = text.trimmed();
  if (sample.isEmpty()) return true;
  const QFont font(family);
  const QFontMetrics metrics(font);
  // Walking code points rather than QChars keeps a character outside the basic plane, such as an
  // emoji, as one question instead of two surrogate halves.
  for (char32_t cp : sample.toUcs4()) {
    if (QChar::isSpace(cp)) continue;
    const std::pair<QString, uint> key{family, static_cast<uint>(cp)};
    const auto cached = _FONT_CHAR_SUPPORT_CACHE.constFind(key);
    if (cached != _FONT_CHAR_SUPPORT_CACHE.constEnd()) {
      if (!*cached) return false;
      continue;
    }
    // Asks the family's own font, not the fallbacks behind it.
    const bool has = metrics.inFontUcs4(static_cast<uint>(cp));
    // Misses are stored as well as hits, so a family that lacks a character is turned down from
    // the cache the next time any sample contains it.
    _FONT_CHAR_SUPPORT_CACHE.insert(key, has);
    if (!has) return false;
  }
  return true;
}

// The order of the steps matters: the style copy comes before the rows that read it, the rows
// before the loop that wires their swatches, and the theme before the labels and the size hint,
// both of which depend on styled heights. Kind and theme are trimmed and lower-cased; any theme
// but "light" becomes "dark", and a shape that is not an object becomes an empty one.
DrawingPropertiesDialog::DrawingPropertiesDialog(const QString& kind, const Json& shape, const QString& theme,
                                                 QWidget* parent)
    : QDialog(parent),
      _kind(kind.trimmed().toLower()),
      _shape(shape.is_object() ? shape : Json::object()),
      _theme(theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark")) {
  const Json* style = member(_shape, "style");
  _style = style && style->is_object() ? *style : Json::object();
  setObjectName(QString::fromLatin1(OBJECT_NAME));
  setWindowTitle(tool_title(_kind) + QStringLiteral(" Properties"));
  setModal(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 14);
  outer->setSpacing(10);
  _form = new QFormLayout();
  _form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _form->setFormAlignment(Qt::AlignTop);
  _form->setHorizontalSpacing(12);
  _form->setVerticalSpacing(10);
  outer->addLayout(_form);

  if (_kind == QLatin1String("box") || _kind == QLatin1String("circle")) {
    _add_annotation_rows(true);
  } else if (_kind == QLatin1String("hline") || _kind == QLatin1String("vline") || _kind == QLatin1String("trend") ||
             _kind == QLatin1String("ray")) {
    _add_annotation_rows(false);
  } else if (_kind == QLatin1String("text")) {
    _add_text_rows();
  } else if (_kind == QLatin1String("fib")) {
    _add_fib_rows();
  } else if (_kind == QLatin1String("rr")) {
    _add_rr_rows();
  }

  // Runs once, after the rows exist, so a swatch has to be in _controls by now for its click to
  // open the picker.
  for (QWidget* control : std::as_const(_controls)) {
    if (auto* swatch = qobject_cast<ColorSwatchButton*>(control)) {
      connect(swatch, &QPushButton::clicked, this, [this, swatch] { _open_color_dialog_for(swatch); });
    }
  }

  _buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
  // Reset Default has the reset role, so pressing it emits neither accepted nor rejected and the
  // dialog stays open.
  if (_kind == QLatin1String("fib")) {
    _reset_btn = _buttons->addButton(QStringLiteral("Reset Default"), QDialogButtonBox::ResetRole);
    connect(_reset_btn, &QPushButton::clicked, this, [this] { _reset_fib_levels(); });
  }
  connect(_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  outer->addWidget(_buttons);

  _apply_theme();
  _center_labels();
  const QSize hint = sizeHint();
  // The height never starts below 430: a hint of 300 opens at 430, a hint of 610 at 610.
  resize(520, hint.isValid() ? std::max(hint.height(), 430) : 430);
}

// ---- rows per kind ----------------------------------------------------------------------

void DrawingPropertiesDialog::_add_annotation_rows(bool with_placement) {
  // The text is taken untrimmed so that leading and trailing blanks survive a pass through the
  // dialog.
  const QString text = raw_text(_style, "text");
  _form->addRow(QStringLiteral("Text"), _controls["text"] = _text_area(text));
  _form->addRow(QStringLiteral("Text color"), _controls["textColor"] =
                                                  _swatch(text_or(_style, "textColor", QStringLiteral("#d9dde3"))));
  _form->addRow(QStringLiteral("Font size"), _int_box("fontSize", 12, 6, 64));
  // The sample only decides which font families are offered. It is the annotation text, else the
  // drawing's own "text", else "Text"; with a Cyrillic annotation, only families that have those
  // letters are listed.
  QString sample = text.trimmed().isEmpty() ? trimmed_text(_shape, "text") : text;
  if (sample.trimmed().isEmpty()) sample = QStringLiteral("Text");
  _form->addRow(QStringLiteral("Font family"), _controls["fontFamily"] =
                                                   _font_family_combo(sample, raw_text(_style, "fontFamily")));
  _form->addRow(QStringLiteral("Horizontal Align"),
                _controls["textAlign"] = _option_combo({{"Left", "left"}, {"Center", "center"}, {"Right", "right"}},
                                                       text_or(_style, "textAlign", QStringLiteral("right"))));
  _form->addRow(QStringLiteral("Vertical Align"),
                _controls["textVAlign"] = _option_combo({{"Top", "top"}, {"Middle", "middle"}, {"Bottom", "bottom"}},
                                                        text_or(_style, "textVAlign", QStringLiteral("middle"))));
  // Only box and circle ask for this row. Without it result_payload() finds no "textPlacement"
  // control and leaves any stored value as it was.
  if (with_placement) {
    _form->addRow(QStringLiteral("Placement"),
                  _controls["textPlacement"] = _option_combo({{"Inside", "inside"}, {"Outside", "outside"}},
                                                             text_or(_style, "textPlacement", QStringLiteral("inside"))));
  }
}

void DrawingPropertiesDialog::_add_text_rows() {
  // For this kind the text belongs to the shape itself, not to its style; result_payload() makes
  // the same distinction when it writes the text back.
  QString text = raw_text(_shape, "text");
  if (text.isEmpty()) text = QStringLiteral("Text");
  _form->addRow(QStringLiteral("Text"), _controls["text"] = _text_area(text));
  _form->addRow(QStringLiteral("Font size"), _int_box("fontSize", 12, 6, 64));
  _form->addRow(QStringLiteral("Font family"), _controls["fontFamily"] =
                                                   _font_family_combo(text, raw_text(_style, "fontFamily")));
  _form->addRow(QStringLiteral("Horizontal Align"),
                _controls["textAlign"] = _option_combo({{"Left", "left"}, {"Center", "center"}, {"Right", "right"}},
                                                       text_or(_style, "textAlign", QStringLiteral("left"))));
  _form->addRow(QStringLiteral("Vertical Align"),
                _controls["textVAlign"] = _option_combo({{"Top", "top"}, {"Middle", "middle"}, {"Bottom", "bottom"}},
                                                        text_or(_style, "textVAlign", QStringLiteral("top"))));
  _form->addRow(QStringLiteral("Direction"),
                _controls["textDirection"] = _option_combo({{"Auto", "auto"}, {"RTL", "rtl"}, {"LTR", "ltr"}},
                                                           text_or(_style, "textDirection", QStringLiteral("auto"))));
}

void DrawingPropertiesDialog::_add_fib_rows() {
  // Read once and used twice: as the swatch's colour and as the colour of stored levels that have
  // none of their own.
  const QString guide = text_or(_style, "strokeColor", GUIDE_COLOR);
  _form->addRow(QStringLiteral("Guide color"), _controls["strokeColor"] = _swatch(guide));
  _form->addRow(QStringLiteral("Line width"), _int_box("lineWidth", 1, 1, 8));
  _form->addRow(QStringLiteral("Line style"), _controls["dash"] = _line_style_combo());
  _form->addRow(QString(), _check(QStringLiteral("Show guide line"), "fibGuideVisible"));
  _form->addRow(QString(), _check(QStringLiteral("Show level labels"), "fibShowText"));
  _form->addRow(QStringLiteral("Label size"), _int_box("fibTextSize", 8, 8, 40));

  const Json* stored = member(_style, "fibLevels");
  Json levels = stored && stored->is_array() && !stored->empty() ? normalized_levels(*stored, guide) : Json::array();
  // Covers three cases alike: no stored list, an empty list, and a list in which no entry had a
  // readable value.
  if (levels.empty()) levels = default_fib_levels(guide);
  auto* editor = new FibLevelsEditor(levels, this);
  _form->addRow(QStringLiteral("Levels"), _controls["fibLevels"] = editor);
}

void DrawingPropertiesDialog::_add_rr_rows() {
  _form->addRow(QStringLiteral("Guide color"), _controls["strokeColor"] =
                                                   _swatch(text_or(_style, "strokeColor", GUIDE_COLOR)));
  _form->addRow(QStringLiteral("Line width"), _int_box("lineWidth", 1, 1, 8));
  _form->addRow(QStringLiteral("Line style"), _controls["dash"] = _line_style_combo());
  _form->addRow(QString(), _check(QStringLiteral("Show guide line"), "rrGuideVisible"));
  _form->addRow(QStringLiteral("Entry color"),
                _controls["entryColor"] = _swatch(text_or(_style, "entryColor", text_or(_style, "labelColor", GUIDE_COLOR))));
  _form->addRow(QStringLiteral("SL color"),
                _controls["slColor"] =
                    _swatch(text_or(_style, "slColor", text_or(_style, "sellColor", QStringLiteral("#ef4444")))));
  _form->addRow(QStringLiteral("TP color"),
                _controls["tpColor"] =
                    _swatch(text_or(_style, "tpColor", text_or(_style, "buyColor", QStringLiteral("#22c55e")))));
  _form->addRow(QStringLiteral("Label size"), _int_box("rrTextSize", 8, 8, 40));

  const Json* stored = member(_style, "rrTpLevels");
  Json levels = stored && stored->is_array() && !stored->empty() ? normalized_levels(*stored, std::nullopt)
                                                                  : Json::array();
  if (levels.empty()) {
    // Without usable levels the rows are built from the count: "tpLevels" of 4 gives the values 1,
    // 2, 3 and 4. A missing or zero count gives 3 rows, a negative one 1, and 250 is cut to 100.
    const int count = std::min(std::max(1, int_or(_style, "tpLevels", 3)), MAX_TP_LEVELS);
    for (int i = 1; i <= count; ++i) levels.push_back(Json{{"value", static_cast<double>(i)}, {"visible", true}});
  }
  auto* editor = new RrTpLevelsEditor(levels, this);
  _form->addRow(QStringLiteral("TP levels"), _controls["rrTpLevels"] = editor);
}

// ---- controls ---------------------------------------------------------------------------

QPlainTextEdit* DrawingPropertiesDialog::_text_area(const QString& text) {
  auto* area = new QPlainTextEdit(this);
  area->setPlainText(text);
  area->setTabChangesFocus(true);
  area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Room for five lines plus 22 pixels. A line spacing of 14 is raised to 16 and gives 102 pixels,
  // 20 gives 122, and a spacing of zero or less is replaced by 18, giving 112.
  int line = QFontMetrics(font()).lineSpacing();
  line = line > 0 ? std::max(line, 16) : 18;
  area->setFixedHeight(line * 5 + 22);
  area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return area;
}

// Offers the families that can show the sample and tracks whether the user really chose one.
// Besides the widget it sets _initial_font_family, and its handlers keep the two flags that
// _font_family_value() later reads.
SearchComboBox* DrawingPropertiesDialog::_font_family_combo(const QString& sample_text, const QString& family) {
  auto* combo = new SearchComboBox(this);
  combo->setMaxVisibleItems(18);
  QString sample = sample_text.trimmed();
  if (sample.isEmpty()) sample = QStringLiteral("Ab");
  const QString key = _font_filter_cache_key(sample);
  // The filtered list is cached per sample key, because testing every family against every
  // character is the slow part; a later dialog with the same key skips the loop.
  auto cached = _FONT_FAMILY_FILTER_CACHE.constFind(key);
  if (cached == _FONT_FAMILY_FILTER_CACHE.constEnd()) {
    QStringList kept;
    for (const QString& name : _cached_font_families()) {
      if (_font_supports_sample_text(name, sample)) kept.append(name);
    }
    cached = _FONT_FAMILY_FILTER_CACHE.insert(key, kept);
  }
  for (const QString& name : *cached) combo->addItem(name, name);

  // No entry is current unless it is the drawing's own family, so that OK
  // never stores a family the user did not choose.
  combo->setCurrentIndex(-1);
  const Json* stored = member(_style, "fontFamily");
  // Kept as raw JSON, so a value that is not text can also be handed back exactly as it was found.
  if (stored) _initial_font_family = *stored;
  const QString wanted = family.trimmed();
  if (!wanted.isEmpty()) {
    const int index = combo->findData(wanted);
    if (index >= 0) {
      combo->setCurrentIndex(index);
    } else {
      // A family missing from the filtered list is shown as text while the index stays -1. Neither
      // flag is set, so pressing OK keeps the stored family.
      combo->setEditText(wanted);
    }
  }
  // activated comes from user choices only, not from the setCurrentIndex() calls above, so filling
  // the combo does not count as a pick.
  connect(combo, &QComboBox::activated, this, [this] {
    _font_family_picked = true;
    _font_family_edited = false;
  });
  connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { _font_family_edited = true; });
  // Runs after the combo's own handler has picked the matching entry.
  connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, combo] {
    if (!_font_family_edited) return;
    _font_family_edited = false;
    const int index = combo->currentIndex();
    // Typed text counts as a pick only if it equals the current entry's label, ignoring case and
    // outer blanks. A half-typed name such as "Ari" clears the flag, and the drawing keeps its old
    // family.
    _font_family_picked = index >= 0 && combo->itemText(index).trimmed().compare(
                                            combo->lineEdit()->text().trimmed(), Qt::CaseInsensitive) == 0;
  });
  return combo;
}

SearchComboBox* DrawingPropertiesDialog::_option_combo(const QList<std::pair<QString, QString>>& options,
                                                        const QString& initial) {
  auto* combo = new SearchComboBox(this);
  for (const auto& [label, value] : options) combo->addItem(label, value);
  // A stored value that matches no option selects the first one, which need not be the caller's
  // default: for annotations a missing "textAlign" shows Right, but "justify" shows Left.
  const int index = combo->findData(initial.trimmed().toLower());
  combo->setCurrentIndex(index >= 0 ? index : 0);
  return combo;
}

SearchComboBox* DrawingPropertiesDialog::_line_style_combo() {
  auto* combo = new SearchComboBox(this);
  populate_line_style_combo(combo);
  const Json* dash = member(_style, "dash");
  // A missing "dash" is passed on as JSON null, and an id the combo does not hold selects the
  // first entry.
  const int index = combo->findData(line_style_id_for_dash(dash ? *dash : Json()));
  combo->setCurrentIndex(index >= 0 ? index : 0);
  return combo;
}

// Files the box in _controls itself, as _check() does; the other factory methods leave that to the
// caller. With fontSize limits of 6 to 64 and a default of 12, a stored 100 shows 64, 3 shows 6
// and 0 shows 12.
QSpinBox* DrawingPropertiesDialog::_int_box(const char* key, int fallback, int min, int max) {
  auto* box = new QSpinBox(this);
  box->setRange(min, max);
  box->setValue(std::clamp(int_or(_style, key, fallback), min, max));
  _controls[QString::fromLatin1(key)] = box;
  return box;
}

// Like the other controls it is a direct child of the dialog. The input rules in _apply_theme()
// use the child selector, so text fields, spin boxes and combos must keep that parent to be
// styled.
ColorSwatchButton* DrawingPropertiesDialog::_swatch(const QString& color) {
  auto* swatch = new ColorSwatchButton(QStringLiteral("#ffffff"), this);
  swatch->setColor(color);
  return swatch;
}

QCheckBox* DrawingPropertiesDialog::_check(const QString& label, const char* key) {
  auto* check = new QCheckBox(label, this);
  check->setChecked(flag_or_true(_style, key));
  _controls[QString::fromLatin1(key)] = check;
  return check;
}

void DrawingPropertiesDialog::_open_color_dialog_for(ColorSwatchButton* swatch) {
  ColorPickRequest request;
  request.parent = this;
  request.initial = swatch->color();
  request.title = QStringLiteral("Choose Color");
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  // No colour, or an invalid one, leaves the swatch as it was.
  if (!chosen || !chosen->isValid()) return;
  swatch->setColor(chosen->name(QColor::HexRgb));
}

void DrawingPropertiesDialog::_reset_fib_levels() {
  auto* editor = qobject_cast<FibLevelsEditor*>(_controls.value(QStringLiteral("fibLevels")));
  if (!editor) return;
  QString color = GUIDE_COLOR;
  // Takes the colour now shown in the guide swatch, not the stored one, so a guide colour changed
  // a moment ago also colours the reset rows. Only the editor changes here; the style copy stays
  // as it is.
  if (auto* guide = qobject_cast<ColorSwatchButton*>(_controls.value(QStringLiteral("strokeColor")))) {
    if (!guide->colorName().isEmpty()) color = guide->colorName();
  }
  editor->set_levels(default_fib_levels(color));
}

// ---- the result -------------------------------------------------------------------------

std::optional<Json> DrawingPropertiesDialog::_font_family_value() const {
  const auto* combo = qobject_cast<const QComboBox*>(_controls.value(QStringLiteral("fontFamily")));
  // Without a font row there is nothing to choose from, and the stored value, if any, goes back
  // unchanged.
  if (!combo) return _initial_font_family;
  const QString typed = combo->lineEdit() ? combo->lineEdit()->text().trimmed() : QString();
  const QString initial_text =
      _initial_font_family && _initial_font_family->is_string()
          ? QString::fromStdString(_initial_font_family->get<std::string>()).trimmed()
          : QString();
  // With no family on offer, the typed text is the only way to choose. If it still equals the
  // stored name apart from outer blanks, the original value is returned instead of the trimmed
  // text.
  if (combo->count() == 0) {
    if (typed == initial_text) return _initial_font_family;
    return Json(typed.toStdString());
  }
  int index = -1;
  if (_font_family_edited) {
    // Typed but not finished yet: an entry of that name counts as picked.
    for (int i = 0; i < combo->count(); ++i) {
      if (combo->itemText(i).trimmed().compare(typed, Qt::CaseInsensitive) == 0) {
        index = i;
        break;
      }
    }
  } else if (_font_family_picked) {
    // Reached when the user activated an entry or finished typing a matching name.
    index = combo->currentIndex();
  }
  // Nothing was chosen, so the stored family stays. If the drawing had none this is nullopt, and
  // no "fontFamily" key is added.
  if (index < 0) return _initial_font_family;
  return Json(combo->itemData(index).toString().toStdString());
}

Json DrawingPropertiesDialog::result_payload() const {
  // Starting from the whole stored style keeps the keys this form has no control for. The blocks
  // below overwrite only keys whose control exists.
  Json style = _style;
  Json result = Json::object();
  auto put = [&style](const char* key, Json value) { style[key] = std::move(value); };
  auto color_of = [this](const char* key) {
    const auto* swatch = qobject_cast<const ColorSwatchButton*>(_controls.value(QString::fromLatin1(key)));
    return swatch ? Json(swatch->colorName().toStdString()) : Json();
  };
  auto has = [this](const char* key) { return _controls.contains(QString::fromLatin1(key)); };
  auto control = [this](const char* key) { return _controls.value(QString::fromLatin1(key)); };

  for (const char* key : {"strokeColor", "textColor", "entryColor", "slColor", "tpColor"}) {
    if (has(key)) put(key, color_of(key));
  }
  for (const char* key : {"lineWidth", "fontSize", "fibTextSize", "rrTextSize"}) {
    if (has(key)) put(key, int_value(control(key)));
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(control("dash"))) {
    put("dash", dash_pattern_json(dash_pattern_for_line_style_id(option_value(combo))));
  }
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(control("text"))) {
    const QString text = area->toPlainText();
    if (_kind == QLatin1String("text")) {
      // A text drawing is never left without text: an empty field is stored as "Text", at the top
      // level of the result. Annotations may be emptied, and their text goes into the style.
      result["text"] = (text.isEmpty() ? QStringLiteral("Text") : text).toStdString();
    } else {
      put("text", text.toStdString());
    }
  }
  if (has("fontFamily")) {
    if (std::optional<Json> family = _font_family_value()) put("fontFamily", *family);
  }
  // These controls are recognised by their type, so a key without a control gives a null pointer
  // and is skipped.
  for (const char* key : {"textAlign", "textVAlign", "textDirection", "textPlacement"}) {
    if (const auto* combo = qobject_cast<const QComboBox*>(control(key))) put(key, option_value(combo).toStdString());
  }
  for (const char* key : {"fibGuideVisible", "rrGuideVisible", "fibShowText"}) {
    if (const auto* check = qobject_cast<const QCheckBox*>(control(key))) put(key, check->isChecked());
  }
  if (const auto* fib = qobject_cast<const FibLevelsEditor*>(control("fibLevels"))) {
    // Removing every row is no way to store "no levels": the old ones stay.
    Json levels = fib->levels();
    if (!levels.empty()) put("fibLevels", std::move(levels));
  }
  if (const auto* tp = qobject_cast<const RrTpLevelsEditor*>(control("rrTpLevels"))) {
    Json levels = tp->levels();
    // The count is taken before the list is moved into the style, since the moved-from list no
    // longer tells it. Both keys are written together so they agree: four rows store "tpLevels" as
    // 4.
    const auto count = static_cast<int>(levels.size());
    put("rrTpLevels", std::move(levels));
    put("tpLevels", count);
  }

  Json out = Json::object();
  // The style is moved out here, so every put() has to come before this line.
  out["style"] = std::move(style);
  for (auto it = result.begin(); it != result.end(); ++it) out[it.key()] = it.value();
  return out;
}

// The form puts labels at the top of their row; a label as tall as its
// field centres its text on the field instead.
void DrawingPropertiesDialog::_center_labels() {
  for (int row = 0; row < _form->rowCount(); ++row) {
    QLayoutItem* label_item = _form->itemAt(row, QFormLayout::LabelRole);
    QLayoutItem* field_item = _form->itemAt(row, QFormLayout::FieldRole);
    auto* label = label_item ? qobject_cast<QLabel*>(label_item->widget()) : nullptr;
    QWidget* field = field_item ? field_item->widget() : nullptr;
    // Rows added with an empty label text, such as the check boxes, have no label and are passed
    // over.
    if (!label || !field) continue;
    // Polishing applies the style sheet first; otherwise the size hint would miss the padding and
    // minimum height that the sheet adds.
    field->ensurePolished();
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The maximum height caps the hint, so the label of a fixed-height field matches the height
    // really used and does not stretch the row.
    label->setMinimumHeight(std::min(field->sizeHint().height(), field->maximumHeight()));
  }
}

// ---- theme ------------------------------------------------------------------------------

void DrawingPropertiesDialog::_apply_theme() {
  const bool light = _theme == QLatin1String("light");
  const QString bg = light ? QStringLiteral("#ffffff") : QStringLiteral("#0f141b");
  const QString fg = light ? QStringLiteral("#0f172a") : QStringLiteral("#f8fafc");
  const QString input_bg = light ? QStringLiteral("#ffffff") : QStringLiteral("rgba(255,255,255,0.05)");
  const QString border = light ? QStringLiteral("rgba(0,0,0,0.16)") : QStringLiteral("rgba(255,255,255,0.15)");
  // Scoped to the dialog's own controls: the level editors size and style
  // their fields themselves.
  const QString d = QStringLiteral("QDialog#%1").arg(QString::fromLatin1(OBJECT_NAME));
  QString sheet;
  sheet += QStringLiteral("%1 { background: %2; color: %3; }\n").arg(d, bg, fg);
  // The label and check box rules use the descendant form, so unlike the input rules they also
  // reach widgets nested deeper, inside the level editors.
  sheet += QStringLiteral("%1 QLabel { color: %2; background: transparent; }\n").arg(d, fg);
  QStringList inputs;
  for (const char* type : {"QLineEdit", "QPlainTextEdit", "QTextEdit", "QSpinBox", "QDoubleSpinBox", "QFontComboBox",
                           "QComboBox"}) {
    inputs << QStringLiteral("%1 > %2").arg(d, QString::fromLatin1(type));
  }
  sheet += QStringLiteral(
               "%1 { background: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 8px; color: %4;"
               " min-height: 28px; }\n")
               .arg(inputs.join(QStringLiteral(", ")), input_bg, border, fg);
  sheet += QStringLiteral(
               "%1 > QComboBox QLineEdit { background: %2; color: %3; selection-background-color: %3;"
               " selection-color: %4; border: none; padding: 0px; }\n")
               .arg(d, input_bg, fg, bg);
  sheet += QStringLiteral(
               "%1 > QComboBox QAbstractItemView { background: %2; color: %3; border: 1px solid %4;"
               " selection-background-color: %4; selection-color: %3; }\n")
               .arg(d, bg, fg, border);
  sheet += QStringLiteral("%1 QCheckBox { color: %2; }\n").arg(d, fg);
  sheet += QStringLiteral(
               "%1 QDialogButtonBox QPushButton { background: %2; border: 1px solid %3; border-radius: 8px;"
               " padding: 6px 10px; color: %4; }\n")
               .arg(d, input_bg, border, fg);
  setStyleSheet(sheet);
}

}  // namespace orvanta

/*
 * Builds the scaffolding and row controls of a level list, and reads single level records from
 * JSON with fallbacks. An editor first calls build_level_editor_frame and then inserts its rows
 * ahead of the stretch that ends rows_layout. A row creates its controls with the make_ functions,
 * puts them on a horizontal line and closes with finish_level_row. The widgets get a Qt parent
 * when created, so they are deleted with it.
 */
#include "charting/drawing_tools/level_editor_frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvanta {

namespace {

const char* const EDITOR_STYLE =
    "QScrollArea { border: 1px solid rgba(255,255,255,0.10); border-radius: 10px;"
    " background: rgba(255,255,255,0.02); }"
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 3px 6px 0px; }"
    "QScrollBar::handle:vertical { background: rgba(212,175,55,0.75); border-radius: 5px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

}  // namespace

LevelEditorFrame build_level_editor_frame(QWidget* editor, const QString& value_title, bool with_color_column,
                                          int min_scroll_height) {
  LevelEditorFrame frame;
  editor->setStyleSheet(QString::fromLatin1(EDITOR_STYLE));
  // This installs the layout on editor, which must not have one yet, because Qt does not replace
  // an existing layout.
  auto* outer = new QVBoxLayout(editor);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(6);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(6, 0, 6, 0);
  header->setSpacing(8);
  auto* on = new QLabel(QStringLiteral("On"), editor);
  on->setFixedWidth(32);
  on->setAlignment(Qt::AlignCenter);
  header->addWidget(on);
  auto* title = new QLabel(value_title, editor);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->addWidget(title);
  header->addStretch(1);
  if (with_color_column) {
    auto* color = new QLabel(QStringLiteral("Color"), editor);
    color->setFixedWidth(46);
    color->setAlignment(Qt::AlignCenter);
    header->addWidget(color);
  }
  // These 24 px equal the fixed width of a row's remove button, a column without a heading.
  header->addSpacing(24);
  outer->addLayout(header);

  frame.scroll = new QScrollArea(editor);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  frame.scroll->setMinimumHeight(min_scroll_height);
  auto* content = new QWidget(frame.scroll);
  frame.rows_layout = new QVBoxLayout(content);
  frame.rows_layout->setContentsMargins(0, 0, 0, 0);
  frame.rows_layout->setSpacing(6);
  // The stretch takes the spare height and so holds the rows at the top. It has to stay last: new
  // rows go in at count() - 1, which is 0 for an empty list.
  frame.rows_layout->addStretch(1);
  frame.scroll->setWidget(content);
  outer->addWidget(frame.scroll);

  auto* add_line = new QHBoxLayout();
  add_line->setContentsMargins(0, 0, 0, 0);
  add_line->addStretch(1);
  frame.add_btn = new QToolButton(editor);
  frame.add_btn->setText(QStringLiteral("+"));
  frame.add_btn->setFixedSize(28, 28);
  add_line->addWidget(frame.add_btn);
  outer->addLayout(add_line);
  return frame;
}

QFrame* make_level_separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::NoFrame);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral(
      "QFrame { border: none; background: transparent; border-top: 1px dashed rgba(255,255,255,0.18); }"));
  return line;
}

// Goes through decimal text so that the result is the double nearest to the four-digit number:
// 1.23456 becomes "1.2346" and then 1.2346. Both calls follow the same C locale, so the decimal
// mark written is the one read back.
double round_level_value(double value) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.4f", value);
  return std::strtod(buf, nullptr);
}

}  // namespace orvanta

#include <QDoubleSpinBox>

#include "widgets/theme_toggle.h"

namespace orvanta {

// {"value": 2}, a bare 2 and the text " 2 " all give 2, and zero is kept as a value. A missing
// key, null, a boolean, unreadable text or a number that is not finite gives the fallback.
double level_value_of(const Json& level, double fallback_value) {
  const Json* v = &level;
  if (level.is_object()) {
    const auto it = level.find("value");
    if (it == level.end()) return fallback_value;
    v = &*it;
  }
  if (v->is_number()) {
    const double d = v->get<double>();
    return std::isfinite(d) ? d : fallback_value;
  }
  if (v->is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return fallback_value;
}

// Only false and the number 0 switch a level off; text, even "false", counts as on.
bool level_visible_of(const Json& level) {
  if (!level.is_object()) return true;
  const auto it = level.find("visible");
  if (it == level.end() || it->is_null()) return true;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  return true;
}

// The text is trimmed but not checked to be a colour, so the caller may receive a name that QColor
// cannot read.
QString level_color_of(const Json& level, const QString& fallback) {
  if (!level.is_object()) return fallback;
  const auto it = level.find("color");
  if (it == level.end() || !it->is_string()) return fallback;
  const QString s = QString::fromStdString(it->get<std::string>()).trimmed();
  return s.isEmpty() ? fallback : s;
}

ThemeToggle* make_level_switch(QWidget* row, bool on) {
  auto* t = new ThemeToggle(row, false, 0.5);
  t->setChecked(on);
  return t;
}

QDoubleSpinBox* make_level_value_spin(QWidget* row, double min, double max, double value) {
  auto* spin = new QDoubleSpinBox(row);
  spin->setFixedSize(80, 24);
  // Decimals and range are set before the value because setValue rounds and clamps to those in
  // force. Under the Qt default of two decimals 1.2345 would be cut to 1.23. A value outside the
  // range ends at its nearer limit.
  spin->setDecimals(4);
  spin->setRange(min, max);
  spin->setSingleStep(0.1);
  spin->setValue(value);
  return spin;
}

QToolButton* make_level_remove_button(QWidget* row) {
  auto* b = new QToolButton(row);
  b->setText(QStringLiteral("-"));
  b->setFixedSize(24, 24);
  return b;
}

void finish_level_row(QWidget* row, QHBoxLayout* line, QFrame* separator) {
  auto* pair = new QVBoxLayout(row);
  pair->setContentsMargins(0, 0, 0, 0);
  pair->setSpacing(4);
  pair->addLayout(line);
  pair->addWidget(separator);
}

}  // namespace orvanta

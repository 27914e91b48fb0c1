/*
 * Builds picker rows from template records, shows the selected row's name on a framed button and
 * turns the popup's choices into signals. populate() sets up the rows and hands them to the popup,
 * and a left click opens it. The popup's activated and delete_requested signals then come back to
 * two handlers, which update the selected id and the label before they emit. Labels are looked up
 * in the popup's model, so populate() has to fill it before set_current_template_id() can find a
 * saved name.
 */
#include "charting/drawing_tools/template_combo_box.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "charting/drawings/drawing_properties.h"
#include "core/prompt.h"

namespace orvanta {

namespace {

const QString DEFAULT_LABEL = QStringLiteral("Default Template");

bool is_light(const QString& theme) { return theme.trimmed().compare(QLatin1String("light"), Qt::CaseInsensitive) == 0; }

// Reads an id leniently: 3.9 gives 3 and " 7 " gives 7, while the string "7.5" fails toInt() and
// gives 0, as do booleans, null and containers.
int json_int(const Json& v) {
  if (v.is_number_integer()) return static_cast<int>(std::clamp<long long>(v.get<long long>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (v.is_number()) {
    // The cast to int is undefined for NaN, infinity and values outside int's range, hence the
    // finite test and the clamp before it.
    const double d = v.get<double>();
    return std::isfinite(d) ? static_cast<int>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)) : 0;
  }
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed().toInt();
  return 0;
}

QString button_style(bool light) {
  const QString bg = light ? QStringLiteral("#ffffff") : QStringLiteral("rgba(255,255,255,0.05)");
  const QString border = light ? QStringLiteral("rgba(0,0,0,0.16)") : QStringLiteral("rgba(255,255,255,0.15)");
  const QString hover = light ? QStringLiteral("rgba(0,0,0,0.05)") : QStringLiteral("rgba(255,255,255,0.08)");
  const QString text = light ? QStringLiteral("#0f172a") : QStringLiteral("#f8fafc");
  return QStringLiteral(
             "QFrame#templateComboButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
             "QFrame#templateComboButton:hover { background: %3; }"
             "QLabel#templateComboLabel { color: %4; background: transparent; }"
             "QLabel#templateComboArrow { color: %4; background: transparent; font-weight: 700; }")
      .arg(bg, border, hover, text);
}

}  // namespace

TemplateComboBox::TemplateComboBox(QWidget* parent) : QFrame(parent) {
  // button_style() selects by these object names, so a rename of the frame or of either label must
  // be made there too.
  setObjectName(QStringLiteral("templateComboButton"));
  setAttribute(Qt::WA_StyledBackground, true);
  setCursor(Qt::PointingHandCursor);
  _label = new QLabel(DEFAULT_LABEL, this);
  _label->setObjectName(QStringLiteral("templateComboLabel"));
  _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _arrow = new QLabel(QStringLiteral("\u25BE"), this);
  _arrow->setObjectName(QStringLiteral("templateComboArrow"));
  _arrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(8);
  layout->addWidget(_label, 1);
  layout->addWidget(_arrow);
  _popup = new TemplatePopup(this);
  connect(_popup, &TemplatePopup::activated, this,
          [this](int id, const QString& kind) { _on_activated(id, kind); });
  connect(_popup, &TemplatePopup::delete_requested, this, [this](int id) { _on_delete_requested(id); });
  // Comes last because set_theme() passes the theme on to _popup, which must exist by then.
  set_theme(QStringLiteral("dark"));
}

QString TemplateComboBox::label_text() const { return _label->text(); }

void TemplateComboBox::set_theme(const QString& theme) {
  _theme = is_light(theme) ? QStringLiteral("light") : QStringLiteral("dark");
  _popup->set_theme(_theme);
  setStyleSheet(button_style(_theme == QLatin1String("light")));
}

void TemplateComboBox::set_delete_icon(const QIcon& icon) { _popup->set_delete_icon(icon); }

void TemplateComboBox::populate(const Json& templates, int selected_template_id) {
  // The fixed rows come first and are present even when templates is not an array, so the popup
  // has a default row to fall back on.
  QList<TemplatePickerRow> rows{
      {QStringLiteral("Save as New Template"), TEMPLATE_ACTION_SAVE_ID, TEMPLATE_ROW_KIND_ACTION_SAVE},
      {QStringLiteral("Reset Default Template"), TEMPLATE_ACTION_RESET_ID, TEMPLATE_ROW_KIND_ACTION_RESET},
      {DEFAULT_LABEL, TEMPLATE_DEFAULT_ID, TEMPLATE_ROW_KIND_DEFAULT},
  };
  if (templates.is_array()) {
    for (const Json& t : templates) {
      if (!t.is_object()) continue;
      const int id = t.contains("id") ? json_int(t["id"]) : 0;
      if (id <= 0) continue;
      // One branch is a temporary, so the conditional yields a temporary in both cases; the const
      // reference keeps it alive to the end of this loop pass.
      const Json& name = t.contains("name") ? t["name"] : Json();
      QString label = name.is_string() ? QString::fromStdString(name.get<std::string>()).trimmed() : QString();
      // A missing, blank or non-string name still gets a readable row: id 7 becomes "Template 7".
      if (label.isEmpty()) label = QStringLiteral("Template %1").arg(id);
      rows.push_back({label, id, TEMPLATE_ROW_KIND_CUSTOM});
    }
  }
  const bool open = _popup->isVisible();
  // Read before the model is rebuilt, because clearing it loses the list's current row. 0 stands
  // for no remembered row.
  const int remembered = open ? _popup->current_row_id() : 0;
  // Equal rows skip the rebuild, which keeps the list's current row and leaves the counter
  // unchanged.
  if (rows != _rows) {
    _rows = rows;
    _popup->populate(_rows);
    ++_model_rebuilds;
  }
  // With the popup open, the highlight is restored by id, so it follows its row even when the
  // row's position has changed.
  if (open) {
    _popup->set_current_template_id(remembered != 0 ? remembered : selected_template_id);
    return;
  }
  set_current_template_id(selected_template_id);
}

// Negative ids become 0. An id without a row is still stored, while the label shows the default
// row's name.
void TemplateComboBox::set_current_template_id(int template_id) {
  _selected_template_id = std::max(0, template_id);
  QString label = _popup->row_label_for_template_id(_selected_template_id).trimmed();
  if (label.isEmpty()) label = DEFAULT_LABEL;
  _label->setText(label);
  _popup->set_current_template_id(_selected_template_id);
}

void TemplateComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  event->accept();
  if (_popup->isVisible()) {
    _popup->hide();
    return;
  }
  // Arrow keys or an abandoned press may have moved the highlight last time, so each opening
  // starts from the selected template.
  _popup->set_current_template_id(_selected_template_id);
  _popup->popup_for(this);
}

// The box is the timer's context object, so a shot still pending when the box is destroyed is
// dropped. Emitters take the box as a parameter and need not capture it.
void TemplateComboBox::_emit_later(std::function<void(TemplateComboBox*)> emitter) {
  QPointer<TemplateComboBox> self(this);
  QTimer::singleShot(0, this, [self, emitter = std::move(emitter)] {
    if (self) emitter(self);
  });
}

// Save leaves the selection and label alone, reset moves both to the default at once, and the
// other rows become the selection.
void TemplateComboBox::_on_activated(int row_id, const QString& row_kind) {
  if (row_kind == TEMPLATE_ROW_KIND_ACTION_SAVE) {
    _emit_later([](TemplateComboBox* b) { emit b->save_requested(); });
    return;
  }
  if (row_kind == TEMPLATE_ROW_KIND_ACTION_RESET) {
    // Set before the signal is queued, so a slot that reads selected_template_id() already sees
    // the default.
    _selected_template_id = TEMPLATE_DEFAULT_ID;
    _label->setText(DEFAULT_LABEL);
    _emit_later([](TemplateComboBox* b) { emit b->reset_requested(); });
    return;
  }
  const int id = std::max(0, row_id);
  _selected_template_id = id;
  QString label;
  for (const TemplatePickerRow& row : std::as_const(_rows)) {
    if (row.id == row_id) {
      label = row.label;
      break;
    }
  }
  _label->setText(label.trimmed().isEmpty() ? DEFAULT_LABEL : label);
  _emit_later([id](TemplateComboBox* b) { emit b->template_selected(id); });
}

void TemplateComboBox::_on_delete_requested(int template_id) {
  QString label;
  for (const TemplatePickerRow& row : std::as_const(_rows)) {
    if (row.id == template_id) {
      label = row.label.trimmed();
      break;
    }
  }
  if (label.isEmpty()) label = QStringLiteral("this template");
  QPointer<TemplateComboBox> self(this);
  const PromptButton answer = prompt().question(this, QStringLiteral("Delete Template"),
                                                QStringLiteral("Delete '%1'?").arg(label),
                                                PromptButton::Yes | PromptButton::No, PromptButton::No);
  // The box may be destroyed while the question is open, so self is tested before any member is
  // touched.
  if (!self || answer != PromptButton::Yes) return;
  // Only deletion of the selected template changes the selection. The row itself stays in _rows
  // until the next populate().
  if (template_id == _selected_template_id) {
    _selected_template_id = TEMPLATE_DEFAULT_ID;
    _label->setText(DEFAULT_LABEL);
  }
  _emit_later([template_id](TemplateComboBox* b) { emit b->delete_requested(template_id); });
}

}  // namespace orvanta

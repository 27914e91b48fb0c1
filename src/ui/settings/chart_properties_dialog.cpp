/*
 * Lets the user choose three colours for one chart, held as lower-case text in _values while the
 * buttons only display them. The constructor first normalises the defaults and then lays the
 * usable entries of the initial object over them, so that _defaults and _values both hold a string
 * for each name in KEYS. Picking a colour or resetting changes _values first and repaints from it.
 * No callback runs while the dialog is open.
 */
#include "ui/settings/chart_properties_dialog.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/color_picker.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Absent and null both give empty text, which _norm_hex turns into the fallback.
QString text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return QString();
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(json_ordinary(*it));
}

QString theme_fallback(const char* key, bool light) {
  const QString k = QString::fromLatin1(key);
  if (k == QLatin1String("backgroundColor")) return light ? QStringLiteral("#ffffff") : QStringLiteral("#0b0f14");
  if (k == QLatin1String("upColor")) return QStringLiteral("#26a69a");
  return QStringLiteral("#ef5350");
}

// An unreadable colour counts as 0, the same as black, which matches the black fill
// _apply_btn_color uses for it.
double luma(const QString& color) {
  const QColor c(color);
  if (!c.isValid()) return 0.0;
  return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}

}  // namespace

// The index ties these names to _buttons and to the labels in the constructor, so the three lists
// must keep the same order.
const char* const ChartPropertiesDialog::KEYS[3] = {"backgroundColor", "upColor", "downColor"};

// The sizes tested include the "#": "abc" becomes "#abc" and then "#aabbcc", while "white" becomes
// "#white", six characters, and gives the fallback. Only the length is tested, not the digits, and
// the fallback is returned unchanged.
QString _norm_hex(const QString& color, const QString& fallback) {
  QString t = color.trimmed();
  if (t.isEmpty()) return fallback;
  if (!t.startsWith(u'#')) t.prepend(u'#');
  if (t.size() == 4) {
    QString doubled = QStringLiteral("#");
    for (int i = 1; i < 4; ++i) doubled += QString(2, t[i]);
    t = doubled;
  }
  if (t.size() != 7) return fallback;
  return t.toLower();
}

ChartPropertiesDialog::ChartPropertiesDialog(const QString& theme, const Json& initial, const Json& defaults,
                                             QWidget* parent)
    : QDialog(parent) {
  const QString mode = theme.isEmpty() ? QStringLiteral("dark") : theme.trimmed().toLower();
  _light = mode == QLatin1String("light");

  for (const char* key : KEYS) {
    _defaults[key] = _norm_hex(text_of(defaults, key), theme_fallback(key, _light)).toStdString();
  }
  // Starting from the defaults means that an entry which is absent, null or of the wrong length in
  // initial keeps its default. With only upColor given as "abc", the up colour is "#aabbcc" and
  // the other two stay at their defaults.
  _values = _defaults;
  if (initial.is_object()) {
    for (const char* key : KEYS) {
      const auto it = initial.find(key);
      if (it == initial.end() || it->is_null()) continue;
      _values[key] =
          _norm_hex(text_of(initial, key), QString::fromStdString(_defaults[key].get<std::string>())).toStdString();
    }
  }

  setWindowTitle(QStringLiteral("Chart Properties"));
  setModal(true);
  setMinimumWidth(420);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 16, 16, 16);
  root->setSpacing(12);
  auto* note = new QLabel(QStringLiteral("Customize this chart only (does not affect other charts)."), this);
  note->setWordWrap(true);
  root->addWidget(note);

  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignLeft);
  form->setFormAlignment(Qt::AlignTop);
  form->setHorizontalSpacing(16);
  form->setVerticalSpacing(10);
  const char* labels[3] = {"Background", "Bull candle", "Bear candle"};
  for (int i = 0; i < 3; ++i) {
    _buttons[i] = new QPushButton(this);
    const QString key = QString::fromLatin1(KEYS[i]);
    // The key is captured by value, because the click comes after the loop's variable is gone.
    connect(_buttons[i], &QPushButton::clicked, this, [this, key] { guarded([&] { _pick_color(key); }); });
    form->addRow(QString::fromLatin1(labels[i]), _buttons[i]);
  }
  root->addLayout(form);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _reset_button = box->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
  _ok_button = box->button(QDialogButtonBox::Ok);
  _cancel_button = box->button(QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A button with the reset role triggers neither accepted nor rejected, so it needs its own
  // connection and leaves the dialog open.
  connect(_reset_button, &QPushButton::clicked, this, [this] { guarded([this] { _reset_defaults(); }); });
  root->addWidget(box);

  _apply_style();
  // Needs all three buttons and a filled _values, so it comes last.
  _repaint_all();
}

QPushButton* ChartPropertiesDialog::button_for(const QString& key) const {
  for (int i = 0; i < 3; ++i) {
    if (key == QLatin1String(KEYS[i])) return _buttons[i];
  }
  return nullptr;
}

void ChartPropertiesDialog::_repaint_all() {
  for (int i = 0; i < 3; ++i) _apply_btn_color(_buttons[i], QString::fromStdString(_values[KEYS[i]].get<std::string>()));
}

void ChartPropertiesDialog::_reset_defaults() {
  _values = _defaults;
  _repaint_all();
}

void ChartPropertiesDialog::_apply_btn_color(QPushButton* button, const QString& color) {
  if (button == nullptr) return;
  const QString c = _norm_hex(color, QStringLiteral("#000000"));
  button->setText(c.toUpper());
  button->setMinimumHeight(34);
  // White has brightness 1.0 and gets dark text; "#26a69a" comes to about 0.50 and gets white
  // text.
  const QString text = luma(c) > 0.7 ? QStringLiteral("#111827") : QStringLiteral("#ffffff");
  // A colour the toolkit cannot read stays out of the style sheet.
  const QString fill = QColor(c).isValid() ? c : QStringLiteral("#000000");
  button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; background: %1; color: %2; }")
                            .arg(fill, text));
}

void ChartPropertiesDialog::_pick_color(const QString& key) {
  QPushButton* button = button_for(key);
  // An unknown key stops here; further on, _values[k] would add a null entry for it, and reading
  // that as a string would throw.
  if (button == nullptr) return;
  const std::string k = key.toStdString();
  ColorPickRequest request;
  request.parent = this;
  request.initial = QColor(QString::fromStdString(_values[k].get<std::string>()));
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  if (!chosen) return;
  _values[k] = chosen->name(QColor::HexRgb).toLower().toStdString();
  _apply_btn_color(button, QString::fromStdString(_values[k].get<std::string>()));
}

// These rules shape the OK, Cancel and Reset buttons; the colour buttons have sheets of their own,
// whose background and text colour take precedence.
void ChartPropertiesDialog::_apply_style() {
  if (_light) {
    setStyleSheet(QStringLiteral(
        "QDialog { background: #ffffff; color: #101828; }"
        "QLabel { color: #101828; font-size: 13px; }"
        "QPushButton { padding: 8px 12px; border-radius: 10px; border: 1px solid rgba(0,0,0,0.12);"
        " background: rgba(0,0,0,0.04); }"
        "QPushButton:hover { background: rgba(0,0,0,0.06); }"));
  } else {
    setStyleSheet(QStringLiteral(
        "QDialog { background: #0e1220; color: #e8e9ee; }"
        "QLabel { color: #e8e9ee; font-size: 13px; }"
        "QPushButton { padding: 8px 12px; border-radius: 10px; border: 1px solid rgba(255,255,255,0.12);"
        " background: rgba(255,255,255,0.06); color: #e8e9ee; }"
        "QPushButton:hover { background: rgba(255,255,255,0.10); }"));
  }
}

}  // namespace orvanta

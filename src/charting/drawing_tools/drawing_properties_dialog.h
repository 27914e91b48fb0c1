#pragma once

// The modal properties dialog of one drawing: the annotation text and font of
// lines, rectangles and circles, the text and layout of a text drawing, and
// the guide, labels and levels of Fibonacci and risk/reward drawings. It
// works on a copy of the drawing and hands back a result for the view to
// apply; the drawing itself is never touched here.

#include <optional>

#include <QDialog>
#include <QHash>
#include <QString>

#include "core/json_text.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace orvanta {

class ColorSwatchButton;
class FibLevelsEditor;
class RrTpLevelsEditor;
class SearchComboBox;

// Whether every non-blank character of text has a glyph in the family's own
// font (no fallback); answers are kept in the shared character cache.
bool _font_supports_sample_text(const QString& family, const QString& text);

class DrawingPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  DrawingPropertiesDialog(const QString& kind, const Json& shape, const QString& theme, QWidget* parent = nullptr);

  // {"style": {...}} plus "text" for the text kind. Reads the controls only.
  Json result_payload() const;

  QString kind() const { return _kind; }
  QString theme() const { return _theme; }
  // The input control filed under a style key (the text kind's "text" too).
  QWidget* control(const QString& key) const { return _controls.value(key); }
  QPushButton* reset_button() const { return _reset_btn; }
  QDialogButtonBox* buttons() const { return _buttons; }

 private:
  void _add_annotation_rows(bool with_placement);
  void _add_text_rows();
  void _add_fib_rows();
  void _add_rr_rows();

  QPlainTextEdit* _text_area(const QString& text);
  SearchComboBox* _font_family_combo(const QString& sample_text, const QString& family);
  SearchComboBox* _option_combo(const QList<std::pair<QString, QString>>& options, const QString& initial);
  SearchComboBox* _line_style_combo();
  QSpinBox* _int_box(const char* key, int fallback, int min, int max);
  ColorSwatchButton* _swatch(const QString& color);
  QCheckBox* _check(const QString& label, const char* key);
  void _open_color_dialog_for(ColorSwatchButton* swatch);
  void _reset_fib_levels();
  void _apply_theme();
  void _center_labels();

  // The family the result carries: the user's pick, else the drawing's own.
  std::optional<Json> _font_family_value() const;

  QString _kind;
  Json _shape;
  Json _style;
  QString _theme;
  QHash<QString, QWidget*> _controls;

  QFormLayout* _form = nullptr;
  QDialogButtonBox* _buttons = nullptr;
  QPushButton* _reset_btn = nullptr;
  // The drawing's stored family, as it stood (none when the key is absent).
  std::optional<Json> _initial_font_family;
  bool _font_family_picked = false;
  bool _font_family_edited = false;
};

}  // namespace orvanta

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "storage/candle_store_records.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGridLayout;
class QSpinBox;
class QTableWidget;

namespace orvanta {

class BetterComboBox;
class CandleStore;

// Charts per layout code; other codes give 3.
extern const std::map<QString, int> _NEXO_LAYOUT_TO_COUNT;
// The count of a display plan's layout code (empty: "HC3"), held to 1..8.
int reply_chart_count(const QString& layout_code);

// A record field read as an integer: a JSON integer, a whole real or
// decimal text; nullopt otherwise.
std::optional<std::int64_t> reply_json_int(const Json& value);

// The stored replay plans (the array's objects; anything else reads empty).
Json load_reply_plans(CandleStore& store);
// One line with ", " and ": ", non-ASCII kept. Failures are ignored.
void save_reply_plans(CandleStore& store, const Json& plans);
// The largest id plus 1 (an unreadable id counts as 0).
std::int64_t reply_plan_next_id(const Json& plans);
// The text of the list's "Start" column.
QString reply_start_text(const Json& start);

// The "Replay Project" dialog: creates, edits, lists, filters, deletes and
// selects replay plans kept under the store's `reply_plans` entry.
class ReplyPlanManagerDialog : public QDialog {
  Q_OBJECT

 public:
  struct ChartRow {
    BetterComboBox* sym = nullptr;
    BetterComboBox* tf = nullptr;
    bool sym_user_modified = false;
    bool tf_user_modified = false;
  };

  explicit ReplyPlanManagerDialog(CandleStore& store, QWidget* parent = nullptr);

  void set_current_selected_id(std::optional<std::int64_t> plan_id);
  void apply_theme(const QString& theme);

  std::optional<std::int64_t> selected_plan_id;
  std::optional<std::int64_t> _editing_plan_id;
  std::vector<PlanRecord> _nexo_plans;  // store order
  std::map<std::int64_t, PlanRecord> _nexo_plan_by_id;
  std::vector<ChartRow> _chart_rows;
  QString _theme = QStringLiteral("dark");

  // Widgets.
  QLabel* notice = nullptr;
  QLineEdit* name_edit = nullptr;
  BetterComboBox* nexo_plan_combo = nullptr;
  QGridLayout* rows_grid = nullptr;
  QCheckBox* all_data_check = nullptr;
  QRadioButton* radio_datetime = nullptr;
  QRadioButton* radio_days = nullptr;
  QRadioButton* radio_weeks = nullptr;
  QRadioButton* radio_months = nullptr;
  QDateTimeEdit* datetime_edit = nullptr;
  QSpinBox* days_spin = nullptr;
  QSpinBox* weeks_spin = nullptr;
  QSpinBox* months_spin = nullptr;
  QPushButton* btn_new = nullptr;
  QPushButton* btn_save = nullptr;
  QLineEdit* filter_edit = nullptr;
  QTableWidget* table = nullptr;
  QPushButton* btn_delete = nullptr;
  QPushButton* btn_select = nullptr;
  QPushButton* btn_close = nullptr;

  QStringList _symbols_list();
  std::optional<PlanRecord> _selected_nexo_plan() const;
  int _current_chart_count() const;
  void _rebuild_chart_rows();
  void _apply_defaults_from_first();
  Json _start_cfg() const;
  std::optional<Json> _collect_form();
  void _on_save_clicked();
  void _reload_table(const std::optional<Json>& plans = std::nullopt);
  void _apply_filter();
  void _load_plan_into_form(std::int64_t plan_id);
  void _clear_form();
  void _on_delete_clicked();
  void _on_select_clicked();
  std::optional<std::int64_t> _highlighted_plan_id() const;

  // Seam for tests: Unix seconds now.
  std::function<std::int64_t()> now_s;

 private:
  CandleStore& _store;
  QStringList _symbols;
  bool _suppress_load = false;  // a highlight after a save keeps the form
  void _highlight_row_of(std::optional<std::int64_t> plan_id);
  void _on_row_highlighted();
  void _update_start_enabled();
};

}  // namespace orvanta

#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>

#include "storage/candle_store_records.h"

class QListWidget;
class QPushButton;

namespace orvanta {

class CandleStore;

// The one editor of layout plans: lists them in store order and writes every
// add, edit, delete and move straight to the store.
class PlanManagerDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PlanManagerDialog(CandleStore& store, QWidget* parent = nullptr);

  CandleStore& store;
  QListWidget* list = nullptr;
  QPushButton* btn_add = nullptr;
  QPushButton* btn_edit = nullptr;
  QPushButton* btn_del = nullptr;
  QPushButton* btn_up = nullptr;
  QPushButton* btn_down = nullptr;
  QPushButton* btn_close = nullptr;

  // Name (1 to 10 characters, trimmed) and layout code, or nothing.
  std::optional<std::pair<QString, QString>> _prompt_plan(const std::optional<PlanRecord>& existing);
  std::optional<PlanRecord> _selected() const;
  static QString _layout_name(const QString& code);
  std::vector<PlanRecord> plans_changed();

  void _add();
  void _edit();
  void _delete();
  void _move(int direction);
  void _reload();
};

}  // namespace orvanta

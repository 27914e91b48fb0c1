#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace orvanta {

class CandleStore;

// Every alert of one symbol with an Active toggle, add / edit / delete
// through the store, and the symbol's trigger history. After each successful
// change the change notice gets the symbol, so the charts redraw their lines.
class PriceAlertsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int HISTORY_ROWS = 250;

  PriceAlertsDialog(CandleStore& store, const QString& symbol, std::optional<double> last_price,
                    std::optional<double> crosshair_price, std::function<void(const QString&)> on_changed,
                    std::int64_t owner_chart_id = 1, QWidget* parent = nullptr);

  void refresh();
  void refresh_history();

  // The id in the "Active" cell of the first selected row.
  std::optional<std::int64_t> _selected_alert_id() const;
  void _on_item_changed(QTableWidgetItem* item);
  void _on_add();
  void _on_edit();
  void _on_delete();
  void _on_clear_history();

  QTabWidget* tabs = nullptr;
  QTableWidget* table = nullptr;
  QTableWidget* history_table = nullptr;
  QPushButton* btn_add = nullptr;
  QPushButton* btn_edit = nullptr;
  QPushButton* btn_delete = nullptr;
  QPushButton* btn_refresh_history = nullptr;
  QPushButton* btn_clear_history = nullptr;
  QPushButton* btn_close = nullptr;

  bool _populating = false;

 private:
  void _notify_changed();

  CandleStore& _store;
  QString _symbol;
  std::optional<double> _last_price;
  std::optional<double> _crosshair_price;
  std::function<void(const QString&)> _on_changed;
  std::int64_t _owner_chart_id = 1;
};

}  // namespace orvanta

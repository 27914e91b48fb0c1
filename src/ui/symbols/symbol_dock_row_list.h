#pragma once

#include <functional>
#include <vector>

#include <QList>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>

namespace orvanta {

class SymbolDockRowWidget;

// The symbol dock's row list. Every row the user sees is a
// SymbolDockRowWidget, but only the rows on screen, and a few beyond each
// edge, have one: row widgets are made on demand and handed on to other rows
// as the list scrolls, resizes or filters. The number of widgets follows the
// list's height, not the number of symbols, which keeps a restyle of the
// whole application cheap.
class SymbolDockRowList : public QListWidget {
  Q_OBJECT

 public:
  // Makes an empty row under parent; a press on it calls activate.
  using MakeRow = std::function<SymbolDockRowWidget*(std::function<void()> activate, QWidget* parent)>;
  // Shows item in row: texts, tooltips, button and style.
  using BindRow = std::function<void(SymbolDockRowWidget* row, QListWidgetItem* item)>;

  // Height beyond each edge of the viewport whose rows also get a widget,
  // so that a short scroll shows rows that are already made.
  static constexpr int REACH_MARGIN_PX = 64;
  // Row widgets kept for reuse beyond those in use.
  static constexpr int SPARE_ROWS = 4;

  explicit SymbolDockRowList(QWidget* parent = nullptr);
  ~SymbolDockRowList() override;

  void set_row_makers(MakeRow make, BindRow bind);

  // Lays out pending items and gives every row in reach its widget now
  // (the list does this on its own after each scroll, resize and layout).
  // A list that is not visible keeps no row widget in use.
  void sync_rows();

  // The widget that shows item, or nullptr while item is out of reach.
  SymbolDockRowWidget* row_widget(const QListWidgetItem* item) const;
  // The item a row widget shows, or nullptr for a spare one.
  QListWidgetItem* row_item(const QWidget* row) const;
  // The row widgets in use, in row order.
  QList<SymbolDockRowWidget*> shown_rows() const;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Slot {
    QPointer<SymbolDockRowWidget> row;
    QPersistentModelIndex index;  // invalid: a spare row
  };

  std::vector<int> _rows_in_reach();
  SymbolDockRowWidget* _new_row();
  void _activate(const QWidget* row);

  MakeRow make_;
  BindRow bind_;
  std::vector<Slot> slots_;
  bool syncing_ = false;
};

}  // namespace orvanta

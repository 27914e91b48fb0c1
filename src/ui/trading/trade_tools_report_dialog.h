#pragma once

// The "trade-tools-report" dialog: one button that collects the report on its
// thread, a progress bar, and the written file's folder opened at the end.
// Closing is refused while collecting.

#include <QDialog>
#include <QString>

#include "core/json_text.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvanta {

class TradeToolsReportThread;

class TradeToolsReportDialog : public QDialog {
  Q_OBJECT
 public:
  TradeToolsReportDialog(QString db_path, Json context, QWidget* parent = nullptr);
  ~TradeToolsReportDialog() override;

  void _collect();
  bool collecting() const;
  void reject() override;

  QLabel* label = nullptr;
  QProgressBar* bar = nullptr;
  QPushButton* cancel_button = nullptr;
  QPushButton* collect_button = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void on_progress(int percent, const QString& text);
  void on_ok(const QString& path);
  void on_failed(const QString& text);
  void forget_thread();

  QString db_path_;
  Json context_;
  TradeToolsReportThread* thread_ = nullptr;  // owned
  bool running_ = false;
};

}  // namespace orvanta

#pragma once

// The bug report dialog of the Help menu: a title and a text, checked, then
// sent on a worker thread with the user's desktop token.

#include <QDialog>
#include <QPointer>
#include <QString>

#include "auth/bug_report_thread.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {



inline constexpr int BUG_REPORT_MAX_TEXT_CODE_POINTS = 5000;

class BugReportDialog : public QDialog {
  Q_OBJECT

 public:
  BugReportDialog(StateStore& store, QWidget* parent = nullptr);
  ~BugReportDialog() override;

  // Leaving the dialog while a report is on its way lets the worker finish
  // on its own; its result is dropped.
  void reject() override;

  QLineEdit* title_edit() const { return title_edit_; }
  QPlainTextEdit* text_edit() const { return text_edit_; }
  QPushButton* send_button() const { return send_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }
  // The worker of the last send until it has finished and freed itself.
  BugReportThread* current_worker() const { return worker_.data(); }

 public slots:
  void _on_send();

 private:
  void _set_sending(bool sending);
  void _on_ok(const QString& message);
  void _on_failed(const QString& message);

  StateStore& store_;
  QPointer<BugReportThread> worker_;
  quint64 generation_ = 0;  // bumped per send and when the dialog lets go of one

  QLabel* hint_label_ = nullptr;
  QLineEdit* title_edit_ = nullptr;
  QPlainTextEdit* text_edit_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QPushButton* send_button_ = nullptr;
};

}  // namespace orvanta::auth

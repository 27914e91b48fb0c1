#pragma once

// The user's window onto the updater: checks when it opens, shows the
// current and latest version with the notes, the update history on request,
// and on "Update" downloads, verifies and stages the package and hands over
// to the apply step, after which the program quits.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

#include "core/json_text.h"
#include "update/update_manifest.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace orvanta {
class StateStore;
}

namespace orvanta::update {
class UpdateManager;
}

namespace orvanta {

inline constexpr int UPDATE_DIALOG_SHUTDOWN_MS = 6500;

class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  // store may be null: then neither the manifest address nor the token is set.
  explicit UpdateDialog(StateStore* store, QWidget* parent = nullptr);
  ~UpdateDialog() override;

  update::UpdateManager* manager() const { return manager_; }
  const std::optional<update::UpdateInfo>& last_info() const { return info_; }

  // What a successful hand-over does (default: quit the application).
  void set_quit_hook(std::function<void()> quit) { quit_ = std::move(quit); }
  // Runs the history window (default: modally).
  void set_details_runner(std::function<void(QDialog&)> runner) { details_runner_ = std::move(runner); }

  // The history text of a reply: entries by "update_time", greatest first;
  // "No updates" without any.
  static QString format_update_history(const Json& reply);

  // Every way of closing shuts the manager down first.
  void done(int result) override;

  QLabel* current_label() const { return current_label_; }
  QLabel* latest_label() const { return latest_label_; }
  QLabel* notes_label() const { return notes_label_; }
  QScrollArea* notes_area() const { return notes_area_; }
  QLabel* status_label() const { return status_label_; }
  QProgressBar* progress_bar() const { return progress_; }
  QPushButton* check_button() const { return check_button_; }
  QPushButton* detail_button() const { return detail_button_; }
  QPushButton* update_button() const { return update_button_; }
  QPushButton* close_button() const { return close_button_; }

 public slots:
  void _on_check();
  void _on_update();
  void _on_update_detail();
  void _on_status(const QString& text);
  void _on_progress(qint64 downloaded, qint64 total);
  void _on_checked(const orvanta::update::UpdateInfo& info);
  void _on_failed(const QString& error);
  void _on_staged(const QString& stage_dir, const QString& version);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _build_layout();
  void _lock(bool busy);
  void _show_details(const QString& text);

  StateStore* store_ = nullptr;
  update::UpdateManager* manager_ = nullptr;
  std::optional<update::UpdateInfo> info_;
  std::function<void()> quit_;
  std::function<void(QDialog&)> details_runner_;

  QLabel* current_label_ = nullptr;
  QLabel* latest_label_ = nullptr;
  QScrollArea* notes_area_ = nullptr;
  QLabel* notes_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* check_button_ = nullptr;
  QPushButton* detail_button_ = nullptr;
  QPushButton* update_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
};

}  // namespace orvanta

#pragma once

// The modal authentication dialog: the user types the desktop token and picks
// the region; the token is checked on a worker thread and stored (with the
// region) only after the site declared it valid.

#include <QDialog>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QThread>

#include <optional>

#include "auth/token_auth.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {

inline constexpr char TOKEN_DIALOG_CONTEXT_STARTUP[] = "startup";
inline constexpr char TOKEN_DIALOG_CONTEXT_SETTINGS[] = "settings";
// How long the settings context shows the saved notice before it closes.
inline constexpr int TOKEN_DIALOG_SAVED_ACCEPT_MS = 900;

struct TokenDialogResult {
  QString token;   // as verified, trimmed
  QString region;  // "ir" or "out"
  bool changed = false;  // token or region differ from those stored when the dialog opened
};

// One check of a typed token. It touches only its own copies of base, token
// and region. Whoever starts it lets it delete itself when it finishes.
class VerifyThread : public QThread {
  Q_OBJECT

 public:
  VerifyThread(const QString& base_url, const QString& token, const QString& region, QObject* parent = nullptr);

  const QString& base_url() const { return base_url_; }
  const QString& region() const { return region_; }

 signals:
  void done(const orvanta::auth::VerifyResult& result);
  void failed(const QString& error);

 protected:
  void run() override;

 private:
  QString base_url_;
  QString token_;
  QString region_;
};

class TokenDialog : public QDialog {
  Q_OBJECT

 public:
  // context: "startup" (also when empty) or "settings"; allow_show_token adds
  // the eye button that shows the token in the clear.
  explicit TokenDialog(StateStore& store, QWidget* parent = nullptr,
                       const QString& context = QString::fromLatin1(TOKEN_DIALOG_CONTEXT_STARTUP),
                       bool allow_show_token = false);
  ~TokenDialog() override;

  // The result of the last valid verification, or nothing.
  std::optional<TokenDialogResult> result_value() const { return result_; }

  const QString& context() const { return context_; }
  bool is_busy() const { return busy_; }
  // True while a started check has not finished (also one the dialog was left
  // during: its result is then dropped).
  bool verification_running() const;
  // Waits for a running check to finish; false at the deadline.
  bool wait_for_verification(unsigned long timeout_ms);
  // The thread of the last check until it has finished and freed itself.
  VerifyThread* current_worker() const { return worker_.data(); }

  // Every way out but a valid verification rejects; see reject().
  void reject() override;

  // Widgets, for the window that hosts the dialog and for tests.
  QLineEdit* token_edit() const { return token_edit_; }
  QLabel* status_label() const { return status_label_; }
  QPushButton* confirm_button() const { return confirm_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }
  QRadioButton* region_ir_button() const { return region_ir_button_; }
  QRadioButton* region_out_button() const { return region_out_button_; }
  QToolButton* eye_button() const { return eye_button_; }  // nullptr without allow_show_token

 public slots:
  void _on_submit();
  void _on_toggle_eye(bool checked);

 private:
  void _build_layout(bool allow_show_token);
  void _fill_from_store();
  void _center_on_primary_screen();
  void _set_busy(bool busy);
  void _show_status(const QString& style, const QString& text);
  void _detach_worker();
  void _on_verify_done(const VerifyResult& result, const QString& token, const QString& region);
  void _on_verify_failed(const QString& error);

  StateStore& store_;
  QString context_;
  bool allow_show_token_ = false;
  QString initial_token_;
  QString initial_region_;
  QPointer<VerifyThread> worker_;
  std::optional<TokenDialogResult> result_;
  bool busy_ = false;
  quint64 generation_ = 0;  // bumped per check and when the dialog lets go of one
  bool accepting_ = false;  // the saved notice is showing; acceptance is on its way

  QLabel* title_label_ = nullptr;
  QLabel* hint_label_ = nullptr;
  QButtonGroup* region_group_ = nullptr;
  QRadioButton* region_ir_button_ = nullptr;
  QRadioButton* region_out_button_ = nullptr;
  QLineEdit* token_edit_ = nullptr;
  QToolButton* eye_button_ = nullptr;
  QLabel* status_label_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QPushButton* confirm_button_ = nullptr;
};

}  // namespace orvanta::auth

Q_DECLARE_METATYPE(orvanta::auth::VerifyResult)

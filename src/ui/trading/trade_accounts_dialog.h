#pragma once

// The modal "Trade Accounts" dialog: the user's demo and remote accounts as
// the site lists them (read back from the store's caches), a Test of a remote
// account's trading proxy endpoint, and the pick of one account. The pick is
// announced by `selection_requested`; every successful fetch by
// `accounts_changed`.
//
// Workers belong to the dialog: after it closes, the opener calls
// release_when_idle() and the dialog deletes itself once they have finished;
// a result that arrives meanwhile is applied as if it were open.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json_text.h"
#include "desktop_api/demo_accounts.h"
#include "desktop_api/remote_accounts.h"
#include "storage/candle_store_records.h"
#include "trading/proxy_call_result.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

namespace orvanta {

class CandleStore;

inline constexpr int _REMOTE_LIMIT = 10;
inline constexpr int _DEFAULT_PROXY_PORT = 8900;
inline constexpr int _REMOTE_PROXY_CONNECT_TIMEOUT_MS = 30000;
inline constexpr int _REMOTE_PROXY_SOCKET_TIMEOUT_SECONDS = 35;
inline constexpr int _REMOTE_PROXY_TCP_CONNECT_TIMEOUT_MS = 8000;
inline constexpr double _ACCOUNTS_FETCH_TIMEOUT_S = 12.0;
inline constexpr int _DEMO_CACHE_READ_LIMIT = 500;
inline constexpr int _REMOTE_CACHE_READ_LIMIT = 50;

struct ProxyHostPort {
  QString host;
  int port = _DEFAULT_PROXY_PORT;
};
ProxyHostPort _parse_host_port(const QString& ip_address);

// The five connection values as one comparable text. Holds the trading
// password: kept in memory only, never shown, logged or stored.
QString _remote_signature(const QString& host, int port, const QString& login, const QString& password,
                          const QString& server);

QString _demo_account_label(const DemoAccountCacheRow& row);
QString _remote_account_label(const Json& item);

// mt5.connect with the Test's timings. result: the session id, unused.
ProxyCallResult _proxy_mt5_connect_probe(const QString& host, int port, const QString& login,
                                         const QString& password, const QString& server);

// The diagnostics lines of a fetch result; kind "Demo" or "Remote".
QString _build_fetch_details(const AccountsFetchResult& result, const QString& kind,
                             std::optional<std::int64_t> cached_count);
QString _build_demo_fetch_details(const DemoAccountsFetchResult& result,
                                  std::optional<std::int64_t> cached_count = std::nullopt);
QString _build_remote_fetch_details(const RemoteAccountsFetchResult& result);

// One site list fetch on its own thread; the result arrives as a QVariant.
class AccountsFetchWorker : public QThread {
  Q_OBJECT
 public:
  AccountsFetchWorker(QString base_url, QString token, QObject* parent);
 signals:
  void resultReady(const QVariant& result);

 protected:
  QString base_url_;
  QString token_;
};

class DemoFetchWorker : public AccountsFetchWorker {
  Q_OBJECT
 public:
  using AccountsFetchWorker::AccountsFetchWorker;

 protected:
  void run() override;
};

class RemoteFetchWorker : public AccountsFetchWorker {
  Q_OBJECT
 public:
  using AccountsFetchWorker::AccountsFetchWorker;

 protected:
  void run() override;
};

class RemoteTestWorker : public QThread {
  Q_OBJECT
 public:
  RemoteTestWorker(QString host, int port, QString login, QString password, QString server, QObject* parent);
 signals:
  void resultReady(bool ok, const QString& error);

 protected:
  void run() override;

 private:
  QString host_;
  int port_;
  QString login_;
  QString password_;
  QString server_;
};

class TradeAccountsDialog : public QDialog {
  Q_OBJECT
 public:
  TradeAccountsDialog(CandleStore* store, QWidget* parent = nullptr,
                      const QString& initial_section = QStringLiteral("remote"));
  ~TradeAccountsDialog() override;

  void set_current_selection_key(const std::optional<QString>& key);
  void set_current_account_id(std::optional<std::int64_t> account_id);
  // Deletes the dialog now, or once its running workers have finished.
  void release_when_idle();
  bool has_running_workers() const;

  void _reload_demo_accounts();
  void _on_demo_list_changed();
  void _fetch_demo_accounts();
  void _on_demo_fetch_finished(const QVariant& result);
  void _select_demo_account_from_dialog();
  void _refresh_remote_accounts();
  void _on_remote_fetch_finished(const QVariant& result);
  void _reload_remote_accounts();
  void _on_remote_list_changed();
  void _test_remote_account();
  void _on_remote_test_finished(bool ok, const QString& error, const QString& tested_signature);
  void _update_remote_save_state();
  void _select_remote_account_from_dialog();
  void _open_remote_setup_url();
  void _select_tarsel_placeholder();

  QString _initial_section;
  QString _current_demo_account_no;
  std::optional<std::int64_t> _current_id;
  QString _remote_loaded_signature;      // a secret
  QString _remote_last_test_signature;   // a secret
  QString _remote_setup_url;
  std::vector<DemoAccountCacheRow> _demo_accounts;
  std::vector<Json> _remote_accounts;
  QPointer<DemoFetchWorker> _demo_fetch_worker;
  QPointer<RemoteFetchWorker> _remote_fetch_worker;
  QPointer<RemoteTestWorker> _remote_test_worker;

  QTabWidget* tabs = nullptr;
  QLabel* tab_hint = nullptr;
  QListWidget* demo_list = nullptr;
  QPushButton* demo_fetch_button = nullptr;
  QPushButton* demo_select_button = nullptr;
  QLabel* demo_display_name = nullptr;
  QLabel* demo_email = nullptr;
  QLabel* demo_account_no = nullptr;
  QLabel* demo_initial_margin = nullptr;
  QLabel* demo_leverage = nullptr;
  QLabel* demo_fetched_at = nullptr;
  QLabel* demo_status = nullptr;
  QListWidget* remote_list = nullptr;
  QPushButton* remote_refresh_button = nullptr;
  QLineEdit* remote_host = nullptr;
  QLineEdit* remote_port = nullptr;
  QLineEdit* remote_login = nullptr;
  QLineEdit* remote_password = nullptr;
  QLineEdit* remote_server = nullptr;
  QLineEdit* remote_assigned = nullptr;
  QLineEdit* remote_status_field = nullptr;
  QLineEdit* remote_container = nullptr;
  QLabel* remote_status = nullptr;
  QPushButton* remote_setup_button = nullptr;
  QPushButton* remote_test_button = nullptr;
  QPushButton* remote_select_button = nullptr;
  QPushButton* tarsel_select_button = nullptr;

 signals:
  void accounts_changed();
  void selection_requested(const QString& selection_key);

 private:
  QWidget* build_demo_tab();
  QWidget* build_remote_tab();
  QWidget* build_tarsel_tab();
  void open_section_tab();
  void update_tab_hint();
  void clear_demo_details();
  void clear_remote_details(const QString& status = QStringLiteral("No remote account selected."));
  QString form_signature() const;
  const Json* remote_item(std::int64_t id) const;
  void show_message_box(int kind, const QString& title, const QString& text, const QString& informative = QString(),
                        const QString& details = QString());
  // Starts a worker whose end clears its pointer and deletes it.
  void start_worker(QThread* worker);
  void worker_finished(QThread* worker);

  CandleStore* store_ = nullptr;
  bool release_pending_ = false;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::DemoAccountsFetchResult)
Q_DECLARE_METATYPE(orvanta::RemoteAccountsFetchResult)

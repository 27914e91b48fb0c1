/*
 * Shows the cached demo and remote trading accounts, refreshes them from the website and lets the
 * user pick one. A fetch or connection test runs in a worker thread and reports through a queued
 * resultReady; the fetch handlers then replace the cache and reload the list on the dialog's
 * thread. A reload looks for the remembered current account, so that has to be set first. A remote
 * account can be selected once a test has succeeded with the same values as the form shows. Worker
 * pointers stay set until the thread has finished, and a deferred deletion of the dialog waits for
 * them.
 */
#include "ui/trading/trade_accounts_dialog.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <initializer_list>

#include "auth/token_auth.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "desktop_api/desktop_api_client.h"
#include "storage/candle_store.h"
#include "trading/account_selection.h"
#include "trading/proxy/proxy_client.h"
#include "widgets/url_opener.h"

namespace orvanta {

namespace {

const QString kDemoTitle = QStringLiteral("Demo Accounts");
const QString kSetupTitle = QStringLiteral("Setup Link");
// Two forms of one hint: a single line break for the status line here, and a blank line before it
// for the message box below.
const QString kFirstLoginStatus = QStringLiteral(
    "\nIf this is the first MT5 login, click Open Setup In Browser and complete the broker/server setup once.");
const QString kFirstLoginBox = QStringLiteral(
    "\n\nIf this is the first MT5 login, click Open Setup In Browser and complete the broker/server setup once.");

// Tests the trimmed text but returns the original, so surrounding spaces are kept in a value that
// is not blank.
QString dash_if_empty(const QString& v) { return v.trimmed().isEmpty() ? QStringLiteral("-") : v; }
QString dash_if_zero(int v) { return v == 0 ? QStringLiteral("-") : QString::number(v); }
QString email_or_not_resolved(const QString& e) {
  return e.trimmed().isEmpty() ? QStringLiteral("Not resolved") : e.trimmed();
}

// Removes repeated slashes too, so a base ending in two of them loses both. A text made of slashes
// alone becomes empty, which the fetch methods report as not configured.
QString without_trailing_slash(QString s) {
  s = s.trimmed();
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

// Whole-number port text: empty gives 8900, anything else that is not a
// number gives 0.
int port_of_text(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return _DEFAULT_PROXY_PORT;
  bool ok = false;
  const int n = t.toInt(&ok);
  // The range is not checked here: 70000 comes back as 70000 and is refused later by
  // _test_remote_account.
  return ok ? n : 0;
}

QLabel* value_label() {
  auto* l = new QLabel(QStringLiteral("-"));
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

QLineEdit* read_only_edit(const QString& placeholder) {
  auto* e = new QLineEdit;
  e->setReadOnly(true);
  e->setPlaceholderText(placeholder);
  return e;
}

template <class Result>
Result failed_result(const QString& base, const QString& error) {
  // Works for any result type with ok, base_url and error members; the other members keep their
  // defaults.
  Result r;
  r.ok = false;
  r.base_url = base;
  r.error = error;
  return r;
}

template <class Result, class Fetch>
Result guarded_fetch(const QString& base, Fetch&& fetch) {
  try {
    return fetch();
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return failed_result<Result>(base, text.isEmpty() ? QStringLiteral("std::exception") : text);
  } catch (...) {
    return failed_result<Result>(base, QStringLiteral("unknown exception"));
  }
}

// The fetch result a worker sent; a failed one when the payload holds another type.
template <class Result>
Result fetch_result_of(const QVariant& payload) {
  // Compares the exact type first, because value() on a payload of another type would quietly
  // return a default result with no error text to show.
  if (payload.metaType() == QMetaType::fromType<Result>()) return payload.value<Result>();
  return failed_result<Result>(QString(), QStringLiteral("unexpected fetch result payload"));
}

// The layout both account tabs share: a hint over a splitter with the list
// column on the left and the details form on the right.
struct ListFormTab {
  QWidget* page = nullptr;
  QVBoxLayout* page_column = nullptr;
  QSplitter* split = nullptr;
  QWidget* left = nullptr;
  QWidget* right = nullptr;
  QVBoxLayout* list_column = nullptr;
  QVBoxLayout* detail_column = nullptr;
  QFormLayout* form = nullptr;
  QListWidget* list = nullptr;
};

// First half of a pair. The caller adds its own rows to the form and the list column, then calls
// end_list_form_tab. Until then the splitter and its two sides have no parent, so leaving out the
// second call would leave them outside the page.
ListFormTab begin_list_form_tab(const QString& hint_text, const QString& list_name) {
  ListFormTab t;
  t.page = new QWidget;
  t.page_column = new QVBoxLayout(t.page);
  auto* hint = new QLabel(hint_text);
  hint->setWordWrap(true);
  t.page_column->addWidget(hint);

  t.split = new QSplitter(Qt::Horizontal);
  t.split->setChildrenCollapsible(false);
  t.left = new QWidget;
  t.list_column = new QVBoxLayout(t.left);
  t.list_column->setContentsMargins(0, 0, 0, 0);
  t.list = new QListWidget;
  t.list->setObjectName(list_name);
  t.list_column->addWidget(t.list, 1);

  t.right = new QWidget;
  t.detail_column = new QVBoxLayout(t.right);
  t.detail_column->setContentsMargins(0, 0, 0, 0);
  t.form = new QFormLayout;
  t.form->setLabelAlignment(Qt::AlignRight);
  t.form->setHorizontalSpacing(10);
  t.form->setVerticalSpacing(8);
  return t;
}

// Puts the filled form, the status line and a right-aligned row of the
// buttons and Close under the details; returns Close.
QPushButton* end_list_form_tab(const ListFormTab& t, QLabel* status, std::initializer_list<QPushButton*> buttons) {
  t.detail_column->addLayout(t.form);
  status->setWordWrap(true);
  t.detail_column->addWidget(status);
  t.detail_column->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  for (QPushButton* b : buttons) bottom->addWidget(b);
  auto* close = new QPushButton(QStringLiteral("Close"));
  bottom->addWidget(close);
  t.detail_column->addLayout(bottom);

  // Insertion order sets the sides: the list comes first and gets the 320 share, the details get
  // 540. Adding them here also gives both halves, and then the splitter itself, their parent.
  t.split->addWidget(t.left);
  t.split->addWidget(t.right);
  t.split->setSizes({320, 540});
  t.page_column->addWidget(t.split, 1);
  return close;
}

}  // namespace

// ---- Free helpers --------------------------------------------------------------

ProxyHostPort _parse_host_port(const QString& ip_address) {
  ProxyHostPort out;
  const QString text = ip_address.trimmed();
  if (text.isEmpty()) return out;
  // Splits at a colon only when there is exactly one. Text with none, or with several as in an
  // IPv6 address, is taken whole as the host and keeps the port that ProxyHostPort starts with.
  if (text.count(QLatin1Char(':')) == 1) {
    const qsizetype at = text.indexOf(QLatin1Char(':'));
    const QString host = text.left(at).trimmed();
    out.host = host.isEmpty() ? text : host;
    bool ok = false;
    const int port = text.mid(at + 1).trimmed().toInt(&ok);
    // A port that is no number or lies outside 1 to 65535 falls back to the default: "host:9000"
    // gives 9000, "host:99999" gives the default port with the same host.
    out.port = ok && port >= 1 && port <= 65535 ? port : _DEFAULT_PROXY_PORT;
    return out;
  }
  out.host = text;
  return out;
}

QString _remote_signature(const QString& host, int port, const QString& login, const QString& password,
                          const QString& server) {
  // Joins the connection values into one text, so that two sets can be compared in a single step.
  // The password is not trimmed, since spaces in it count, while host, login and server are
  // trimmed to match what the test sends. The password is part of the text, so it serves for
  // comparison and not for display.
  Json sig = Json::object();  // keys written in sorted order
  sig["host"] = host.trimmed().toStdString();
  sig["login"] = login.trimmed().toStdString();
  sig["password"] = password.toStdString();
  sig["port"] = port;
  sig["server"] = server.trimmed().toStdString();
  return QString::fromStdString(json_ordinary(sig, false));
}

// Falls from the display name to the account number and then to a fixed label, so a list row is
// never blank. Account number 1001 without a name gives "Ovt-Demo-1001".
QString _demo_account_label(const DemoAccountCacheRow& row) {
  if (!row.display_name.trimmed().isEmpty()) return row.display_name.trimmed();
  if (!row.account_no.trimmed().isEmpty()) return QStringLiteral("Ovt-Demo-") + row.account_no.trimmed();
  return QStringLiteral("Orvanta Demo");
}

QString _remote_account_label(const Json& item) {
  const QString name = _first_text(item, {"display_name"});
  if (!name.isEmpty()) return name;
  const QString login = _first_text(item, {"login"});
  const QString server = _first_text(item, {"server_name"});
  // A missing half is shown as a dash: login 5012 without a server gives "5012 / -".
  return dash_if_empty(login) + QStringLiteral(" / ") + dash_if_empty(server);
}

// Makes a single connection attempt with time limits of its own and returns when it is over, which
// is why RemoteTestWorker calls it away from the user interface thread.
ProxyCallResult _proxy_mt5_connect_probe(const QString& host, int port, const QString& login,
                                         const QString& password, const QString& server) {
  proxy_detail::ConnectTimings timings;
  timings.timeout_ms = _REMOTE_PROXY_CONNECT_TIMEOUT_MS;
  timings.connect_ms = _REMOTE_PROXY_TCP_CONNECT_TIMEOUT_MS;
  // This limit is kept in seconds while the timings are in milliseconds, hence the factor of 1000.
  timings.read_ms = _REMOTE_PROXY_SOCKET_TIMEOUT_SECONDS * 1000;
  return proxy_detail::mt5_connect(host, port, login, password, server, timings);
}

// Builds the report shown in the message boxes. `kind` only prefixes the lines about the list
// request, while the lines about authentication stay the same for both account types. The lines
// after the common block depend on the outcome.
QString _build_fetch_details(const AccountsFetchResult& r, const QString& kind,
                             std::optional<std::int64_t> cached_count) {
  QStringList lines;
  lines << QStringLiteral("Connected Email: ") + email_or_not_resolved(r.connected_email)
        << QStringLiteral("API Base URL: ") + dash_if_empty(r.base_url)
        << kind + QStringLiteral(" Endpoint: ") + dash_if_empty(r.endpoint)
        << kind + QStringLiteral(" URL: ") + dash_if_empty(r.url)
        << kind + QStringLiteral(" HTTP Status: ") + dash_if_zero(r.status_code)
        << QStringLiteral("Auth Endpoint: ") + dash_if_empty(r.auth_endpoint)
        << QStringLiteral("Auth URL: ") + dash_if_empty(r.auth_url)
        << QStringLiteral("Auth HTTP Status: ") + dash_if_zero(r.auth_status_code);
  // The counts describe a parsed list and so appear on success, while a failure gets the error
  // line in their place. Cached Count needs a value from the caller; the remote report passes
  // none.
  if (r.ok) {
    lines << QStringLiteral("API List Count: %1").arg(r.api_count)
          << QStringLiteral("Normalized Count: %1").arg(r.normalized_count);
    if (cached_count) lines << QStringLiteral("Cached Count: %1").arg(*cached_count);
  } else {
    lines << QStringLiteral("Fetch Error: ") + dash_if_empty(r.error);
  }
  // A successful list reply carries the trading passwords: never previewed.
  if (!r.response_preview.isEmpty() && !r.ok) {
    lines << kind + QStringLiteral(" Response Preview: ") + r.response_preview;
  }
  if (!r.auth_error.isEmpty()) lines << QStringLiteral("Auth Error: ") + r.auth_error;
  if (!r.auth_response_preview.isEmpty()) lines << QStringLiteral("Auth Response Preview: ") + r.auth_response_preview;
  if (!r.attempts.isEmpty()) {
    lines << QStringLiteral("Attempts:");
    for (const QString& a : r.attempts) lines << QStringLiteral("  ") + a;
  }
  return lines.join(QLatin1Char('\n'));
}

QString _build_demo_fetch_details(const DemoAccountsFetchResult& result, std::optional<std::int64_t> cached_count) {
  return _build_fetch_details(result, QStringLiteral("Demo"), cached_count);
}

QString _build_remote_fetch_details(const RemoteAccountsFetchResult& result) {
  return _build_fetch_details(result, QStringLiteral("Remote"), std::nullopt);
}

// ---- Workers -------------------------------------------------------------------

AccountsFetchWorker::AccountsFetchWorker(QString base_url, QString token, QObject* parent)
    : QThread(parent), base_url_(std::move(base_url)), token_(std::move(token)) {}

// Runs in the worker thread and uses nothing but the copies of base URL and token made at
// construction, so it needs no lock. The fetch result, good or failed, leaves through one signal.
void DemoFetchWorker::run() {
  const DemoAccountsFetchResult r = guarded_fetch<DemoAccountsFetchResult>(
      base_url_, [&] { return fetch_demo_accounts_detailed(base_url_, token_, _ACCOUNTS_FETCH_TIMEOUT_S); });
  emit resultReady(QVariant::fromValue(r));
}

void RemoteFetchWorker::run() {
  const RemoteAccountsFetchResult r = guarded_fetch<RemoteAccountsFetchResult>(
      base_url_, [&] { return fetch_remote_accounts_detailed(base_url_, token_, _ACCOUNTS_FETCH_TIMEOUT_S); });
  emit resultReady(QVariant::fromValue(r));
}

// Takes its inputs by value, so a change of the selected account while the test runs does not
// alter what is being tested.
RemoteTestWorker::RemoteTestWorker(QString host, int port, QString login, QString password, QString server,
                                     QObject* parent)
    : QThread(parent),
      host_(std::move(host)),
      port_(port),
      login_(std::move(login)),
      password_(std::move(password)),
      server_(std::move(server)) {}

// An exception leaves `ok` false and fills the error text, so the signal is sent on this path as
// well. Without it the dialog would stay on its testing message with the Test button disabled.
void RemoteTestWorker::run() {
  bool ok = false;
  QString error;
  try {
    const ProxyCallResult r = _proxy_mt5_connect_probe(host_, port_, login_, password_, server_);
    ok = r.ok;
    error = r.error;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("error");
  }
  emit resultReady(ok, error);
}

// ---- The dialog ----------------------------------------------------------------

TradeAccountsDialog::TradeAccountsDialog(CandleStore* store, QWidget* parent, const QString& initial_section)
    : QDialog(parent), store_(store) {
  // Case and outer spaces do not matter: " Demo " opens the demo tab. Any name other than demo or
  // tarsel, including an empty one, ends as remote.
  const QString section = initial_section.trimmed().toLower();
  _initial_section = section == QLatin1String("demo") || section == QLatin1String("tarsel") ? section
                                                                                              : QStringLiteral("remote");
  setWindowTitle(QStringLiteral("Trade Accounts"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(920, 540);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 12, 14, 12);
  root->setSpacing(10);

  auto* title_row = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Trade Accounts"));
  QFont f = title->font();
  f.setBold(true);
  // A font sized in pixels reports -1 points, which gives 0 here, and the lower bound of 10
  // replaces it. A 9 point font becomes 10 and a 12 point font 13.
  f.setPointSize(std::max(10, f.pointSize() + 1));
  title->setFont(f);
  tab_hint = new QLabel;
  tab_hint->setObjectName(QStringLiteral("mutedHint"));
  title_row->addWidget(title);
  title_row->addWidget(tab_hint);
  title_row->addStretch(1);
  root->addLayout(title_row);

  // The order of these tabs is fixed by their use elsewhere: open_section_tab and the selection
  // setters address demo as 0, remote as 1 and TARSEL as 2.
  tabs = new QTabWidget;
  tabs->addTab(build_demo_tab(), QStringLiteral("Orvanta \u2013 Demo Account"));
  tabs->addTab(build_remote_tab(), QStringLiteral("Orvanta \u2013 Remote Account"));
  tabs->addTab(build_tarsel_tab(), QStringLiteral("TARSEL-Finance-Account"));
  root->addWidget(tabs, 1);
  connect(tabs, &QTabWidget::currentChanged, this, [this] { update_tab_hint(); });

  // Fills both lists from the local cache, so accounts can be shown before the website has
  // answered.
  _reload_demo_accounts();
  _reload_remote_accounts();
  // Put off until the event loop runs, so the constructor finishes before a worker is started. The
  // dialog is the context object, so the call is dropped if the dialog is gone by then. The demo
  // list has no such automatic fetch and waits for its button.
  QTimer::singleShot(0, this, [this] { _refresh_remote_accounts(); });
  open_section_tab();
}

TradeAccountsDialog::~TradeAccountsDialog() {
  // Threads must not outlive their QThread objects.
  for (QThread* t : {static_cast<QThread*>(_demo_fetch_worker.data()), static_cast<QThread*>(_remote_fetch_worker.data()),
                     static_cast<QThread*>(_remote_test_worker.data())}) {
    // Blocks until the worker's run returns, which can take as long as its network time limits.
    // Letting release_when_idle delete the dialog avoids the wait, because no worker is left by
    // then.
    if (t) t->wait();
  }
}

QWidget* TradeAccountsDialog::build_demo_tab() {
  const ListFormTab tab = begin_list_form_tab(
      QStringLiteral("Fetch the demo accounts that the user created on the Orvanta website. Fetched accounts are cached "
                     "locally and appear in the Accounts panel as Ovt-Demo-{AccountNo}."),
      QStringLiteral("demoAccountsList"));
  demo_list = tab.list;
  auto* lb = new QHBoxLayout;
  demo_fetch_button = new QPushButton(QStringLiteral("Fetch"));
  demo_select_button = new QPushButton(QStringLiteral("Select This Account"));
  // Stays disabled until _on_demo_list_changed has found the cached account behind the current
  // row.
  demo_select_button->setEnabled(false);
  lb->addWidget(demo_fetch_button);
  lb->addWidget(demo_select_button);
  tab.list_column->addLayout(lb);

  QFormLayout* form = tab.form;
  demo_display_name = value_label();
  demo_email = value_label();
  demo_account_no = value_label();
  demo_initial_margin = value_label();
  demo_leverage = value_label();
  demo_fetched_at = value_label();
  form->addRow(QStringLiteral("Display Name"), demo_display_name);
  form->addRow(QStringLiteral("Connected Email"), demo_email);
  form->addRow(QStringLiteral("Account No"), demo_account_no);
  form->addRow(QStringLiteral("Initial Margin"), demo_initial_margin);
  form->addRow(QStringLiteral("Leverage"), demo_leverage);
  form->addRow(QStringLiteral("Fetched At"), demo_fetched_at);
  demo_status = new QLabel(QStringLiteral("Use Fetch to load the demo accounts from the website."));
  // No extra buttons are passed, since Fetch and Select sit under the list on this tab; the bottom
  // row holds Close alone.
  QPushButton* close = end_list_form_tab(tab, demo_status, {});

  connect(demo_list, &QListWidget::currentItemChanged, this, [this] { _on_demo_list_changed(); });
  // A double click does the same as the Select button. The current row is already set by then, so
  // _current_demo_account_no names the clicked account.
  connect(demo_list, &QListWidget::itemDoubleClicked, this, [this] { _select_demo_account_from_dialog(); });
  connect(demo_fetch_button, &QPushButton::clicked, this, [this] { _fetch_demo_accounts(); });
  connect(demo_select_button, &QPushButton::clicked, this, [this] { _select_demo_account_from_dialog(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  return tab.page;
}

// The form is a read-only view of the cached website account. Its fields are still the source of
// truth for the test and for the signature, so what is tested is what the user sees.
QWidget* TradeAccountsDialog::build_remote_tab() {
  const ListFormTab tab = begin_list_form_tab(
      QStringLiteral("Remote accounts are managed on the Orvanta website. Use Refresh From Site to sync your "
                     "provisioned accounts, then Test to verify the dedicated proxy endpoint."),
      QStringLiteral("remoteAccountsList"));
  remote_list = tab.list;
  remote_refresh_button = new QPushButton(QStringLiteral("Refresh From Site"));
  tab.list_column->addWidget(remote_refresh_button);

  QFormLayout* form = tab.form;
  remote_host = read_only_edit(QStringLiteral("Proxy IP / Domain"));
  remote_port = read_only_edit(QStringLiteral("Proxy Port"));
  remote_port->setValidator(new QIntValidator(1, 65535, remote_port));
  remote_login = read_only_edit(QStringLiteral("Account No"));
  remote_password = read_only_edit(QStringLiteral("Password"));
  remote_password->setEchoMode(QLineEdit::Password);
  remote_server = read_only_edit(QStringLiteral("ServerName"));
  remote_assigned = read_only_edit(QStringLiteral("Assigned Host / Slot"));
  remote_status_field = read_only_edit(QStringLiteral("Provisioning Status"));
  remote_container = read_only_edit(QStringLiteral("Container Name"));
  form->addRow(QStringLiteral("Proxy IP / Domain"), remote_host);
  form->addRow(QStringLiteral("Proxy Port"), remote_port);
  form->addRow(QStringLiteral("Account No"), remote_login);
  form->addRow(QStringLiteral("Password"), remote_password);
  form->addRow(QStringLiteral("ServerName"), remote_server);
  form->addRow(QStringLiteral("Assigned Host / Slot"), remote_assigned);
  form->addRow(QStringLiteral("Status"), remote_status_field);
  form->addRow(QStringLiteral("Container"), remote_container);
  remote_status = new QLabel(QStringLiteral("Click Refresh From Site to load your provisioned remote accounts."));
  remote_setup_button = new QPushButton(QStringLiteral("Open Setup In Browser"));
  remote_test_button = new QPushButton(QStringLiteral("Test"));
  remote_select_button = new QPushButton(QStringLiteral("Select This Account"));
  // Setup needs a link, Test an account that can connect, and Select a successful test. None of
  // these is known before a row has been loaded.
  for (QPushButton* b : {remote_setup_button, remote_test_button, remote_select_button}) b->setEnabled(false);
  QPushButton* close =
      end_list_form_tab(tab, remote_status, {remote_setup_button, remote_test_button, remote_select_button});

  connect(remote_list, &QListWidget::currentItemChanged, this, [this] { _on_remote_list_changed(); });
  connect(remote_list, &QListWidget::itemDoubleClicked, this, [this] { _select_remote_account_from_dialog(); });
  connect(remote_refresh_button, &QPushButton::clicked, this, [this] { _refresh_remote_accounts(); });
  connect(remote_setup_button, &QPushButton::clicked, this, [this] { _open_remote_setup_url(); });
  connect(remote_test_button, &QPushButton::clicked, this, [this] { _test_remote_account(); });
  connect(remote_select_button, &QPushButton::clicked, this, [this] { _select_remote_account_from_dialog(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  return tab.page;
}

// This page loads no accounts and starts no worker. Its Select button hands out the fixed
// placeholder key and closes the dialog.
QWidget* TradeAccountsDialog::build_tarsel_tab() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setSpacing(12);
  v->addStretch(1);
  auto* label = new QLabel(QStringLiteral("Not Implement Yet."));
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setAlignment(Qt::AlignCenter);
  v->addWidget(label);
  auto* hint = new QLabel(QStringLiteral(
      "The TARSEL / broker-backed account flow is intentionally left untouched in this phase. Selection is available, "
      "but trading/connection is not implemented yet."));
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  v->addWidget(hint);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  tarsel_select_button = new QPushButton(QStringLiteral("Select TARSEL Placeholder"));
  auto* close = new QPushButton(QStringLiteral("Close"));
  row->addWidget(tarsel_select_button);
  row->addWidget(close);
  row->addStretch(1);
  v->addLayout(row);
  v->addStretch(1);
  connect(tarsel_select_button, &QPushButton::clicked, this, [this] { _select_tarsel_placeholder(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

void TradeAccountsDialog::open_section_tab() {
  const int index = _initial_section == QLatin1String("demo") ? 0 : _initial_section == QLatin1String("tarsel") ? 2 : 1;
  tabs->setCurrentIndex(index);
  // Called directly because setCurrentIndex sends no change signal when the tab is already the
  // current one, as with index 0 right after construction.
  update_tab_hint();
}

void TradeAccountsDialog::update_tab_hint() {
  const QString t = tabs->tabText(tabs->currentIndex());
  tab_hint->setText(t.isEmpty() ? QStringLiteral("Trade Accounts") : t);
}

void TradeAccountsDialog::show_message_box(int kind, const QString& title, const QString& text,
                                           const QString& informative, const QString& details) {
  PromptRequest r;
  // The kind arrives as an int and is cast back unchecked, so callers must pass the value of a
  // PromptKind.
  r.kind = static_cast<PromptKind>(kind);
  r.parent = this;
  r.title = title;
  r.text = text;
  r.informative_text = informative;
  r.detailed_text = details;
  prompt().ask(r);
}

// ---- Selection key -------------------------------------------------------------

void TradeAccountsDialog::set_current_selection_key(const std::optional<QString>& key) {
  // A missing key is parsed as empty text, and the tests below also ask for `key` itself, so
  // without a key the dialog falls back to its initial section.
  const SelectedTradeAccount sel = parse_selected_trade_account_state(key.value_or(QString()));
  if (key && sel.is_demo()) {
    // Set before the reload, which looks for this account among the new rows and takes the first
    // row when it is not there. The remote branch follows the same order.
    _current_demo_account_no = sel.account_no;
    tabs->setCurrentIndex(0);
    _reload_demo_accounts();
  } else if (key && sel.is_remote()) {
    // Ids start at 1 here: zero or a negative value means that no particular account is wanted.
    _current_id = sel.local_account_id > 0 ? std::optional<std::int64_t>(sel.local_account_id) : std::nullopt;
    tabs->setCurrentIndex(1);
    _reload_remote_accounts();
  } else if (key && sel.is_tarsel()) {
    tabs->setCurrentIndex(2);
  } else {
    open_section_tab();
  }
  update_tab_hint();
}

// Opens the remote tab whatever the id is. Without a positive id, or with one that is not cached,
// the reload settles on the first account in the list.
void TradeAccountsDialog::set_current_account_id(std::optional<std::int64_t> account_id) {
  _current_id = account_id && *account_id > 0 ? account_id : std::nullopt;
  tabs->setCurrentIndex(1);
  _reload_remote_accounts();
}

// ---- Demo tab ------------------------------------------------------------------

void TradeAccountsDialog::clear_demo_details() {
  // Forgetting the number also makes _select_demo_account_from_dialog do nothing. The email field
  // is left alone, since it describes the last fetch and not a list row.
  _current_demo_account_no.clear();
  for (QLabel* l : {demo_display_name, demo_account_no, demo_initial_margin, demo_leverage, demo_fetched_at}) {
    l->setText(QStringLiteral("-"));
  }
  demo_select_button->setEnabled(false);
}

void TradeAccountsDialog::_reload_demo_accounts() {
  try {
    // Without a store, or when reading it fails, the list is empty and the details are cleared
    // instead of the error reaching the caller.
    _demo_accounts = store_ ? store_->list_demo_accounts_cache(_DEMO_CACHE_READ_LIMIT) : std::vector<DemoAccountCacheRow>{};
  } catch (...) {
    _demo_accounts.clear();
  }
  QListWidgetItem* current = nullptr;
  {
    // Clearing the list would otherwise signal a change with no current row, and the handler would
    // wipe _current_demo_account_no before the loop below can compare against it. The handler is
    // called once by hand after the block.
    const QSignalBlocker block(demo_list);
    demo_list->clear();
    for (const DemoAccountCacheRow& row : _demo_accounts) {
      auto* item = new QListWidgetItem(_demo_account_label(row), demo_list);
      // The row carries the account number as its key, because labels come from display names and
      // need not be unique.
      item->setData(Qt::UserRole, row.account_no);
      if (!current && !_current_demo_account_no.isEmpty() && row.account_no == _current_demo_account_no) current = item;
    }
    // Falls back to the first row, so a list that is not empty has a current account even when the
    // remembered one is gone.
    if (!current && demo_list->count() > 0) current = demo_list->item(0);
    if (current) demo_list->setCurrentItem(current);
  }
  if (current) {
    _on_demo_list_changed();
  } else {
    clear_demo_details();
  }
}

// Looks the row's number up in _demo_accounts instead of keeping a pointer in the item, since a
// reload replaces that vector. When nothing matches, the details are cleared and Select is
// disabled.
void TradeAccountsDialog::_on_demo_list_changed() {
  QListWidgetItem* item = demo_list->currentItem();
  const QString no = item ? item->data(Qt::UserRole).toString().trimmed() : QString();
  const DemoAccountCacheRow* row = nullptr;
  for (const DemoAccountCacheRow& r : _demo_accounts) {
    if (!no.isEmpty() && r.account_no == no) row = &r;
  }
  if (!row) {
    clear_demo_details();
    return;
  }
  _current_demo_account_no = no;
  demo_display_name->setText(_demo_account_label(*row));
  demo_account_no->setText(no);
  // Prints ten decimals and then strips zeros, stopping at ".0" so one decimal is left: 1000
  // becomes "1000.0" and 1000.5 stays "1000.5".
  QString margin = QString::number(row->initial_margin, 'f', 10);
  while (margin.endsWith(QLatin1Char('0')) && !margin.endsWith(QLatin1String(".0"))) margin.chop(1);
  demo_initial_margin->setText(margin);
  // Shown as a ratio, so a leverage of 100 reads "1:100"; zero stands for unknown and gives a
  // dash.
  demo_leverage->setText(row->leverage == 0 ? QStringLiteral("-") : QStringLiteral("1:%1").arg(row->leverage));
  // The stored time is in seconds since the epoch and is shown in local time; zero means that no
  // fetch time is known.
  demo_fetched_at->setText(row->fetched_at == 0
                               ? QStringLiteral("-")
                               : QDateTime::fromSecsSinceEpoch(row->fetched_at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  demo_select_button->setEnabled(true);
}

void TradeAccountsDialog::_fetch_demo_accounts() {
  // One demo fetch at a time. The pointer is cleared in worker_finished and not in the result
  // handler, so a new fetch has to wait until the old thread has ended.
  if (_demo_fetch_worker) return;
  const QString base = without_trailing_slash(auth::get_auth_base_url(store_));
  // Without a store the token is empty, which leads to the sign-in warning below when a base URL
  // is configured.
  const QString token = store_ ? get_desktop_token(*store_) : QString();
  if (base.isEmpty()) {
    prompt().warning(this, kDemoTitle, QStringLiteral("Desktop API base URL is not configured."));
    return;
  }
  if (token.isEmpty()) {
    prompt().warning(this, kDemoTitle, QStringLiteral("Desktop token is missing. Please sign in first."));
    return;
  }
  demo_fetch_button->setEnabled(false);
  demo_status->setText(QStringLiteral("Fetching demo accounts from the website..."));
  demo_email->setText(QStringLiteral("Resolving..."));
  auto* worker = new DemoFetchWorker(base, token, this);
  // Set before the thread starts, so has_running_workers already counts it and a second click is
  // refused.
  _demo_fetch_worker = worker;
  // The signal is sent from the worker thread while the handler changes widgets, which is allowed
  // on the user interface thread only. The queued connection moves the call there.
  connect(worker, &DemoFetchWorker::resultReady, this, &TradeAccountsDialog::_on_demo_fetch_finished,
          Qt::QueuedConnection);
  start_worker(worker);
}

void TradeAccountsDialog::_on_demo_fetch_finished(const QVariant& payload) {
  const DemoAccountsFetchResult r = fetch_result_of<DemoAccountsFetchResult>(payload);
  demo_fetch_button->setEnabled(true);
  const QString email = email_or_not_resolved(r.connected_email);
  demo_email->setText(email);
  // A failed fetch returns before the cache is touched, so the accounts loaded earlier stay in the
  // list and can still be selected.
  if (!r.ok) {
    demo_status->setText(QStringLiteral("Fetch failed: ") + (r.error.isEmpty() ? QStringLiteral("error") : r.error));
    show_message_box(static_cast<int>(PromptKind::Warning), kDemoTitle, QStringLiteral("Failed to fetch demo accounts."),
                     QStringLiteral("Connected Email: %1\nDemo HTTP Status: %2\nError: %3")
                         .arg(email, dash_if_zero(r.status_code), dash_if_empty(r.error)),
                     _build_demo_fetch_details(r));
    return;
  }
  std::int64_t count = 0;
  try {
    // The count is what the store reports as written, which may differ from the number the website
    // returned; the messages below therefore show both.
    count = store_ ? store_->replace_demo_accounts_cache(r.items) : 0;
  } catch (...) {
    count = 0;
  }
  // Makes the first fetched account the current one, taking "login" when "account_no" is empty.
  // With nothing stored, the remembered number is dropped, so the reload does not look for an old
  // account.
  if (count > 0) {
    QString first;
    if (r.items.is_array() && !r.items.empty()) first = _first_text(r.items.front(), {"account_no", "login"});
    if (!first.isEmpty()) _current_demo_account_no = first;
  } else {
    _current_demo_account_no.clear();
  }
  _reload_demo_accounts();
  demo_status->setText(QStringLiteral("Fetched %1 demo account(s) from the website. HTTP %2; API returned %3 item(s).")
                           .arg(count)
                           .arg(r.status_code)
                           .arg(r.api_count));
  // Sent after the cache has been replaced, so a listener that reads the cache in response gets
  // the new accounts.
  emit accounts_changed();
  show_message_box(static_cast<int>(PromptKind::Information), kDemoTitle, QStringLiteral("Demo accounts fetched successfully."),
                   QStringLiteral("Connected Email: %1\nDemo HTTP Status: %2\nAPI List Count: %3\nCached Count: %4")
                       .arg(email, dash_if_zero(r.status_code))
                       .arg(r.api_count)
                       .arg(count),
                   _build_demo_fetch_details(r, count));
}

void TradeAccountsDialog::_select_demo_account_from_dialog() {
  if (_current_demo_account_no.isEmpty()) return;
  // The key goes out before the dialog closes. Receivers get a selection key and not the row, so
  // they look up the account for themselves.
  emit selection_requested(make_orvanta_demo_key(QVariant(_current_demo_account_no)));
  accept();
}

// ---- Remote tab ----------------------------------------------------------------

void TradeAccountsDialog::_refresh_remote_accounts() {
  const QString base = without_trailing_slash(auth::get_auth_base_url(store_));
  const QString token = store_ ? get_desktop_token(*store_) : QString();
  // This method also runs unasked right after the dialog opens, and a missing setting is reported
  // in the status line here, where the demo fetch shows a warning box.
  if (base.isEmpty()) {
    remote_status->setText(QStringLiteral("Orvanta site base URL is not configured."));
    return;
  }
  if (token.isEmpty()) {
    remote_status->setText(QStringLiteral("Desktop token is missing. Set your token first, then refresh again."));
    return;
  }
  if (_remote_fetch_worker) return;
  // Test and Select stay off while the list may be replaced. The reload in the result handler
  // turns Test back on if the account can connect, while Select needs a new test.
  for (QPushButton* b : {remote_refresh_button, remote_test_button, remote_select_button}) b->setEnabled(false);
  remote_status->setText(QStringLiteral("Fetching remote accounts from the website..."));
  auto* worker = new RemoteFetchWorker(base, token, this);
  _remote_fetch_worker = worker;
  connect(worker, &RemoteFetchWorker::resultReady, this, &TradeAccountsDialog::_on_remote_fetch_finished,
          Qt::QueuedConnection);
  start_worker(worker);
}

// Success and failure both reload from the cache, because the reload is also what restores the
// buttons disabled when the fetch began. After a failure it shows the accounts that were cached
// before.
void TradeAccountsDialog::_on_remote_fetch_finished(const QVariant& payload) {
  const RemoteAccountsFetchResult r = fetch_result_of<RemoteAccountsFetchResult>(payload);
  remote_refresh_button->setEnabled(true);
  if (r.ok) {
    std::int64_t count = 0;
    try {
      count = store_ ? store_->replace_remote_accounts_cache(r.items) : 0;
    } catch (...) {
      count = r.items.is_array() ? static_cast<std::int64_t>(r.items.size()) : 0;
    }
    // The reload has to come before the status text, since loading a row or clearing the form
    // writes a status line of its own.
    _reload_remote_accounts();
    remote_status->setText(QStringLiteral("Loaded %1 remote account(s) from the website.").arg(count));
    emit accounts_changed();
    return;
  }
  _reload_remote_accounts();
  remote_status->setText(QStringLiteral("Remote account sync failed. Existing cached items were kept if available."));
  show_message_box(static_cast<int>(PromptKind::Warning), QStringLiteral("Remote Accounts Sync"),
                   _build_remote_fetch_details(r));
}

void TradeAccountsDialog::clear_remote_details(const QString& status) {
  // Clears the id, both signatures and the link together with the fields. A leftover test
  // signature or link would otherwise still belong to an account that is no longer shown.
  _current_id.reset();
  _remote_loaded_signature.clear();
  _remote_last_test_signature.clear();
  _remote_setup_url.clear();
  for (QLineEdit* e : {remote_host, remote_port, remote_login, remote_password, remote_server, remote_assigned,
                       remote_status_field, remote_container}) {
    e->clear();
  }
  remote_status->setText(status);
  for (QPushButton* b : {remote_setup_button, remote_test_button, remote_select_button}) b->setEnabled(false);
}

void TradeAccountsDialog::_reload_remote_accounts() {
  std::vector<Json> all;
  try {
    all = store_ ? store_->list_remote_accounts_cache(_REMOTE_CACHE_READ_LIMIT) : std::vector<Json>{};
  } catch (...) {
    all.clear();
  }
  // Caps the rows kept in memory at _REMOTE_LIMIT; accounts beyond it are neither listed nor found
  // by remote_item.
  if (all.size() > static_cast<size_t>(_REMOTE_LIMIT)) all.resize(_REMOTE_LIMIT);
  _remote_accounts = std::move(all);
  QListWidgetItem* current = nullptr;
  {
    // Without the blocker, setCurrentItem would run _on_remote_list_changed, and the call after
    // this block would then run it a second time.
    const QSignalBlocker block(remote_list);
    remote_list->clear();
    for (const Json& account : _remote_accounts) {
      // An id that is missing or no whole number becomes 0. Such an account is listed by its
      // label, but _on_remote_list_changed does not load it.
      const std::int64_t id = _json_whole_number(account.value("id", Json())).value_or(0);
      auto* item = new QListWidgetItem(_remote_account_label(account), remote_list);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
      if (!current && _current_id && id == *_current_id) current = item;
    }
    if (!current && remote_list->count() > 0) current = remote_list->item(0);
    if (current) remote_list->setCurrentItem(current);
  }
  if (current) {
    _on_remote_list_changed();
  } else {
    clear_remote_details(QStringLiteral("No provisioned remote accounts are cached yet. Click Refresh From Site."));
  }
}

// The pointer leads into _remote_accounts and becomes invalid when the next reload replaces that
// vector, so callers use it at once and do not keep it. An unknown id gives null.
const Json* TradeAccountsDialog::remote_item(std::int64_t id) const {
  for (const Json& a : _remote_accounts) {
    if (_json_whole_number(a.value("id", Json())).value_or(0) == id) return &a;
  }
  return nullptr;
}

// Computed from the fields as shown, with the same port rule as the test, so an unchanged form
// gives exactly the signature that the test was started with.
QString TradeAccountsDialog::form_signature() const {
  return _remote_signature(remote_host->text(), port_of_text(remote_port->text()), remote_login->text(),
                           remote_password->text(), remote_server->text());
}

void TradeAccountsDialog::_on_remote_list_changed() {
  QListWidgetItem* row = remote_list->currentItem();
  if (!row) return;
  const std::int64_t id = row->data(Qt::UserRole).toLongLong();
  const Json* account = id > 0 ? remote_item(id) : nullptr;
  if (!account) return;

  _current_id = id;
  const ProxyHostPort hp = _parse_host_port(_first_text(*account, {"ip_address"}));
  remote_host->setText(hp.host);
  // The port is left empty when no host is known, so the default port is not shown as if the
  // website had assigned it.
  remote_port->setText(hp.host.isEmpty() ? QString() : QString::number(hp.port));
  remote_login->setText(_first_text(*account, {"login", "account_number"}));
  // Anything but a JSON string leaves the field empty, and the test then asks for the password.
  // The text is taken as stored, because spaces may belong to it.
  const auto pw = account->find("password");
  remote_password->setText(pw != account->end() && pw->is_string() ? QString::fromStdString(pw->get<std::string>())
                                                                   : QString());
  remote_server->setText(_first_text(*account, {"server_name", "broker_server_name"}));
  const QString host_name = _first_text(*account, {"assigned_host_name"});
  const std::int64_t slot = _json_whole_number(account->value("assigned_slot_no", Json())).value_or(0);
  QString assigned = host_name;
  // Joins what is known: host "node-a" with slot 3 gives "node-a / slot #3", slot 3 alone gives
  // "slot #3", and without a positive slot the host name stands alone.
  if (slot > 0) {
    assigned = host_name.isEmpty() ? QStringLiteral("slot #%1").arg(slot) : QStringLiteral("%1 / slot #%2").arg(host_name).arg(slot);
  }
  remote_assigned->setText(assigned);
  const QString status = _first_text(*account, {"status"}).toUpper();
  remote_status_field->setText(status);
  remote_container->setText(_first_text(*account, {"container_name"}));

  // Must follow the filling of the five connection fields, since the signature is read back from
  // them. A loaded signature that is not empty marks the form as showing an account.
  _remote_loaded_signature = form_signature();
  // Loading a row drops the earlier test, so choosing another account, or reloading the same one,
  // asks for a new test before it can be selected.
  _remote_last_test_signature.clear();
  _remote_setup_url = _first_text(*account, {"setup_url", "portal_url"});

  const QString endpoint = _first_text(*account, {"proxy_endpoint"});
  QString line = QStringLiteral("Website status: %1. Endpoint: %2.")
                     .arg(dash_if_empty(status), endpoint.isEmpty() ? QStringLiteral("not assigned yet") : endpoint);
  if (!_remote_setup_url.isEmpty()) {
    line += _first_truthy(*account, {"has_vnc_setup"})
                ? QStringLiteral(" If this is the first MT5 login, use Open Setup In Browser to finish broker/server setup.")
                : QStringLiteral(" Use Open Setup In Browser to manage this account on the website.");
  }
  remote_status->setText(line);
  remote_setup_button->setEnabled(!_remote_setup_url.isEmpty());
  // Right after loading, the website's can_connect value decides whether a test makes sense.
  // Select stays off in any case until a test has passed.
  remote_test_button->setEnabled(_first_truthy(*account, {"can_connect"}) != nullptr);
  remote_select_button->setEnabled(false);
}

void TradeAccountsDialog::_test_remote_account() {
  const QString host = remote_host->text().trimmed();
  // An empty port field gives the default port and passes the check below, while text such as
  // "abc" gives 0 and is reported as invalid.
  const int port = port_of_text(remote_port->text());
  const QString login = remote_login->text().trimmed();
  const QString password = remote_password->text();
  const QString server = remote_server->text().trimmed();
  // The checks form one chain in the order of the form fields, so the user is told about the first
  // problem alone.
  QString missing;
  if (host.isEmpty()) {
    missing = QStringLiteral("Proxy IP / Domain is required.");
  } else if (port <= 0 || port > 65535) {
    missing = QStringLiteral("Proxy Port is invalid.");
  } else if (login.isEmpty()) {
    missing = QStringLiteral("Account No is required.");
  } else if (password.isEmpty()) {
    missing = QStringLiteral("Password is required.");
  } else if (server.isEmpty()) {
    missing = QStringLiteral("ServerName is required.");
  }
  if (!missing.isEmpty()) {
    prompt().warning(this, QStringLiteral("Missing"), missing);
    return;
  }
  if (_remote_test_worker) return;
  remote_test_button->setEnabled(false);
  remote_status->setText(QStringLiteral("Testing proxy connection. The first MT5 login can take up to 30 seconds..."));
  // Taken at the start and handed to the result handler by the lambda, because the user may pick
  // another account while the test is running.
  const QString tested = _remote_signature(host, port, login, password, server);
  auto* worker = new RemoteTestWorker(host, port, login, password, server, this);
  _remote_test_worker = worker;
  connect(
      worker, &RemoteTestWorker::resultReady, this,
      [this, tested](bool ok, const QString& error) { _on_remote_test_finished(ok, error, tested); },
      Qt::QueuedConnection);
  start_worker(worker);
}

void TradeAccountsDialog::_on_remote_test_finished(bool ok, const QString& error, const QString& tested_signature) {
  if (ok) {
    // Keeps what was really tested and not what the form shows now. If the account was changed
    // meanwhile, the signatures differ and _update_remote_save_state leaves Select disabled.
    _remote_last_test_signature = tested_signature;
    remote_status->setText(QStringLiteral("Proxy connection successful. This remote account is ready to select."));
  } else {
    const QString err = error.isEmpty() ? QStringLiteral("error") : error;
    QString line = QStringLiteral("Proxy test failed: ") + err;
    QString box = QStringLiteral("Connection test failed.\n\n") + err;
    // The hint names the setup button, so it is added only when there is a link for that button to
    // open.
    if (!_remote_setup_url.isEmpty()) {
      line += kFirstLoginStatus;
      box += kFirstLoginBox;
    }
    remote_status->setText(line);
    prompt().warning(this, QStringLiteral("Remote Account Test"), box);
  }
  // Needed after a failure as well, since it turns the Test button back on for another try.
  _update_remote_save_state();
}

void TradeAccountsDialog::_update_remote_save_state() {
  remote_setup_button->setEnabled(!_remote_setup_url.isEmpty());
  const bool shown = _current_id.has_value() && !_remote_loaded_signature.isEmpty();
  remote_test_button->setEnabled(shown);
  // Select requires a shown account, a passed test, and a form that still equals the tested
  // values. The check for an empty signature states that no test has passed since the row was
  // loaded.
  remote_select_button->setEnabled(shown && !_remote_last_test_signature.isEmpty() &&
                                   form_signature() == _remote_last_test_signature);
}

void TradeAccountsDialog::_select_remote_account_from_dialog() {
  if (!_current_id) return;
  // Repeats the button's condition, because a double click on the list comes straight here even
  // while the Select button is disabled.
  if (_remote_last_test_signature.isEmpty() || form_signature() != _remote_last_test_signature) {
    prompt().information(this, QStringLiteral("Test Required"),
                         QStringLiteral("Please test this remote account endpoint once before selecting it."));
    return;
  }
  emit selection_requested(make_orvanta_remote_key(QVariant::fromValue<qlonglong>(*_current_id)));
  accept();
}

void TradeAccountsDialog::_open_remote_setup_url() {
  const QUrl url(_remote_setup_url);
  const QString scheme = url.scheme().toLower();
  // A site-supplied file: or custom link could start a program.
  if (_remote_setup_url.isEmpty() || !url.isValid() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    prompt().information(this, kSetupTitle, QStringLiteral("No setup link is available for this remote account yet."));
    return;
  }
  // Opening has three outcomes: success needs no message, an exception gives a warning with its
  // reason, and a plain false shows the link so the user can open it by hand.
  bool opened = false;
  try {
    opened = open_url(url);
  } catch (const std::exception& e) {
    const QString reason = QString::fromUtf8(e.what());
    prompt().warning(this, kSetupTitle,
                     QStringLiteral("Could not open the setup page.\n\n") +
                         (reason.isEmpty() ? QStringLiteral("browser launch failed") : reason));
    return;
  } catch (...) {
    prompt().warning(this, kSetupTitle, QStringLiteral("Could not open the setup page.\n\nbrowser launch failed"));
    return;
  }
  if (!opened) {
    prompt().information(this, kSetupTitle, QStringLiteral("Open this setup page in your browser:\n\n") + _remote_setup_url);
  }
}

void TradeAccountsDialog::_select_tarsel_placeholder() {
  emit selection_requested(make_tarsel_placeholder_key());
  accept();
}

// ---- Lifetime ------------------------------------------------------------------

bool TradeAccountsDialog::has_running_workers() const {
  // The pointers are set before a worker starts and cleared in worker_finished, so this is true
  // until the dialog has dealt with the thread's end and not just until a result has arrived.
  return _demo_fetch_worker || _remote_fetch_worker || _remote_test_worker;
}

// Deletes the dialog at once when no worker is running, and otherwise leaves it to the last
// worker_finished. The owner must not use the dialog after this call, as deletion follows as soon
// as events are processed.
void TradeAccountsDialog::release_when_idle() {
  release_pending_ = true;
  if (!has_running_workers()) deleteLater();
}

void TradeAccountsDialog::start_worker(QThread* worker) {
  // Connected before the start, so even a thread that ends at once is noticed. The dialog is the
  // context object, so worker_finished runs on its thread and may change the worker pointers
  // without a lock.
  connect(worker, &QThread::finished, this, [this, worker] { worker_finished(worker); });
  worker->start();
}

// The worker sends resultReady before finished, and both are queued to the dialog, so the result
// is delivered ahead of this cleanup. Comparing pointers finds which of the three kinds has ended.
void TradeAccountsDialog::worker_finished(QThread* worker) {
  worker->wait();  // finished is emitted just before the thread ends
  if (_demo_fetch_worker == worker) _demo_fetch_worker = nullptr;
  if (_remote_fetch_worker == worker) _remote_fetch_worker = nullptr;
  if (_remote_test_worker == worker) _remote_test_worker = nullptr;
  worker->deleteLater();
  // Completes a release that was asked for while workers were running; with another one still
  // active, that worker's own end brings control back here.
  if (release_pending_ && !has_running_workers()) deleteLater();
}

}  // namespace orvanta

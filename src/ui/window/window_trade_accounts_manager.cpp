// The Trade Accounts dialog and the trade tools report, opened from the window.

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QVariant>

#include "core/app_config.h"
#include "storage/candle_store.h"
#include "ui/trading/trade_accounts_dialog.h"
#include "ui/trading/trade_tools_report_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/modal_runner.h"

namespace orvanta {

void WindowTradeAccounts::_open_trade_accounts_manager(const QString& initial_section) {
  // On the heap: the dialog outlives its run until its workers finish, and
  // their late results still reach the window.
  auto* dialog = new TradeAccountsDialog(&w._store, &w, initial_section);
  QObject::connect(dialog, &TradeAccountsDialog::accounts_changed, &w, [this] { _refresh_trade_accounts_menu(); });
  QObject::connect(dialog, &TradeAccountsDialog::selection_requested, &w,
                   [this](const QString& key) { _select_trade_account_by_key(key); });
  // The stored account picks the tab only when it belongs to the section
  // asked for; otherwise the dialog opens on that section.
  const QString stored = _get_selected_trade_account_state();
  const SelectedTradeAccount selected = parse_selected_trade_account_state(stored);
  const QString section = initial_section.trimmed().toLower();
  const bool known_section = section == QLatin1String("demo") || section == QLatin1String("remote") ||
                             section == QLatin1String("tarsel");
  if ((section == QLatin1String("demo") && selected.is_demo()) ||
      (section == QLatin1String("remote") && selected.is_remote()) ||
      (section == QLatin1String("tarsel") && selected.is_tarsel()) || !known_section) {
    dialog->set_current_selection_key(stored);
  }
  run_modal(*dialog);
  _refresh_trade_accounts_menu();
  dialog->release_when_idle();
}

Json WindowTradeAccounts::_trade_tools_report_context_of(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact);
    return json_parse(std::string_view(text.constData(), static_cast<size_t>(text.size()))).value_or(Json::object());
  }
  const QByteArray text = value.toByteArray();
  if (text.trimmed().isEmpty()) return Json::object();
  const std::optional<Json> parsed = json_parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

void WindowTradeAccounts::_open_trade_tools_report(const Json& context) {
  QString db_path = w._store.db_path;
  if (db_path.isEmpty()) db_path = config::db_file();
  TradeToolsReportDialog dialog(db_path, context, &w);
  run_modal(dialog);
}

}  // namespace orvanta

/*
 * Collects a snapshot of the demo trading tables and a few log tails into one JSON object and
 * saves it to a file, on a worker thread. run() drives it: collect first, then write, with
 * progress signals between and ok or failed at the end. A failing section query is recorded inside
 * the report, whereas failing to open the database, list its tables or write the file ends the
 * whole run. The path and context are held as the thread's own copies.
 */
#include "ui/trading/trade_tools_report.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QtGlobal>

#include <sqlite3.h>

#include <exception>
#include <stdexcept>

#include "core/app_config.h"
#include "storage/sqlite_db.h"

namespace orvanta {

namespace {

struct Section {
  const char* key;
  std::initializer_list<const char*> tables;
  const char* sql;
};

// Exit deals are the demo_deals rows with entry 1.
const Section kSections[] = {
    {"demo_account_state",
     {"demo_account_state"},
     "SELECT account_no, balance, base_balance, leverage, currency, updated_at FROM demo_account_state "
     "ORDER BY account_no ASC"},
    {"duplicate_exit_groups",
     {"demo_deals"},
     "SELECT account_no, position_id, entry, reason, COUNT(*) AS cnt, ROUND(SUM(profit), 6) AS profit_sum, "
     "GROUP_CONCAT(ticket) AS tickets, GROUP_CONCAT(volume) AS volumes, GROUP_CONCAT(price) AS prices "
     "FROM (SELECT * FROM demo_deals WHERE entry = 1 ORDER BY ticket) "
     "GROUP BY account_no, position_id, entry, reason HAVING COUNT(*) > 1 "
     "ORDER BY cnt DESC, position_id DESC LIMIT 50"},
    {"duplicate_sl_exit_groups",
     {"demo_deals"},
     "SELECT account_no, position_id, COUNT(*) AS cnt, ROUND(SUM(profit), 6) AS profit_sum, "
     "GROUP_CONCAT(ticket) AS tickets, GROUP_CONCAT(volume) AS volumes, GROUP_CONCAT(price) AS prices "
     "FROM (SELECT * FROM demo_deals WHERE entry = 1 AND reason = 4 ORDER BY ticket) "
     "GROUP BY account_no, position_id HAVING COUNT(*) > 1 "
     "ORDER BY cnt DESC, position_id DESC LIMIT 50"},
    {"last_demo_deals", {"demo_deals"}, "SELECT * FROM demo_deals ORDER BY ticket DESC LIMIT 120"},
    {"closed_position_exit_mismatches",
     {"demo_positions"},
     "SELECT account_no, ticket, symbol, type, position_volume, initial_volume, price_open, sl, tp, close_price, "
     "close_reason, exit_count, exit_volume_sum, exit_profit_sum, exit_deals FROM ("
     "SELECT p.account_no, p.ticket, p.symbol, p.type, p.volume AS position_volume, p.initial_volume, p.price_open, "
     "p.sl, p.tp, p.close_price, p.close_reason, COUNT(d.ticket) AS exit_count, "
     "ROUND(COALESCE(SUM(d.volume), 0), 8) AS exit_volume_sum, ROUND(COALESCE(SUM(d.profit), 0), 6) AS exit_profit_sum, "
     "GROUP_CONCAT(d.ticket) AS exit_deals, "
     "CASE WHEN p.initial_volume = 0 THEN p.volume ELSE p.initial_volume END AS want_volume "
     "FROM demo_positions p LEFT JOIN (SELECT * FROM demo_deals WHERE entry = 1 ORDER BY ticket) d "
     "ON d.account_no = p.account_no AND d.position_id = p.ticket "
     "WHERE p.closed = 1 GROUP BY p.account_no, p.ticket) "
     "WHERE exit_count = 0 OR ABS(exit_volume_sum - want_volume) > 0.0000001 ORDER BY ticket DESC LIMIT 80"},
    {"last_demo_positions", {"demo_positions"}, "SELECT * FROM demo_positions ORDER BY ticket DESC LIMIT 100"},
    {"balance_reconciliation",
     {"demo_account_state", "demo_deals"},
     "SELECT account_no, base_balance, balance, realized, ROUND(base_balance + realized, 6) AS expected, "
     "ROUND(balance - ROUND(base_balance + realized, 6), 6) AS delta, exit_deal_count FROM ("
     "SELECT s.account_no, s.base_balance, s.balance, "
     "ROUND(COALESCE(SUM(d.profit + d.swap + d.commission), 0), 6) AS realized, COUNT(d.ticket) AS exit_deal_count "
     "FROM demo_account_state s LEFT JOIN demo_deals d ON d.account_no = s.account_no AND d.entry = 1 "
     "GROUP BY s.account_no) "
     "ORDER BY ABS(ROUND(balance - ROUND(base_balance + realized, 6), 6)) DESC, account_no ASC"},
    {"last_demo_position_events",
     {"demo_position_events"},
     "SELECT * FROM demo_position_events ORDER BY id DESC LIMIT 120"},
    {"last_demo_pending_orders",
     {"demo_pending_orders"},
     "SELECT * FROM demo_pending_orders ORDER BY ticket DESC LIMIT 80"},
    {"chart_symbol_metadata",
     {"chart_symbol_metadata"},
     "SELECT * FROM chart_symbol_metadata ORDER BY symbol ASC LIMIT 500"},
};

// SQLite types each value, not the column, so the switch runs for each cell and one column may
// yield a number in one row and text in the next.
Json column_value(const sqlite::Statement& st, int col) {
  switch (sqlite3_column_type(st.handle(), col)) {
    case SQLITE_NULL:
      return Json();
    case SQLITE_INTEGER:
      return st.column_int64(col);
    case SQLITE_FLOAT:
      return st.column_double(col);
    default:  // text; a blob as its text
      return st.column_utf8(col);
  }
}

// A query that fails turns into a one-element array holding the error, so the remaining sections
// still run. Rows read before the failure are dropped with it.
Json run_section(sqlite::Database& db, const char* sql) {
  Json rows = Json::array();
  try {
    sqlite::Statement st = db.prepare(sql);
    while (st.step()) {
      Json row = Json::object();
      try {
        // Cells are keyed by column name, so a query must give its columns distinct names or the
        // later one overwrites the earlier. If a cell cannot be converted, the handler below
        // replaces the whole row with a single joined text under `_row`.
        for (int c = 0; c < st.column_count(); ++c) row[st.column_name(c).toStdString()] = column_value(st, c);
      } catch (...) {
        QStringList parts;
        for (int c = 0; c < st.column_count(); ++c) parts << st.column_text(c);
        row = Json{{"_row", parts.join(QStringLiteral(", ")).toStdString()}};
      }
      rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    // The start of the statement is enough to tell which query failed.
    return Json::array({Json{{"_query_error", e.what()},
                             {"_sql", QString::fromUtf8(sql).left(TRADE_REPORT_SQL_PREVIEW_CHARS).toStdString()}}});
  }
  return rows;
}

QString account_tag(const Json& context) {
  // find() is called only on an object. The next line must test is_object() first, because the
  // default iterator used otherwise belongs to no container and may not be compared with end().
  const auto sel = context.is_object() ? context.find("selected_trade_account") : Json::const_iterator();
  if (!context.is_object() || sel == context.end() || !sel->is_object()) return QString();
  QString tag;
  // `account_no` is preferred; `key` is used only when that is missing, null or blank. Values
  // other than strings go through their JSON text, so the number 1001 becomes "1001".
  for (const char* key : {"account_no", "key"}) {
    const auto it = sel->find(key);
    if (it == sel->end() || it->is_null()) continue;
    const QString v = (it->is_string() ? QString::fromStdString(it->get<std::string>())
                                       : QString::fromStdString(json_compact(*it)))
                          .trimmed();
    if (!v.isEmpty()) {
      tag = v;
      break;
    }
  }
  QString out;
  // The tag becomes part of a file name, so separators, dots and spaces must not get through.
  // Replacement is one for one: "AB/12 x" becomes "AB_12_x".
  for (const QChar ch : tag) {
    const bool keep = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                      (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-') || ch == QLatin1Char('_');
    out += keep ? ch : QLatin1Char('_');
  }
  return out.left(TRADE_REPORT_TAG_MAX_CHARS);
}

}  // namespace

// A function rather than a constant, so the data folder is asked for on each call.
QString TRADE_REPORT_DIR() { return QDir(config::data_dir()).filePath(QStringLiteral("trade_tools_reports")); }

QString _trade_report_log_tail(const QString& path, int chars) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return QString();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // At most four bytes a character: the tail lies in the last 4 * chars bytes.
  const qint64 want = static_cast<qint64>(chars) * 4 + 3;
  // For 6000 characters this reads the last 24003 bytes. The seek may land inside a character; the
  // three spare bytes make up for its stray remainder, which the decoding drops.
  if (f.size() > want) f.seek(f.size() - want);
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return QString();
  // Counted in code points, not QChars, so the cut cannot split a surrogate pair.
  const QList<uint> points = config::decode_utf8_dropping_invalid(bytes).toUcs4();
  // A file shorter than `chars` starts at 0 and is returned whole.
  const qsizetype from = std::max<qsizetype>(0, points.size() - chars);
  const QList<uint> tail = points.mid(from);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

// Stamp S and account 1001 give "trade-tools-report_S_1001.json"; without a usable account the
// name ends after the stamp.
QString _trade_report_file_name(const Json& context, const QString& stamp) {
  const QString tag = account_tag(context);
  return QStringLiteral("trade-tools-report_") + stamp + (tag.isEmpty() ? QString() : QStringLiteral("_") + tag) +
         QStringLiteral(".json");
}

TradeToolsReportThread::TradeToolsReportThread(QString db_path, Json context)
    : db_path_(std::move(db_path)), context_(std::move(context)) {}

Json TradeToolsReportThread::_collect_report() {
  Json report = Json::object();
  report["kind"] = "trade-tools-report";
  report["generated_at"] = QDateTime::currentSecsSinceEpoch();
  report["app"] = Json{{"version", config::APP_VERSION},
                       {"runtime", std::string("Qt ") + qVersion()},
                       {"platform", QSysInfo::prettyProductName().toStdString()}};
  // Copied in whole, so any field the window adds to the context ends up in the file.
  report["context"] = context_;
  const bool exists = QFileInfo(db_path_).isFile();
  report["db"] = Json{{"path", db_path_.toStdString()}, {"exists", exists}};
  // Without a database file the report ends here, which leaves out the log tails as well as the
  // tables.
  if (!exists) return report;

  {
    // The read-only flag, not a "file:…?mode=ro" URI: "?", "#" and "%" in a
    // user's path would be read as URI syntax.
    sqlite::Database db(db_path_, sqlite::Database::flags_read_only());
    // In milliseconds: a read that meets another connection's lock can wait up to ten seconds
    // before it fails.
    db.set_busy_timeout(10000);
    QStringList tables;
    {
      sqlite::Statement st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name ASC");
      while (st.step()) tables << st.column_text(0);
    }
    Json names = Json::array();
    for (const QString& t : tables) names.push_back(t.toStdString());
    report["db"]["tables"] = std::move(names);
    for (const Section& s : kSections) {
      // Sections lacking a table are skipped. In the finished report a missing key therefore means
      // a missing table, an empty array means no rows, and `_query_error` means the query failed.
      bool all = true;
      for (const char* t : s.tables) all = all && tables.contains(QString::fromLatin1(t));
      if (all) report[s.key] = run_section(db, s.sql);
    }
  }

  Json tails = Json::object();
  const QString diag = config::diag_dir();
  // The first log is looked up in the process's current directory, the other two in the
  // diagnostics folder. Each tail is keyed by its absolute path, and files that are missing or
  // empty add nothing.
  for (const QString& path : {QDir::current().absoluteFilePath(QStringLiteral("trade_level_debug.log")),
                              QDir(diag).absoluteFilePath(QStringLiteral("startup_recovery.log")),
                              QDir(diag).absoluteFilePath(QStringLiteral("last_error.log"))}) {
    const QString tail = _trade_report_log_tail(path);
    if (!tail.isEmpty()) tails[path.toStdString()] = tail.toStdString();
  }
  if (!tails.empty()) report["log_tails"] = std::move(tails);
  return report;
}

// Takes the report by value because it adds a member of its own before saving.
QString TradeToolsReportThread::_write_report_file(Json report) {
  const QString folder = TRADE_REPORT_DIR();
  if (!QDir().mkpath(folder)) throw std::runtime_error("could not create the folder " + folder.toStdString());
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  const QString path = QDir(folder).filePath(_trade_report_file_name(context_, stamp));
  // Has to be set before the text is built below, so that the file names its own path.
  report["report_file"] = Json{{"path", path.toStdString()},
                               {"created_at", QDateTime::currentSecsSinceEpoch()},
                               {"note", "This file was generated locally. It was not sent automatically."}};
  // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves no
  // half-written report at `path`. It also remembers a failed write and makes commit() return
  // false, which is why only commit() is tested.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error(f.errorString().toStdString());
  const std::string text = json_indented(report);
  f.write(text.data(), static_cast<qint64>(text.size()));
  if (!f.commit()) throw std::runtime_error(f.errorString().toStdString());
  return path;
}

// No exception may leave run(), as that would end the process; both handlers turn one into
// failed(). The percentages are fixed marks for the stages, not measured progress.
void TradeToolsReportThread::run() {
  try {
    emit progress(8, QStringLiteral("Collecting trade diagnostics..."));
    Json report = _collect_report();
    emit progress(78, QStringLiteral("Writing report file..."));
    const QString path = _write_report_file(std::move(report));
    emit progress(100, QStringLiteral("Done"));
    emit ok(path);
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  } catch (...) {
    // Nothing is known about the error here, so the receiver gets an empty text and must be ready
    // for it.
    emit failed(QString());
  }
}

}  // namespace orvanta

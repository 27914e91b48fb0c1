#pragma once

// The trade tools report: a local diagnostics file of the trading state that
// the user sends to support by hand. The thread reads the demo broker's
// tables through a read-only connection of its own and writes one indented
// JSON file under trade_tools_reports/ of the data folder.
//
// Nothing here reads or writes a proxy session id or a trading password:
// the context comes from the window without them.

#include <QString>
#include <QThread>

#include <cstdint>

#include "core/json_text.h"

namespace orvanta {

inline constexpr int TRADE_REPORT_LOG_TAIL_CHARS = 6000;
inline constexpr int TRADE_REPORT_SQL_PREVIEW_CHARS = 240;
inline constexpr int TRADE_REPORT_TAG_MAX_CHARS = 40;

QString TRADE_REPORT_DIR();  // <data folder>/trade_tools_reports

// The last `chars` characters of a file read as UTF-8 with undecodable bytes
// dropped; empty for a missing file, a folder or an unreadable file.
QString _trade_report_log_tail(const QString& path, int chars = TRADE_REPORT_LOG_TAIL_CHARS);
// "trade-tools-report_{stamp}{_tag}.json" for the context's account.
QString _trade_report_file_name(const Json& context, const QString& stamp);

class TradeToolsReportThread : public QThread {
  Q_OBJECT
 public:
  TradeToolsReportThread(QString db_path, Json context);

  // Throws on the failures that fail the whole report.
  Json _collect_report();
  // Returns the written file's path; throws on failure.
  QString _write_report_file(Json report);

 signals:
  void progress(int percent, const QString& text);
  void ok(const QString& path);
  void failed(const QString& text);

 protected:
  void run() override;

 private:
  QString db_path_;
  Json context_;
};

}  // namespace orvanta

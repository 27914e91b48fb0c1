/*
 * Runs the trade-tools report against real SQLite files in a temporary home and reads back the
 * JSON it yields. The fixture's helpers write rows through short-lived connections, then the
 * collector opens the same file by its path. The collection tests call _collect_report directly on
 * the test's own thread, so the result is there at once. Only the dialog test leaves the work to
 * the dialog and has to wait on the event loop for its progress and outcome.
 */
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "core/app_config.h"
#include "storage/sqlite_db.h"
#include "support/fake_prompt.h"
#include "support/fake_url_opener.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "trading/demo/demo_repo.h"
#include "ui/trading/trade_tools_report.h"
#include "ui/trading/trade_tools_report_dialog.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Gives the keys in iteration order, so comparisons check the order of sections as well as their
// names. The expected lists are not alphabetical and match only while Json keeps insertion order.
QStringList keys_of(const Json& object) {
  QStringList out;
  for (auto it = object.begin(); it != object.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

// A database with the demo broker's schema in a temporary home.
class TradeToolsReportTest : public ::testing::Test {
 protected:
  // The inner block ends the repo's life before the path is handed out, so the file has its schema
  // and later connections don't overlap with the repo.
  QString make_demo_db(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("orvanta_cache.sqlite"));
    { demo::DemoRepo repo(path); }
    return path;
  }
  // Opens the file, creating it if needed but not its folder, and lets go of the connection on
  // return, so no lock outlives the call. Values bind to the question marks in order.
  static void exec(const QString& path, const char* sql, const sqlite::Values& values = {}) {
    sqlite::Database db(path);
    db.prepare(sql).bind_all(values).run();
  }
  // Writes an exit deal: the report counts rows with the fixed entry value 1 as exits. The table
  // assigns the tickets, from 1 in order of insertion, so the order of calls decides the tickets
  // the tests expect.
  static void add_deal(const QString& path, const char* account, std::int64_t position, std::int64_t reason,
                       double volume, double profit, double swap = 0, double commission = 0) {
    exec(path,
         "INSERT INTO demo_deals (account_no, position_id, symbol, type, entry, reason, volume, price, profit, swap, "
         "commission, time, time_msc) VALUES (?, ?, 'EURUSD', 1, 1, ?, ?, 1.1, ?, ?, ?, 1, 1000)",
         {QString::fromLatin1(account), position, reason, volume, profit, swap, commission});
  }
  // Tickets come from the table here too, counted over all accounts, and the position passed to
  // add_deal has to match them.
  static void add_closed_position(const QString& path, const char* account, double volume, double initial_volume) {
    exec(path,
         "INSERT INTO demo_positions (account_no, symbol, type, volume, price_open, time, time_msc, time_update, "
         "time_update_msc, closed, initial_volume) VALUES (?, 'EURUSD', 0, ?, 1.1, 1, 1000, 1, 1000, 1, ?)",
         {QString::fromLatin1(account), volume, initial_volume});
  }
  // Arguments run base then balance, while the statement names balance first; the value list swaps
  // them to fit.
  static void add_account(const QString& path, const char* account, double base, double balance) {
    exec(path, "INSERT INTO demo_account_state (account_no, balance, base_balance) VALUES (?, ?, ?)",
         {QString::fromLatin1(account), balance, base});
  }
  // No thread is started: the object only lends its method, which runs to its end in the caller.
  Json collect(const QString& db_path, const Json& context = Json::object()) {
    TradeToolsReportThread t(db_path, context);
    return t._collect_report();
  }

  TempHome home_;
};

TEST_F(TradeToolsReportTest, AMissingDatabaseGivesOnlyTheHead) {
  // The exact key list below also shows that an error log on disk adds no section to the report.
  write_test_file(QDir(config::diag_dir()).filePath(QStringLiteral("last_error.log")), "boom");
  TradeToolsReportThread t(QDir(home_.home()).filePath(QStringLiteral("none.sqlite")), J(R"({"panels": []})"));
  // Collection leaves out report_file; the write step adds it with the path, which is why it comes
  // last.
  const QString path = t._write_report_file(t._collect_report());
  const Json report = json_parse(QString::fromUtf8(read_test_file(path))).value();
  EXPECT_EQ(keys_of(report), (QStringList{"kind", "generated_at", "app", "context", "db", "report_file"}));
  EXPECT_EQ(report["kind"], "trade-tools-report");
  EXPECT_EQ(report["db"]["exists"], false);
  EXPECT_FALSE(report["db"].contains("tables"));
  EXPECT_EQ(report["context"], J(R"({"panels": []})"));
  EXPECT_EQ(keys_of(report["app"]), (QStringList{"version", "runtime", "platform"}));
  EXPECT_EQ(report["report_file"]["path"], path.toStdString());
  EXPECT_EQ(report["report_file"]["note"], "This file was generated locally. It was not sent automatically.");
  EXPECT_TRUE(path.startsWith(TRADE_REPORT_DIR()));
  // Indented by two blanks.
  EXPECT_TRUE(read_test_file(path).startsWith("{\n  \"kind\": \"trade-tools-report\",\n"));
}

TEST_F(TradeToolsReportTest, SectionsFindTheFaults) {
  const QString db = make_demo_db(home_.data_dir());
  // Position 1: closed 1.0 with two SL exits of 0.5 and 0.3 (listed twice as duplicates, short of its volume).
  add_closed_position(db, "A", 1.0, 1.0);
  add_deal(db, "A", 1, 4, 0.5, 10.0);
  add_deal(db, "A", 1, 4, 0.3, 5.25);
  // Position 2: closed 1.0 with exits of 0.5 and 0.5 under different reasons: in balance.
  add_closed_position(db, "A", 1.0, 0.0);
  // The position above has an initial volume of 0. That must not be taken as the volume to reach,
  // or exits of 1.0 against 0 would be reported as a mismatch.
  add_deal(db, "A", 2, 4, 0.5, -2.0);
  add_deal(db, "A", 2, 5, 0.5, -1.0, -0.5, -0.25);
  // Position 3: closed without any exit deal.
  add_closed_position(db, "B", 0.2, 0.2);
  // delta is balance minus base minus realized, where realized adds up profit, swap and commission
  // of the exits. For A that is 10 + 5.25 - 2 - 1 - 0.5 - 0.25 = 11.5, so 1011.5 - 1000 - 11.5 =
  // 0.
  add_account(db, "A", 1000.0, 1000.0 + 10.0 + 5.25 - 2.0 - 1.0 - 0.5 - 0.25);  // delta 0
  add_account(db, "B", 500.0, 490.0);                                            // delta -10
  add_account(db, "C", 100.0, 103.5);                                            // delta 3.5

  const Json r = collect(db);
  // No chart_symbol_metadata table in this file: no such section.
  EXPECT_EQ(keys_of(r), (QStringList{"kind", "generated_at", "app", "context", "db", "demo_account_state",
                                     "duplicate_exit_groups", "duplicate_sl_exit_groups", "last_demo_deals",
                                     "closed_position_exit_mismatches", "last_demo_positions", "balance_reconciliation",
                                     "last_demo_position_events", "last_demo_pending_orders"}));

  // Position 2 also has two exits, but their reasons differ, so only position 1 forms a group.
  ASSERT_EQ(r["duplicate_exit_groups"].size(), 1u) << json_indented(r["duplicate_exit_groups"]);
  EXPECT_EQ(r["duplicate_exit_groups"][0]["cnt"], 2);
  EXPECT_EQ(r["duplicate_exit_groups"][0]["position_id"], 1);
  EXPECT_EQ(r["duplicate_exit_groups"][0]["profit_sum"], 15.25);
  EXPECT_EQ(r["duplicate_exit_groups"][0]["volumes"], "0.5,0.3");
  ASSERT_EQ(r["duplicate_sl_exit_groups"].size(), 1u);
  EXPECT_EQ(keys_of(r["duplicate_sl_exit_groups"][0]),
            (QStringList{"account_no", "position_id", "cnt", "profit_sum", "tickets", "volumes", "prices"}));

  const Json& mismatches = r["closed_position_exit_mismatches"];
  ASSERT_EQ(mismatches.size(), 2u) << json_indented(mismatches);
  EXPECT_EQ(mismatches[0]["ticket"], 3);  // ticket descending
  // A position without exits still gets a row: count and sum are zero, while the list of deals is
  // null rather than an empty string.
  EXPECT_EQ(mismatches[0]["exit_count"], 0);
  EXPECT_EQ(mismatches[0]["exit_volume_sum"], 0.0);
  EXPECT_TRUE(mismatches[0]["exit_deals"].is_null());
  EXPECT_EQ(mismatches[1]["ticket"], 1);
  EXPECT_EQ(mismatches[1]["exit_volume_sum"], 0.8);
  EXPECT_EQ(mismatches[1]["exit_deals"], "1,2");

  const Json& rec = r["balance_reconciliation"];
  ASSERT_EQ(rec.size(), 3u);
  // Rows are ordered by the size of delta, sign ignored, largest first: 10, 3.5, 0.
  EXPECT_EQ(rec[0]["account_no"], "B");
  EXPECT_EQ(rec[0]["delta"], -10.0);
  EXPECT_EQ(rec[1]["account_no"], "C");
  EXPECT_EQ(rec[2]["account_no"], "A");
  EXPECT_EQ(rec[2]["delta"].get<double>(), 0.0);
  EXPECT_EQ(rec[2]["realized"], 11.5);
  EXPECT_EQ(rec[2]["exit_deal_count"], 4);
  EXPECT_EQ(r["last_demo_deals"][0]["ticket"], 4);
}

TEST_F(TradeToolsReportTest, AFailingStatementBecomesItsErrorRow) {
  const QString db = QDir(home_.data_dir()).filePath(QStringLiteral("odd.sqlite"));
  QDir().mkpath(home_.data_dir());
  // The table has the expected name but not the columns the mismatch query needs, so that query
  // fails while the rest of the report goes on.
  exec(db, "CREATE TABLE demo_positions (ticket INTEGER)");
  exec(db, "CREATE TABLE chart_symbol_metadata (symbol TEXT, digits INTEGER)");
  exec(db, "INSERT INTO chart_symbol_metadata VALUES ('EURUSD', 5)");
  const Json r = collect(db);
  EXPECT_EQ(r["db"]["tables"], J(R"(["chart_symbol_metadata", "demo_positions"])"));
  // A section whose table is missing is left out altogether, without an error row.
  EXPECT_FALSE(r.contains("demo_account_state"));
  EXPECT_FALSE(r.contains("balance_reconciliation"));
  ASSERT_EQ(r["closed_position_exit_mismatches"].size(), 1u);
  const Json& e = r["closed_position_exit_mismatches"][0];
  EXPECT_EQ(keys_of(e), (QStringList{"_query_error", "_sql"}));
  EXPECT_EQ(QString::fromStdString(e["_sql"].get<std::string>()).size(), 240);
  EXPECT_EQ(r["last_demo_positions"], Json::array());
  EXPECT_EQ(r["chart_symbol_metadata"], J(R"([{"symbol": "EURUSD", "digits": 5}])"));
}

TEST_F(TradeToolsReportTest, APathWithUriCharactersOpensTheRightFile) {
  // Read as a URI, this path would stop at "?" and open the decoy.
  const QString odd = QDir(home_.home()).filePath(QStringLiteral("we?ird%41#x"));
  const QString decoy = QDir(home_.home()).filePath(QStringLiteral("we"));
  QDir().mkpath(odd);
  const QString db = make_demo_db(odd);
  add_account(db, "RIGHT", 1.0, 1.0);
  // The decoy has the columns of the real table, so opening the wrong file would show up as a
  // DECOY row and not merely as an error.
  exec(decoy, "CREATE TABLE demo_account_state (account_no TEXT, balance REAL, base_balance REAL, leverage INTEGER, "
              "currency TEXT, updated_at INTEGER)");
  exec(decoy, "INSERT INTO demo_account_state VALUES ('DECOY', 0, 0, 0, '', 0)");
  const Json r = collect(db);
  EXPECT_EQ(r["db"]["exists"], true);
  ASSERT_EQ(r["demo_account_state"].size(), 1u);
  EXPECT_EQ(r["demo_account_state"][0]["account_no"], "RIGHT");
}

TEST_F(TradeToolsReportTest, FileNamesCarryTheAccountTag) {
  struct Case {
    const char* context;
    const char* name;
  };
  // A non-blank account number comes first, then the key, then no tag at all. Each unsuitable
  // character becomes one underscore, without merging: in the last case two dots and a backslash
  // give three. That tag is cut to 40 characters, ten up to the underscore for the accented letter
  // and then 30 of the x.
  const Case cases[] = {
      {R"({"selected_trade_account": {"key": "orvanta:demo:12345", "account_no": "12345"}})",
       "trade-tools-report_20260101_120000_12345.json"},
      {R"({"selected_trade_account": {"key": "orvanta:remote:7", "account_no": " "}})",
       "trade-tools-report_20260101_120000_orvanta_remote_7.json"},
      {R"({"selected_trade_account": {}})", "trade-tools-report_20260101_120000.json"},
      {R"({})", "trade-tools-report_20260101_120000.json"},
      {R"({"selected_trade_account": {"account_no": "a/b..\\c d\u00e9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}})",
       "trade-tools-report_20260101_120000_a_b___c_d_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.json"},  // 40
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(_trade_report_file_name(J(c.context), QStringLiteral("20260101_120000")), QString::fromUtf8(c.name));
  }
}

TEST_F(TradeToolsReportTest, LogTailsKeepTheLastCharacters) {
  const QString path = QDir(home_.home()).filePath(QStringLiteral("a.log"));
  // The last 6000 characters are the 1000 euro signs and all 5000 b, which take 8000 bytes. A cut
  // at 6000 bytes would keep only 3000 of the b.
  QByteArray text(4000, 'a');
  text += QByteArray("\xff\xfe", 2);  // undecodable: dropped
  text += QByteArray(5000, 'b');
  text += QString(QChar(0x20ac)).repeated(1000).toUtf8();  // three bytes each
  write_test_file(path, text);
  const QString tail = _trade_report_log_tail(path);
  ASSERT_EQ(tail.size(), 6000);
  EXPECT_EQ(tail, QString(QLatin1Char('b')).repeated(5000) + QString(QChar(0x20ac)).repeated(1000));
  EXPECT_EQ(_trade_report_log_tail(home_.home()), QString());  // a folder
  EXPECT_EQ(_trade_report_log_tail(path + QStringLiteral(".none")), QString());
  write_test_file(path, "short");
  EXPECT_EQ(_trade_report_log_tail(path), QStringLiteral("short"));
}

TEST_F(TradeToolsReportTest, TheDialogRefusesToCloseWhileCollectingAndRetriesAfterAFailure) {
  // The fakes are declared before the dialog, so they are destroyed after it and outlast whatever
  // it still does on its way out.
  FakePrompt prompt;
  FakeUrlOpener urls;
  const QString db = QDir(home_.home()).filePath(QStringLiteral("plain.sqlite"));
  exec(db, "CREATE TABLE demo_account_state (account_no TEXT, balance REAL, base_balance REAL, leverage INTEGER, "
           "currency TEXT, updated_at INTEGER)");
  // The folder's name taken by a file: writing fails.
  write_test_file(TRADE_REPORT_DIR(), "x");

  TradeToolsReportDialog d(db, J(R"({"selected_trade_account": {"account_no": "9"}})"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("trade-tools-report"));
  EXPECT_EQ(d.windowModality(), Qt::WindowModal);
  EXPECT_EQ(d.size(), QSize(420, 170));
  d.show();
  {
    // A writer's exclusive lock holds the collection in its busy wait.
    sqlite::Database locker(db);
    locker.exec("BEGIN EXCLUSIVE");
    d.collect_button->click();
    // Set within the click itself, before the test processes events. The step to 8 is waited for
    // on the event loop and has to come while the lock is still held.
    EXPECT_EQ(d.bar->value(), 3);
    EXPECT_FALSE(d.collect_button->isEnabled());
    EXPECT_FALSE(d.cancel_button->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.bar->value() == 8; }, 5000));
    // Neither closing the window nor rejecting may end the dialog while the collection is still
    // waiting for the lock.
    EXPECT_FALSE(d.close());
    d.reject();
    EXPECT_TRUE(d.isVisible());
    d.collect_button->click();  // ignored while collecting
    locker.exec("COMMIT");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.label->text() == QStringLiteral("Failed."); }, 15000));
  // A single message also shows that the second click started no run of its own.
  ASSERT_EQ(prompt.count(), 1u);
  EXPECT_EQ(prompt.last().kind, PromptKind::Warning);
  EXPECT_FALSE(prompt.last().text.isEmpty());
  EXPECT_TRUE(d.collect_button->isEnabled());

  QFile::remove(TRADE_REPORT_DIR());
  // Attached before the click so that the signal can't be emitted before the spy listens.
  QSignalSpy finished(&d, &QDialog::finished);
  d.collect_button->click();
  ASSERT_TRUE(finished.wait(15000));
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The 9 in the pattern is the account number from the dialog's context, used as the file name's
  // tag.
  const QStringList files = QDir(TRADE_REPORT_DIR()).entryList({QStringLiteral("*_9.json")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  ASSERT_EQ(urls.opened().size(), 1);
  EXPECT_EQ(urls.opened().at(0), QUrl::fromLocalFile(QDir(TRADE_REPORT_DIR()).absolutePath()));
  ASSERT_EQ(prompt.count(), 2u);
  EXPECT_EQ(prompt.last().text, QStringLiteral("Report file created.\n\n%1\n\nSend this file to support.")
                                    .arg(QDir(TRADE_REPORT_DIR()).absoluteFilePath(files.at(0))));
}

}  // namespace
}  // namespace orvanta::test

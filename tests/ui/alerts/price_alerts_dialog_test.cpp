/*
 * Exercises the alert editor and the alert list dialog against a CandleStore file in a temporary
 * home. FakePrompt answers the questions and ScopedModalRunner stands in for running the editor,
 * so both are set up before the handler that needs them is called. Changes go through the dialog's
 * handlers and are then checked in the store, the table and the notices sent for the symbol. The
 * dialog fills its tables when it is built, so rows are stored before it is opened.
 */
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "storage/sqlite_db.h"
#include "support/fake_prompt.h"
#include "support/temp_home.h"
#include "ui/alerts/edit_price_alert_dialog.h"
#include "ui/alerts/price_alert_text.h"
#include "ui/alerts/price_alerts_dialog.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Dialogs made by open() refer to the store and the notices, so they must be gone before TearDown;
// locals of a test body are. home_ is declared first and so destroyed last, after the store in its
// directory has been closed.
class PriceAlertsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<CandleStore>(QDir(home_.data_dir()).filePath(QStringLiteral("alerts.sqlite")));
  }
  void TearDown() override {
    store_->close();
    store_.reset();
  }

  std::int64_t add(double price, const QString& condition = QStringLiteral("cross"), bool active = true,
                   const QString& note = QString()) {
    const auto id = store_->create_price_alert(QStringLiteral("EURUSD"), price, condition, true, active, note);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns an id. After a failure the caller gets 0.
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // A stored value the store's own writer would never write.
  void write_raw_condition(std::int64_t id, const QString& condition) {
    // This goes to the file through a second connection. Call it before open(), so that the dialog
    // loads the changed value.
    sqlite::Database db;
    db.open(store_->db_path);
    sqlite::Statement st = db.prepare("UPDATE price_alerts SET condition = ?1 WHERE id = ?2");
    st.bind(1, condition).bind(2, id);
    st.run();
  }

  std::unique_ptr<PriceAlertsDialog> open(std::optional<double> last = std::nullopt,
                                          std::optional<double> crosshair = std::nullopt) {
    // Blanks and lower case in the symbol make the tests cover its clean-up too: titles and
    // notices read EURUSD. The final 2 is what a new alert stores as owner_chart_id.
    return std::make_unique<PriceAlertsDialog>(
        *store_, QStringLiteral(" eurusd "), last, crosshair, [this](const QString& s) { notices_.append(s); },
        2);
  }

  static QStringList column(QTableWidget* t, int col) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out.append(t->item(r, col) ? t->item(r, col)->text() : QString());
    return out;
  }

  TempHome home_;
  FakePrompt prompt_;
  std::unique_ptr<CandleStore> store_;
  QStringList notices_;
};

TEST(PriceAlertTextTest, PricesLabelsAndTimes) {
  struct Case {
    double price;
    const char* table;
    const char* shortest;
  };
  // The table form keeps at most 8 decimals and drops trailing zeros. The short form keeps the
  // digits needed to restore the double, so 1.123456789 stays whole and 0.000015 turns into
  // 1.5e-05.
  const Case cases[] = {{1.23450000, "1.2345", "1.2345"}, {100.0, "100", "100.0"}, {0.0, "0", "0.0"},
                        {1.1, "1.1", "1.1"},              {2000.0, "2000", "2000.0"},
                        {0.000015, "0.000015", "1.5e-05"}, {1.123456789, "1.12345679", "1.123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(price_alert_table_price(c.price), QString::fromLatin1(c.table));
    EXPECT_EQ(price_alert_short_price(c.price), QString::fromLatin1(c.shortest));
  }
  EXPECT_EQ(price_alert_condition_label("cross"), QStringLiteral("Crossing (any)"));
  EXPECT_EQ(price_alert_condition_label("cross_up"), QStringLiteral("Crossing up (\u2191)"));
  EXPECT_EQ(price_alert_condition_label("cross_down"), QStringLiteral("Crossing down (\u2193)"));
  EXPECT_EQ(price_alert_condition_label("touch"), QStringLiteral("touch"));

  EXPECT_EQ(price_alert_time_text(std::nullopt), "-");
  EXPECT_EQ(price_alert_time_text(0), "-");
  EXPECT_EQ(price_alert_time_text(-5), "-");
  const std::int64_t t = 1700000000;
  EXPECT_EQ(price_alert_time_text(t),
            QDateTime::fromSecsSinceEpoch(t).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

TEST(EditPriceAlertDialogTest, InitialValuesAndUseButtons) {
  PriceAlertRecord stored;
  stored.id = 7;
  stored.symbol = "EURUSD";
  stored.price = 1.25;
  // Upper case checks that the condition is lower-cased on the way out. The three flags are the
  // opposite of a new alert's, so a flag that is not copied shows up as a mismatch.
  stored.condition = "CROSS_DOWN";
  stored.is_active = false;
  stored.is_one_shot = false;
  stored.sync_all_charts = true;
  stored.note = "<b>x</b>";
  struct Case {
    const char* name;
    std::optional<PriceAlertRecord> alert;
    std::optional<double> last;
    std::optional<double> cross;
    double price;
    bool use_last;
    bool use_cross;
  };
  // The starting price is the alert's own, then the crosshair, then the last price, then 0. A
  // price of 0.0 or -1.0 counts as missing and leaves its button disabled.
  const Case cases[] = {
      {"alert wins", stored, 1.3, 1.4, 1.25, true, true},
      {"crosshair before last", std::nullopt, 1.3, 1.4, 1.4, true, true},
      {"last when no crosshair", std::nullopt, 1.3, 0.0, 1.3, true, false},
      {"nothing above zero", std::nullopt, -1.0, std::nullopt, 0.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditPriceAlertDialog d(QStringLiteral(" eurusd "), c.alert, c.last, c.cross);
    EXPECT_DOUBLE_EQ(d.price_spin->value(), c.price);
    EXPECT_EQ(d.btn_use_last->isEnabled(), c.use_last);
    EXPECT_EQ(d.btn_use_crosshair->isEnabled(), c.use_cross);
    EXPECT_EQ(d.windowTitle(), c.alert ? "Edit Alert" : "New Alert");
    EXPECT_EQ(d.symbol_label->text(), "EURUSD");
    EXPECT_EQ(d.symbol_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.price_spin->decimals(), 8);
    // With tracking off, the spin box does not signal a new value for every key typed, but when
    // the entry is finished.
    EXPECT_FALSE(d.price_spin->keyboardTracking());
    EXPECT_EQ(d.size(), QSize(520, 220));
    // Taken before a button is clicked, so it shows what an untouched dialog returns.
    const PriceAlertResult r = d.result_payload();
    EXPECT_EQ(r.symbol, "EURUSD");
    EXPECT_EQ(r.condition, c.alert ? "cross_down" : "cross");
    EXPECT_EQ(r.is_active, !c.alert);
    EXPECT_EQ(r.is_one_shot, !c.alert);
    EXPECT_EQ(r.sync_all_charts, bool(c.alert));
    EXPECT_EQ(r.note, c.alert ? "<b>x</b>" : "");
    if (c.use_last) {
      d.btn_use_last->click();
      EXPECT_DOUBLE_EQ(d.result_payload().price, *c.last);
    }
    if (c.use_cross) {
      d.btn_use_crosshair->click();
      EXPECT_DOUBLE_EQ(d.result_payload().price, *c.cross);
    }
  }
}

TEST_F(PriceAlertsDialogTest, RowsTextsAndDeleteQuestions) {
  const std::int64_t a = add(1.23450000, "cross_up", true, "<i>breakout</i>");
  const std::int64_t b = add(100.0, "cross", false);
  store_->mark_price_alert_triggered(a, 1700000000);
  auto d = open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Price Alerts \u2014 EURUSD"));
  EXPECT_EQ(d->size(), QSize(860, 420));
  ASSERT_EQ(d->table->rowCount(), 2);
  EXPECT_EQ(column(d->table, 1), QStringList({"1.2345", "100"}));
  EXPECT_EQ(column(d->table, 2), QStringList({QStringLiteral("Crossing up (\u2191)"), "Crossing (any)"}));
  EXPECT_EQ(column(d->table, 3), QStringList({"Yes", "Yes"}));
  EXPECT_EQ(column(d->table, 4), QStringList({"<i>breakout</i>", ""}));
  EXPECT_EQ(column(d->table, 5), QStringList({price_alert_time_text(1700000000), "-"}));
  EXPECT_EQ(d->table->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(d->table->item(1, 0)->checkState(), Qt::Unchecked);

  struct Case {
    int row;
    std::int64_t id;
    const char* question;
  };
  // The question prints the short form, "100.0", while the table cell shows "100". The answer is
  // queued before _on_delete because the handler asks and acts on it within the call.
  for (const Case& c : {Case{0, a, "Delete alert at 1.2345 ?"}, Case{1, b, "Delete alert at 100.0 ?"}}) {
    SCOPED_TRACE(c.question);
    d->table->selectRow(c.row);
    prompt_.answer_next(PromptButton::No);
    d->_on_delete();
    EXPECT_EQ(prompt_.last().title, "Delete Alert");
    EXPECT_EQ(prompt_.last().text, QString::fromLatin1(c.question));
    EXPECT_TRUE(store_->get_price_alert(c.id).has_value());
  }
  EXPECT_TRUE(notices_.isEmpty());
  d->table->selectRow(1);
  prompt_.answer_next(PromptButton::Yes);
  d->_on_delete();
  EXPECT_FALSE(store_->get_price_alert(b).has_value());
  EXPECT_EQ(notices_, QStringList({"EURUSD"}));
  EXPECT_EQ(d->table->rowCount(), 1);
}

TEST_F(PriceAlertsDialogTest, NewAlertWithoutFormingBarStartsAtZeroAndFailsToCreate) {
  auto d = open();
  int runs = 0;
  // The runner receives the dialog that the handler would show, and its return value serves as the
  // dialog's result. EXPECT with an explicit return takes the place of ASSERT, which cannot return
  // an int.
  ScopedModalRunner runner([&](QDialog& dialog) {
    ++runs;
    auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
    EXPECT_NE(editor, nullptr);
    if (editor == nullptr) return int(QDialog::Rejected);
    EXPECT_DOUBLE_EQ(editor->price_spin->value(), 0.0);
    EXPECT_FALSE(editor->btn_use_last->isEnabled());
    EXPECT_FALSE(editor->btn_use_crosshair->isEnabled());
    return int(QDialog::Accepted);
  });
  d->_on_add();
  EXPECT_EQ(runs, 1);
  // Accepting with the price still at 0.0 creates nothing and is reported in one prompt; the
  // table, the store and the notices stay empty.
  ASSERT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(prompt_.last().title, "Error");
  EXPECT_EQ(prompt_.last().text, "Failed to create alert.");
  EXPECT_EQ(d->table->rowCount(), 0);
  EXPECT_TRUE(store_->list_price_alerts(QStringLiteral("EURUSD")).empty());
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(PriceAlertsDialogTest, AddCreatesWithTheOwnerChartAndNotifies) {
  auto d = open(1.5, 1.6);
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
    if (editor == nullptr) return int(QDialog::Rejected);
    // The crosshair's 1.6 is preferred to the last price, so the 1.5 found in the store later
    // shows that the button click took effect.
    EXPECT_DOUBLE_EQ(editor->price_spin->value(), 1.6);
    editor->btn_use_last->click();
    editor->condition_combo->setCurrentIndex(2);
    editor->note_edit->setText("n");
    return int(QDialog::Accepted);
  });
  d->_on_add();
  const auto alerts = store_->list_price_alerts(QStringLiteral("EURUSD"));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_DOUBLE_EQ(alerts[0].price, 1.5);
  EXPECT_EQ(alerts[0].condition, "cross_down");
  EXPECT_EQ(alerts[0].owner_chart_id, 2);
  EXPECT_EQ(alerts[0].note, "n");
  EXPECT_EQ(notices_, QStringList({"EURUSD"}));
  EXPECT_EQ(d->table->rowCount(), 1);
}

TEST_F(PriceAlertsDialogTest, UnknownConditionIsShownAndEditsAsCrossingAny) {
  const std::int64_t id = add(1.2);
  write_raw_condition(id, "touch");
  auto d = open();
  EXPECT_EQ(column(d->table, 2), QStringList({"touch"}));
  d->table->selectRow(0);
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
    if (editor == nullptr) return int(QDialog::Rejected);
    EXPECT_EQ(editor->windowTitle(), "Edit Alert");
    // The stored "touch" has no entry of its own here, so the editor shows Crossing (any).
    // Accepting saves that choice, and changing just the price also rewrites the condition as
    // "cross".
    EXPECT_EQ(editor->condition_combo->currentText(), "Crossing (any)");
    editor->price_spin->setValue(1.3);
    return int(QDialog::Accepted);
  });
  d->_on_edit();
  EXPECT_DOUBLE_EQ(store_->get_price_alert(id)->price, 1.3);
  EXPECT_EQ(store_->get_price_alert(id)->condition, "cross");
  EXPECT_EQ(notices_, QStringList({"EURUSD"}));
}

TEST_F(PriceAlertsDialogTest, EditOrDeleteWithoutSelectionDoesNothing) {
  add(1.2);
  auto d = open();
  // Both handlers have to return before they open the editor or ask a question; otherwise runs or
  // the prompt count would rise.
  d->table->clearSelection();
  int runs = 0;
  ScopedModalRunner runner([&](QDialog&) {
    ++runs;
    return int(QDialog::Accepted);
  });
  d->_on_edit();
  d->_on_delete();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(prompt_.count(), 0u);
  EXPECT_EQ(store_->list_price_alerts(QStringLiteral("EURUSD")).size(), 1u);
}

TEST_F(PriceAlertsDialogTest, UntickingActiveStoresItNotifiesOnceAndMovesTheRowDown) {
  const std::int64_t low = add(1.0);
  add(2.0);
  auto d = open();
  ASSERT_EQ(column(d->table, 1), QStringList({"1", "2"}));
  // Setting the check state from code is handled like a user's toggle. Events are processed
  // afterwards so that work the handler may have postponed is done before the checks.
  d->table->item(0, 0)->setCheckState(Qt::Unchecked);
  QCoreApplication::processEvents();
  EXPECT_FALSE(store_->get_price_alert(low)->is_active);
  EXPECT_EQ(notices_, QStringList({"EURUSD"}));
  // Active alerts are listed above inactive ones, so the alert at 1 drops below the one at 2 once
  // it is unticked.
  EXPECT_EQ(column(d->table, 1), QStringList({"2", "1"}));
  EXPECT_EQ(d->table->item(1, 0)->checkState(), Qt::Unchecked);
  // Filling the table itself never counts as a toggle.
  d->refresh();
  QCoreApplication::processEvents();
  EXPECT_EQ(notices_.size(), 1);
}

TEST_F(PriceAlertsDialogTest, HistoryShowsTheNewest250AndClearAskedNoKeepsThem) {
  const std::int64_t id = add(1.2);
  // Times grow by one second, so the newest event is i = 259, with time 1700000259 and price 1.2 +
  // 0.00259 = 1.20259.
  for (int i = 0; i < 260; ++i) {
    ASSERT_TRUE(store_->log_price_alert_event(id, "EURUSD", "cross_up", 1.2, 1.2 + i * 1e-5, "", 1700000000 + i));
  }
  // An event with alert id 0 still belongs to the symbol and brings the stored total to 261.
  ASSERT_TRUE(store_->log_price_alert_event(0, "EURUSD", "cross", 1.0, 1.0, "", 1600000000));
  auto d = open();
  d->tabs->setCurrentIndex(1);
  ASSERT_EQ(d->history_table->rowCount(), 250);
  EXPECT_EQ(d->history_table->item(0, 0)->text(), price_alert_time_text(1700000259));
  EXPECT_EQ(d->history_table->item(0, 1)->text(), QString::number(id));
  EXPECT_EQ(d->history_table->item(0, 2)->text(), "1.2");
  EXPECT_EQ(d->history_table->item(0, 3)->text(), "1.20259");
  EXPECT_EQ(d->history_table->item(0, 4)->text(), QStringLiteral("Crossing up (\u2191)"));

  for (PromptButton answer : {PromptButton::No, PromptButton::None}) {
    prompt_.answer_next(answer);
    d->_on_clear_history();
    EXPECT_EQ(prompt_.last().title, "Clear history");
    EXPECT_EQ(prompt_.last().text, "Clear alert trigger history for this symbol?");
    EXPECT_EQ(prompt_.last().default_button, PromptButton::No);
    // The limit of 1000 lies above the 261 stored, so even a partial deletion would be seen. The
    // 250 limits what the table shows, not what is kept.
    EXPECT_EQ(store_->list_price_alert_events("EURUSD", 1000).size(), 261u);
  }
  prompt_.answer_next(PromptButton::Yes);
  // Clearing removes all 261 events of the symbol, including those beyond the 250 shown.
  d->_on_clear_history();
  EXPECT_TRUE(store_->list_price_alert_events("EURUSD", 1000).empty());
  EXPECT_EQ(d->history_table->rowCount(), 0);
}

TEST_F(PriceAlertsDialogTest, EventWithoutAlertIdShowsDash) {
  ASSERT_TRUE(store_->log_price_alert_event(0, "EURUSD", "cross", 1.0, 1.0, "", 1600000000));
  auto d = open();
  ASSERT_EQ(d->history_table->rowCount(), 1);
  // An alert id of 0 stands for no alert, so it is not printed as a number.
  EXPECT_EQ(d->history_table->item(0, 1)->text(), "-");
}

}  // namespace
}  // namespace orvanta::test

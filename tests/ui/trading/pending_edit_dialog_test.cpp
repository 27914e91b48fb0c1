/*
 * Checks the editor for one pending order: how its three price texts are parsed, what it shows for
 * an order row, and how a complete modal run ends. The modal call blocks, so answer() has to be
 * called before it; the queued callback then runs inside the dialog's event loop, fills the fields
 * and closes it. Bad prices on save give no result and one warning, while a cancel gives no result
 * and stays silent.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/fake_prompt.h"
#include "support/qt_printers.h"
#include "ui/trading/pending_edit_dialog.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(PendingEditDialogTest, ParsesPricesAndClearsEmptyLevels) {
  struct Case {
    const char* entry;
    const char* sl;
    const char* tp;
    const char* result;  // nullptr: invalid
  } cases[] = {
      {"1.1", "", "1.2", R"({"price": 1.1, "sl": null, "tp": 1.2})"},
      {" 1.1 ", " 1.05 ", "  ", R"({"price": 1.1, "sl": 1.05, "tp": null})"},
      {"", "1.0", "", nullptr},
      {"0", "", "", nullptr},
      {"-1.1", "", "", nullptr},
      {"abc", "", "", nullptr},
      {"inf", "", "", nullptr},
      {"1.1", "0", "", nullptr},
      {"1.1", "", "x", nullptr},
  };
  // Entry must be a finite number above zero. A blank stop or target becomes null, but "0" is
  // refused rather than taken as blank, and one bad level rejects the whole result.
  for (const Case& c : cases) {
    const std::optional<Json> r = PendingEditDialog::parse_result(c.entry, c.sl, c.tp);
    if (c.result) {
      ASSERT_TRUE(r) << c.entry;
      EXPECT_EQ(*r, J(c.result)) << c.entry;
    } else {
      EXPECT_FALSE(r) << c.entry << " / " << c.sl << " / " << c.tp;
    }
  }
}

const char* ROW = R"({"ticket": 42, "symbol": "eurusd", "type": 2, "volume_current": 0.1, "price_open": 1.095,
                      "sl": 1.09, "tp": null})";

TEST(PendingEditDialogTest, ShowsTheOrderAndItsLevels) {
  PendingEditDialog dialog(J(ROW));
  EXPECT_EQ(dialog.windowTitle(), "Edit Pending #42");
  EXPECT_EQ(dialog.width(), 420);
  EXPECT_EQ(dialog.entry_edit()->text(), "1.095");
  EXPECT_EQ(dialog.sl_edit()->text(), "1.09");
  EXPECT_EQ(dialog.tp_edit()->text(), "");
  EXPECT_EQ(dialog.tp_edit()->placeholderText(), "Optional");
  QStringList labels;
  for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("EURUSD"));
  EXPECT_TRUE(labels.contains("BUY LIMIT"));
  EXPECT_TRUE(labels.contains("0.1"));
  EXPECT_EQ(PendingEditDialog(J(R"({"symbol": "X"})")).windowTitle(), "Edit Pending Order");
}

// Fills the fields once the dialog runs, then saves or cancels it.
void answer(const QString& entry, const QString& sl, bool save) {
  // Captures by value because the callback runs after answer() has returned and its parameters are
  // gone.
  QTimer::singleShot(0, [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<PendingEditDialog*>(w);
      // Other top-level widgets, and editors that are not on screen, must not be answered.
      if (!d || !d->isVisible()) continue;
      d->entry_edit()->setText(entry);
      d->sl_edit()->setText(sl);
      save ? d->accept() : d->reject();
    }
  });
}

TEST(PendingEditDialogTest, RunsModallyAndWarnsOnBadPrices) {
  FakePrompt prompt;
  bool centred = false;
  answer("1.1", "", true);
  const std::optional<Json> saved = _pending_edit_dialog(J(ROW), nullptr, [&](QWidget*) { centred = true; });
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, J(R"({"price": 1.1, "sl": null, "tp": null})"));
  EXPECT_TRUE(centred);
  EXPECT_EQ(prompt.count(), 0u);

  answer("1.1", "", false);
  EXPECT_FALSE(_pending_edit_dialog(J(ROW), nullptr));
  EXPECT_EQ(prompt.count(), 0u);

  // Zero parses as a number but is no valid entry price, so accepting the dialog still returns
  // nothing and adds the one warning.
  answer("0", "", true);
  EXPECT_FALSE(_pending_edit_dialog(J(ROW), nullptr));
  ASSERT_EQ(prompt.count(), 1u);
  EXPECT_EQ(prompt.last().title, "Pending Orders");
  EXPECT_EQ(prompt.last().text, "Please enter valid numeric prices. Entry is required, SL/TP are optional.");
}

}  // namespace
}  // namespace orvanta::test

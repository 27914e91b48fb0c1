/*
 * Drives the money management settings dialog against an in-memory store. A JSON record is put
 * under one key, the dialog reads it while it is being constructed, and the tests compare the
 * widgets, the serialized record and the stored text. Seeding therefore has to come before
 * construction, which the fixture's open() takes care of. Saving goes through a button click or a
 * direct _on_save() call, after which saved() parses what the store holds. The closing tests look
 * at colours, first in the pixels of a rendered dialog and then in the style sheet text.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "core/state_store_fixture.h"
#include "support/fake_prompt.h"
#include "ui/trading/money_management_dialog.h"
#include "widgets/theme_toggle.h"

namespace orvanta::test {
namespace {

const QString KEY = QString::fromLatin1(MoneyManagementDialog::STATE_KEY);

// Used both as raw text and as parsed JSON. The raw comparison makes key order, the space after
// each separator and the spelling 0.0 significant, so reformatting this literal breaks the save
// test. Adjacent literals are joined with nothing between them, hence the space at the end of each
// piece but the last.
const char* DEFAULT_RECORD =
    R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 0.0, "lot_risk": 0.0, "boost": 0.0}, )"
    R"("percent": {"value": 0.0, "lot_risk": 0.0, "boost": 0.0}}, )"
    R"("auto_exit": {"enabled": false, "round_mode": "round_high", "rows": []}, )"
    R"("defaults": {"trail": {"enabled": false, "value": 0.0}, "risk_free": {"enabled": false, "value": 0.0}, )"
    R"("default_tp": {"enabled": false, "value": 0.0}, )"
    R"("auto_rr": {"enabled": true, "candles": 3, "remove_after_close": true}}})";

// Meant for text known to parse: the result is unwrapped with value() without checking for failure
// first.
Json J(const QString& text) { return json_parse(text).value(); }

class MoneyManagementDialogTest : public ::testing::Test {
 protected:
  // A null argument leaves the store as it is rather than clearing it, so a later open() in the
  // same test sees the record stored or saved before it. The dialog gets a pointer to the
  // fixture's store, which outlives the unique_ptr held by the test body.
  std::unique_ptr<MoneyManagementDialog> open(const char* stored = nullptr) {
    if (stored) store.values.insert(KEY, QString::fromUtf8(stored));
    return std::make_unique<MoneyManagementDialog>(&store, nullptr);
  }
  // Looks at the store, not at the widgets, so it needs a record under KEY before it is called.
  Json saved() const { return J(store.values.value(KEY)); }

  // GoogleTest builds a new fixture object per test, so records and the fail_reads and fail_writes
  // switches do not leak from one test into the next.
  MemoryStateStore store;
  FakePrompt prompt;
};

TEST_F(MoneyManagementDialogTest, NothingStoredShowsDefaultsAndSavesTheExactText) {
  auto d = open();
  EXPECT_TRUE(d->risk_fixed.use->isChecked());
  // The expected text borrows the box's own prefix and suffix, so the loop pins just the number
  // and its two decimals: a box with the suffix " $" has to read "0.00 $".
  for (const QDoubleSpinBox* box : {d->risk_fixed.value, d->risk_fixed.lot_risk, d->risk_fixed.boost,
                                    d->risk_percent.value, d->risk_percent.lot_risk, d->risk_percent.boost,
                                    d->trail_value, d->default_tp_value}) {
    EXPECT_EQ(box->text(), box->prefix() + "0.00" + box->suffix());
  }
  EXPECT_FALSE(d->trail_toggle->isChecked());
  EXPECT_FALSE(d->default_tp_toggle->isChecked());
  EXPECT_TRUE(d->auto_rr_toggle->isChecked());
  EXPECT_EQ(d->auto_rr_candles->value(), 3);

  // Shown first so that the isVisible() check after the click means something; a dialog that was
  // never shown would pass it without closing.
  d->show();
  QTest::mouseClick(d->save_button, Qt::LeftButton);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(store.values.value(KEY), QString::fromUtf8(DEFAULT_RECORD));
  EXPECT_EQ(prompt.count(), 0u);
}

TEST_F(MoneyManagementDialogTest, UnreadableOrMissingStoreShowsDefaults) {
  struct Case {
    const char* name;
    const char* stored;
    bool fail_reads;
  };
  // The third record is valid and says percent, so ending up with the fixed default there can come
  // only from the failed read and not from the content.
  const Case cases[] = {
      {"empty text", "", false}, {"not json", "{risk_mode", false}, {"read fails", "{\"risk_mode\": \"percent\"}", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.values.insert(KEY, QString::fromUtf8(c.stored));
    store.fail_reads = c.fail_reads;
    MoneyManagementDialog d(&store);
    // The failure is limited to construction; it is switched off before the result is examined and
    // before the next round.
    store.fail_reads = false;
    EXPECT_EQ(d._serialize(), J(QString::fromUtf8(DEFAULT_RECORD)));
  }
  MoneyManagementDialog without_store(nullptr);
  EXPECT_EQ(without_store._serialize(), J(QString::fromUtf8(DEFAULT_RECORD)));
}

// A row is read as value, lot_risk, boost. Numbers above a maximum are clamped (2500000 becomes
// 1000000, 150 becomes 100), and numeric text is trimmed and rounded to two decimals (" 12.345 "
// becomes 12.35). The first unreadable entry ends its row: "abc" leaves lot_risk at 0, and boost
// stays 0 although 7 would be valid, while the 1.5 read before it is kept.
TEST_F(MoneyManagementDialogTest, RiskRowsClampRoundAndStopAtAnUnreadableValue) {
  auto d = open(R"({"risk_mode": "percent", "risk": {
      "fixed": {"value": 2500000, "lot_risk": " 12.345 ", "boost": 150},
      "percent": {"value": 1.5, "lot_risk": "abc", "boost": 7}}})");
  EXPECT_TRUE(d->risk_percent.use->isChecked());
  EXPECT_EQ(d->risk_group->checkedId(), 2);
  EXPECT_DOUBLE_EQ(d->risk_fixed.value->value(), 1000000.0);
  EXPECT_DOUBLE_EQ(d->risk_fixed.lot_risk->value(), 12.35);
  EXPECT_DOUBLE_EQ(d->risk_fixed.boost->value(), 100.0);
  EXPECT_DOUBLE_EQ(d->risk_percent.value->value(), 1.5);
  EXPECT_DOUBLE_EQ(d->risk_percent.lot_risk->value(), 0.0) << "unreadable";
  EXPECT_DOUBLE_EQ(d->risk_percent.boost->value(), 0.0) << "after the unreadable one";

  // Saving writes what the widgets hold, so the clamped and zeroed numbers replace the original
  // input in the store.
  d->_on_save();
  const Json rec = saved();
  EXPECT_EQ(rec["risk_mode"], "percent");
  EXPECT_EQ(rec["risk"], J(R"({"fixed": {"value": 1000000.0, "lot_risk": 12.35, "boost": 100.0},
                               "percent": {"value": 1.5, "lot_risk": 0.0, "boost": 0.0}})"));
  // Parsed numbers compare equal with or without a fraction, so the text itself has to be searched
  // to see that 1000000.0 was not written as 1000000.
  EXPECT_NE(store.values.value(KEY).indexOf("\"value\": 1000000.0"), -1) << "reals keep their fraction";
}

TEST_F(MoneyManagementDialogTest, RiskModeWords) {
  struct Case {
    const char* stored;
    int id;
  };
  // Surrounding spaces and letter case are ignored, but the whole word has to match: "percentage"
  // falls back to fixed. The number 2 does too, although 2 happens to be the id of the percent
  // button.
  const Case cases[] = {
      {R"({"risk_mode": " PERCENT "})", 2}, {R"({"risk_mode": "percent"})", 2}, {R"({"risk_mode": "Fixed"})", 1},
      {R"({"risk_mode": "percentage"})", 1}, {R"({"risk_mode": ""})", 1},       {R"({"risk_mode": 2})", 1},
      {R"({})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto d = open(c.stored);
    EXPECT_EQ(d->risk_group->checkedId(), c.id);
    EXPECT_EQ(d->_serialize()["risk_mode"], c.id == 2 ? "percent" : "fixed");
  }
}

TEST_F(MoneyManagementDialogTest, AutoRrCandlesAndSwitch) {
  struct Case {
    const char* auto_rr;
    bool on;
    int candles;
  };
  // Zero counts as not set and gives the default 3, while other numbers are cut to an integer and
  // held within 1 to 500: -5 gives 1, 7.9 gives 7, 1e300 gives 500. Text has to be a whole number,
  // so "12" works and "7.9" falls back to 3. The switch follows truthiness, which makes the string
  // "no" count as on; null and false turn it off, and a missing entry leaves it on.
  const Case cases[] = {
      {R"({"candles": 0})", true, 3},     {R"({"candles": -5})", true, 1},   {R"({"candles": 900})", true, 500},
      {R"({"candles": 7.9})", true, 7},   {R"({"candles": "x"})", true, 3},  {R"({"candles": "12"})", true, 12},
      {R"({"candles": "7.9"})", true, 3}, {R"({"candles": null})", true, 3}, {R"({"candles": 1e300})", true, 500},
      {R"({"enabled": null})", false, 3}, {R"({"enabled": false})", false, 3}, {R"({"enabled": 1})", true, 3},
      {R"({"enabled": "no"})", true, 3},  {"null", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.auto_rr);
    const std::string stored = std::string(R"({"defaults": {"auto_rr": )") + c.auto_rr + "}}";
    auto d = open(stored.c_str());
    EXPECT_EQ(d->auto_rr_toggle->isChecked(), c.on);
    EXPECT_EQ(d->auto_rr_candles->value(), c.candles);
    const Json saved_rr = d->_serialize()["defaults"]["auto_rr"];
    EXPECT_EQ(saved_rr["candles"], c.candles);
    // None of the cases stores remove_after_close, yet it is saved as true each time.
    EXPECT_EQ(saved_rr["remove_after_close"], true);
  }
  // Here defaults exists but has no auto_rr at all, which differs from the null section in the
  // table; the switch still starts on.
  auto absent = open(R"({"defaults": {"trail": {"enabled": true, "value": 1}}})");
  EXPECT_TRUE(absent->auto_rr_toggle->isChecked());
}

// An empty trail object counts as absent, so the values come from risk_free, with 250 held to the
// maximum of 100. Saving then writes the same object under both keys, which keeps them in step.
TEST_F(MoneyManagementDialogTest, TrailFallsBackToRiskFreeAndSavesBoth) {
  auto d = open(R"({"defaults": {"trail": {}, "risk_free": {"enabled": true, "value": 250},
                                 "default_tp": {"enabled": "yes", "value": "2.5"}}})");
  EXPECT_TRUE(d->trail_toggle->isChecked());
  EXPECT_DOUBLE_EQ(d->trail_value->value(), 100.0);
  EXPECT_TRUE(d->default_tp_toggle->isChecked());
  EXPECT_DOUBLE_EQ(d->default_tp_value->value(), 2.5);
  d->_on_save();
  const Json defaults = saved()["defaults"];
  EXPECT_EQ(defaults["trail"], J(R"({"enabled": true, "value": 100.0})"));
  EXPECT_EQ(defaults["risk_free"], defaults["trail"]);

  // A filled trail wins even when it is disabled: 1.25 is shown and the 9 in risk_free is ignored.
  auto own = open(R"({"defaults": {"trail": {"enabled": false, "value": 1.25}, "risk_free": {"enabled": true, "value": 9}}})");
  EXPECT_FALSE(own->trail_toggle->isChecked());
  EXPECT_DOUBLE_EQ(own->trail_value->value(), 1.25);
}

// Stored auto_exit content is not carried through a save. Whatever was there, here an enabled
// section with one row, is replaced by the fixed disabled one.
TEST_F(MoneyManagementDialogTest, AutoExitIsAlwaysSavedDisabled) {
  auto d = open(R"({"auto_exit": {"enabled": true, "round_mode": "exact", "rows": [{"tp": 1, "close_pct": 50}]}})");
  d->_on_save();
  EXPECT_EQ(saved()["auto_exit"], J(R"({"enabled": false, "round_mode": "round_high", "rows": []})"));
}

TEST_F(MoneyManagementDialogTest, WrongShapesStopTheBuild) {
  // Refused are a top level that is not an object, non-empty sections of the wrong type, and
  // unreadable trail or default_tp values. The last group is stricter than the risk rows, where
  // "abc" merely ends the row.
  const char* refused[] = {
      R"([1, 2])",
      R"("text")",
      R"({"risk": [1]})",
      R"({"risk": {"fixed": 5}})",
      R"({"risk": {"percent": "x"}})",
      R"({"defaults": "x"})",
      R"({"defaults": {"trail": 5}})",
      R"({"defaults": {"risk_free": [1]}})",
      R"({"defaults": {"default_tp": true}})",
      R"({"defaults": {"auto_rr": [1]}})",
      R"({"defaults": {"trail": {"value": "abc"}}})",
      R"({"defaults": {"default_tp": {"value": [1]}}})",
  };
  for (const char* stored : refused) {
    SCOPED_TRACE(stored);
    store.values.insert(KEY, QString::fromUtf8(stored));
    EXPECT_THROW(MoneyManagementDialog(&store, nullptr), MoneyManagementLoadError);
    EXPECT_EQ(store.values.value(KEY), QString::fromUtf8(stored)) << "nothing written";
  }
  // Empty values below the top level count as absent.
  const char* accepted[] = {
      R"({"risk": null, "defaults": 0})",
      R"({"risk": {"fixed": [], "percent": ""}, "defaults": {"trail": false, "default_tp": {}, "auto_rr": 0}})",
      R"({"defaults": {"trail": {"enabled": true, "value": 1}, "risk_free": 5}})",
  };
  // The last entry passes for another reason: 5 is not empty, but with a filled trail risk_free is
  // not consulted. Without one, a wrong shape there is refused, as [1] is above.
  for (const char* stored : accepted) {
    SCOPED_TRACE(stored);
    store.values.insert(KEY, QString::fromUtf8(stored));
    EXPECT_NO_THROW(MoneyManagementDialog(&store, nullptr));
  }
}

TEST_F(MoneyManagementDialogTest, CancelLeavesTheStoredBytes) {
  // Uneven spacing and an extra key make a rewrite visible: parsing this and saving it again would
  // not give the same bytes.
  const char* stored = "{\"risk_mode\":\"percent\",  \"risk\": {\"percent\": {\"value\": 2}}, \"x\": \"\u00e9\"}";
  auto d = open(stored);
  d->show();
  d->risk_fixed.use->setChecked(true);
  d->risk_percent.value->setValue(9.0);
  d->trail_toggle->setChecked(true);
  QTest::mouseClick(d->cancel_button, Qt::LeftButton);
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(store.values.value(KEY), QString::fromUtf8(stored));
}

TEST_F(MoneyManagementDialogTest, FailingStoreWarnsAndKeepsTheDialogOpen) {
  auto d = open();
  d->show();
  d->risk_fixed.value->setValue(25.0);
  store.fail_writes = true;
  QTest::mouseClick(d->save_button, Qt::LeftButton);
  ASSERT_EQ(prompt.count(), 1u);
  EXPECT_EQ(prompt.last().kind, PromptKind::Warning);
  EXPECT_EQ(prompt.last().text, "Could not save Money Management settings: write failed");
  EXPECT_TRUE(d->isVisible());
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_FALSE(store.values.contains(KEY));

  // The value is not entered again, so finding 25 in the store shows that the failed save left the
  // edit in the dialog.
  store.fail_writes = false;
  QTest::mouseClick(d->save_button, Qt::LeftButton);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(saved()["risk"]["fixed"]["value"].get<double>(), 25.0);
}

TEST_F(MoneyManagementDialogTest, WindowAndFields) {
  auto d = open();
  EXPECT_EQ(d->objectName(), "moneyManagementDialog");
  EXPECT_EQ(d->windowTitle(), "Money Management Setting");
  EXPECT_TRUE(d->isModal());
  const Qt::WindowFlags f = d->windowFlags();
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  // The mask joins three hints, so the check fails if even one of them is set.
  EXPECT_FALSE(f & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(d->size(), QSize(940, 760));
  EXPECT_EQ(d->minimumSize(), QSize(900, 720));
  // These ids are what the risk mode tests compare checkedId() with, so renumbering the buttons
  // breaks them as well.
  EXPECT_EQ(d->risk_group->id(d->risk_fixed.use), 1);
  EXPECT_EQ(d->risk_group->id(d->risk_percent.use), 2);
  EXPECT_TRUE(d->risk_group->exclusive());

  struct Field {
    const char* name;
    QDoubleSpinBox* box;
    double maximum;
    const char* suffix;
  };
  // The maxima here are the bounds that the clamping tests rely on, such as 150 ending as 100 in a
  // boost field.
  const Field fields[] = {
      {"fixed value", d->risk_fixed.value, 1000000, " $"},   {"fixed lot", d->risk_fixed.lot_risk, 1000000, ""},
      {"fixed boost", d->risk_fixed.boost, 100, " %"},       {"percent value", d->risk_percent.value, 1000000, " %"},
      {"percent lot", d->risk_percent.lot_risk, 1000000, ""}, {"percent boost", d->risk_percent.boost, 100, " %"},
      {"trail", d->trail_value, 100, ""},                     {"default tp", d->default_tp_value, 100, ""},
  };
  for (const Field& c : fields) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.box->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(c.box->decimals(), 2);
    EXPECT_DOUBLE_EQ(c.box->maximum(), c.maximum);
    EXPECT_EQ(c.box->suffix(), QString::fromUtf8(c.suffix));
  }
  EXPECT_EQ(d->auto_rr_candles->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_EQ(d->auto_rr_candles->minimum(), 1);
  EXPECT_EQ(d->auto_rr_candles->maximum(), 500);
  for (const ThemeToggle* t : {d->auto_rr_toggle, d->trail_toggle, d->default_tp_toggle}) {
    EXPECT_FALSE(t->show_icons());
    EXPECT_EQ(t->sizeHint(), ThemeToggle::size_for_scale(0.56));
  }
}

TEST_F(MoneyManagementDialogTest, RendersInThePaletteColours) {
  const QPalette saved = QApplication::palette();
  QPalette pal = saved;
  pal.setColor(QPalette::Base, QColor("#102030"));
  pal.setColor(QPalette::AlternateBase, QColor("#304050"));
  pal.setColor(QPalette::WindowText, QColor("#e6edf3"));
  pal.setColor(QPalette::Mid, QColor("#708090"));
  pal.setColor(QPalette::Highlight, QColor("#ff0000"));
  QApplication::setPalette(pal);
  auto d = open();
  // The application palette is global, so it is put back at once. That also makes the test
  // stricter: the dialog is shown under the old palette, and the test colours can come only from
  // what it took during construction.
  QApplication::setPalette(saved);
  d->show();
  const QImage img = d->grab().toImage();

  // Positions are widget coordinates mapped into the dialog and then used as image pixels, so the
  // grab needs one image pixel per widget unit.
  auto at = [&](const QWidget* w, QPoint p) { return img.pixelColor(w->mapTo(d.get(), p)).name(); };
  EXPECT_EQ(img.pixelColor(3, 3).name(), "#304050") << "dialog in the alternate base";
  const auto frames = d->findChildren<QFrame*>(QStringLiteral("mmSectionFrame"));
  ASSERT_EQ(frames.size(), 2);
  for (const QFrame* f : frames) {
    // Four pixels down lies inside the border and y 0 lies on it. Sampling at half the width keeps
    // clear of the corners.
    EXPECT_EQ(at(f, QPoint(f->width() / 2, 4)), "#102030") << "section in the base colour";
    EXPECT_EQ(at(f, QPoint(f->width() / 2, 0)), "#708090") << "section border in the mid colour";
  }
  const QRadioButton* on = d->risk_fixed.use;
  const QRadioButton* off = d->risk_percent.use;
  EXPECT_EQ(at(on, on->rect().center()), "#ff0000") << "checked indicator in the accent";
  EXPECT_EQ(at(off, off->rect().center()), "#102030") << "unchecked indicator in the base colour";
}

TEST(MoneyManagementDialogLook, PaletteColoursAndFallbacks) {
  const QString fallback = MoneyManagementDialog::style_sheet_for(std::nullopt);
  for (const char* part : {"background: #1f232b; color: #e6edf3", "background: #171a1f; border: 1px solid #3b4450",
                           "color: #9aa4b2", "border: 1px solid #58a6ff", "background: rgba(255,255,255,0.04)",
                           "background: rgba(255,255,255,0.08)"}) {
    EXPECT_NE(fallback.indexOf(QString::fromLatin1(part)), -1) << part;
  }

  QPalette light;
  light.setColor(QPalette::Base, QColor("#ffffff"));
  light.setColor(QPalette::AlternateBase, QColor("#f3f4f6"));
  light.setColor(QPalette::WindowText, QColor("#111827"));
  light.setColor(QPalette::Mid, QColor("#d1d5db"));
  light.setColor(QPalette::Highlight, QColor("#2563eb"));
  // The fainter text and the translucent fills are not palette roles passed in here; they change
  // with the theme. Dark text on light gives #6b7280 and black overlays, where the fallback has
  // #9aa4b2 and white ones.
  const QString css = MoneyManagementDialog::style_sheet_for(light);
  for (const char* part : {"background: #f3f4f6; color: #111827", "background: #ffffff; border: 1px solid #d1d5db",
                           "color: #6b7280", "border: 1px solid #2563eb", "background: rgba(0,0,0,0.04)",
                           "background: rgba(0,0,0,0.07)"}) {
    EXPECT_NE(css.indexOf(QString::fromLatin1(part)), -1) << part;
  }

  // Just the text colour changes while the backgrounds stay light, and the secondary colour still
  // switches to the dark-theme one. The choice thus hangs on the text colour, whichever letter
  // case it was written in.
  QPalette dark_upper = light;
  dark_upper.setColor(QPalette::WindowText, QColor("#E6EDF3"));
  EXPECT_NE(MoneyManagementDialog::style_sheet_for(dark_upper).indexOf("color: #9aa4b2"), -1);
}

}  // namespace
}  // namespace orvanta::test

/*
 * Tests the general settings dialog from the values passed in to what its getters return, and the
 * helper functions that turn zone texts into labels and ids. Given holds one complete set of
 * constructor arguments; a test alters a few, builds the dialog with make_dialog(), works the
 * widgets and reads the getters. Two things are shared by the whole process: the zone name
 * override and the alert sound hooks. Tests that replace them put them back, or later tests would
 * run with the replacements.
 */
#include "ui/settings/general_settings_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sounds/alert_sound_backend.h"
#include "sounds/alert_sounds.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

// What the window passes in; each test changes what it needs.
struct Given {
  QString theme = QStringLiteral("dark");
  // Numbers travel as QVariant because the dialog also has to cope with texts, nulls and values
  // out of range, which the tables below pass in.
  QVariant candles = 1000;
  QVariant zoom = 200;
  QVariant margin = 20;
  QVariant pan_x = 1.9;
  QVariant pan_y = 1.35;
  QVariant wheel = 1.0;
  QVariant flush = 500;
  QVariant fps = 20;
  QVariant viewstate = 10.0;
  QString zone = QStringLiteral("system");
  QVariant sound = 1;
  QString magnet = QStringLiteral("soft");
  QVariant soft = 14;
  QVariant hard = 30;
};

// The arguments go by position and many share the type QVariant, so a swapped pair would still
// compile. Keep the order equal to that of the constructor.
std::unique_ptr<GeneralSettingsDialog> make_dialog(const Given& g) {
  return std::make_unique<GeneralSettingsDialog>(g.theme, g.candles, g.zoom, g.margin, g.pan_x, g.pan_y, g.wheel,
                                                 g.flush, g.fps, g.viewstate, g.zone, g.sound, g.magnet, g.soft,
                                                 g.hard);
}

// Qt's insertSeparator() marks its row by this text in the accessible description role; a
// separator has no other flag to ask for.
bool is_separator(const QComboBox* combo, int index) {
  return combo->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Row numbers of the separators, in ascending order, so that tests can compare the whole layout at
// once.
std::vector<int> separators(const QComboBox* combo) {
  std::vector<int> out;
  for (int i = 0; i < combo->count(); ++i)
    if (is_separator(combo, i)) out.push_back(i);
  return out;
}

// Replaces the zone names for the length of a scope, so that an early return from a failed
// assertion still clears the override.
class ZoneNamesGuard {
 public:
  // An empty list and no list mean different things: the first makes the dialog find no names, the
  // second lifts the override.
  explicit ZoneNamesGuard(std::optional<QStringList> names) {
    GeneralSettingsDialog::set_zone_names_for_tests(std::move(names));
  }
  // Goes back to no override rather than to an earlier one, so two of these guards must not be
  // nested.
  ~ZoneNamesGuard() { GeneralSettingsDialog::set_zone_names_for_tests(std::nullopt); }
};

TEST(GeneralSettingsZoneTextTest, DisplayLabelsAndIdsOfTexts) {
  struct Case {
    QString text;
    QString label;  // _zone_display_label
    QString id;     // _zone_id_from_text
  };
  // A blank text gives a blank label and id, not "system". The offsets in the labels are computed
  // for zones without summer time in current zone data, so the rows do not depend on the day of
  // the run. The Paris row already carries an offset: its label is left alone, blanks included,
  // while its id is trimmed and cut before the bracket. Fixed offsets and unknown names pass
  // through both functions.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"  ", "", ""},
      {"LOCAL", "System Local", "system"},
      {"Default", "System Local", "system"},
      {"System Local", "System Local", "system"},
      {"z", "UTC", "utc"},
      {"GMT", "UTC", "utc"},
      {"Asia/Tehran", "Asia/Tehran (UTC+03:30)", "Asia/Tehran"},
      {"Asia/Tokyo", "Asia/Tokyo (UTC+09:00)", "Asia/Tokyo"},
      {"America/Sao_Paulo", "America/Sao_Paulo (UTC-03:00)", "America/Sao_Paulo"},
      {"Asia/Tokyo (UTC+09:00)", "Asia/Tokyo (UTC+09:00)", "Asia/Tokyo"},
      {" Europe/Paris (UTC+01:00) ", " Europe/Paris (UTC+01:00) ", "Europe/Paris"},
      {"fixed:+03:30", "fixed:+03:30", "fixed:+03:30"},
      {"Mars/Olympus", "Mars/Olympus", "Mars/Olympus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(_zone_display_label(c.text), c.label);
    EXPECT_EQ(_zone_id_from_text(c.text), c.id);
  }
}

TEST(GeneralSettingsZoneTextTest, ZoneNamesComeFromTheFirstSourceThatHasAny) {
  using Source = std::function<QStringList()>;
  // Wraps a fixed list as a source; the list is copied into the lambda, so it outlives the call.
  const auto give = [](QStringList names) { return Source([names] { return names; }); };
  const Source none = give({});
  // Throws an int, not a std::exception, so the gathering has to survive anything that a source
  // throws.
  const Source throws = [] () -> QStringList { throw 1; };
  struct Case {
    const char* name;
    // Named in the order in which they are tried.
    Source system, file, qt;
    QStringList expected;
  };
  // A name needs a slash to count, so a source that holds only UTC and GMT is treated as empty and
  // the next one is asked. Sources are not mixed: Asia/Unused must not show up once the system
  // list has given names. Sorting is by character code, which puts America/B (66) before America/a
  // (97). Names are trimmed before repeats are dropped, so the three spellings of Asia/Tokyo leave
  // one.
  const std::vector<Case> cases = {
      {"system names sorted by character code, names without a slash dropped",
       give({"Europe/Paris", "UTC", "America/a", "America/B", "GMT"}), give({"Asia/Unused"}), none,
       {"America/B", "America/a", "Europe/Paris"}},
      {"only names without a slash: the list file", give({"UTC", "GMT"}), give({"Asia/Tokyo", "Africa/Cairo"}), none,
       {"Africa/Cairo", "Asia/Tokyo"}},
      {"failing system source: the list file", throws, give({"Asia/Tokyo"}), none, {"Asia/Tokyo"}},
      {"nothing before Qt's ids", none, none, give({"Pacific/Fiji", "Etc/UTC", "Pacific/Fiji"}),
       {"Etc/UTC", "Pacific/Fiji"}},
      {"blanks and repeats dropped", give({"Asia/Tokyo", " Asia/Tokyo ", "Asia/Tokyo"}), none, none, {"Asia/Tokyo"}},
      {"nowhere", none, none, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_gather_zone_names(c.system, c.file, c.qt), c.expected);
  }
}

TEST(GeneralSettingsDialogTest, CommonZonesSitOnceAboveTheSecondSeparator) {
  auto dialog = make_dialog({});
  const QComboBox* combo = dialog->combo_tz;
  ASSERT_GT(combo->count(), 100);  // the system zone database lists hundreds
  // The empty text at index 2 is the first separator, which carries no data. The four common zones
  // follow at 3 to 6, and the second separator sits at 7.
  const QStringList head = {"system", "utc", "", "Asia/Tehran", "Asia/Tokyo", "Europe/London", "America/New_York"};
  for (int i = 0; i < head.size(); ++i) EXPECT_EQ(combo->itemData(i).toString(), head[i]) << i;
  EXPECT_EQ(combo->itemText(0), "System Local");
  EXPECT_EQ(combo->itemText(1), "UTC");
  EXPECT_EQ(combo->itemText(4), "Asia/Tokyo (UTC+09:00)");
  EXPECT_EQ(separators(combo), (std::vector<int>{2, 7}));
  // These zones are in the system database as well, so the long list has to leave them out.
  for (const char* common : {"Asia/Tehran", "Asia/Tokyo", "Europe/London", "America/New_York"}) {
    int seen = 0;
    // The comparison is made before the addition, so each match adds 1.
    for (int i = 0; i < combo->count(); ++i) seen += combo->itemData(i).toString() == QLatin1String(common);
    EXPECT_EQ(seen, 1) << common;
  }
  // The rest in character order, every one with a slash.
  for (int i = 9; i < combo->count(); ++i) {
    // The long list begins at 8, so 9 is the first row with a neighbour to compare. A strict
    // less-than also rules out repeats.
    EXPECT_LT(combo->itemData(i - 1).toString(), combo->itemData(i).toString()) << i;
    EXPECT_TRUE(combo->itemData(i).toString().contains(u'/')) << i;
  }
  EXPECT_EQ(combo->maxVisibleItems(), 24);
  // Without this policy, Return in the editable box would add the typed text as a new row.
  EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
}

TEST(GeneralSettingsDialogTest, WithoutAnyZoneNamesOnlyTheFixedEntriesRemain) {
  // Must be in place before make_dialog(), since the list is filled while the dialog is built.
  ZoneNamesGuard none(QStringList{});
  Given g;
  // Not among the fixed entries, so the box can only show it as edit text.
  g.zone = QStringLiteral("Asia/Kolkata");
  auto dialog = make_dialog(g);
  // System, UTC, one separator and the four common zones make 7; with no long list there is no
  // second separator.
  EXPECT_EQ(dialog->combo_tz->count(), 7);
  EXPECT_EQ(separators(dialog->combo_tz), std::vector<int>{2});
  EXPECT_EQ(dialog->combo_tz->currentText(), "Asia/Kolkata (UTC+05:30)");
  EXPECT_EQ(dialog->get_time_zone(), "Asia/Kolkata");
  // Sets the text without choosing a row, so the getter has to take the id from the text.
  dialog->combo_tz->setEditText(QStringLiteral("Asia/Tehran"));
  EXPECT_EQ(dialog->get_time_zone(), "Asia/Tehran");
}

TEST(GeneralSettingsDialogTest, StoredZoneIsShownAndComesBack) {
  struct Case {
    QString stored;
    QString shown;
    QString returned;
  };
  // Aliases come back as the plain id: "local" returns "system". An empty and a null string both
  // mean the system zone here, although _zone_id_from_text() gives an empty id for a blank text.
  const std::vector<Case> cases = {
      {"UTC", "UTC", "utc"},
      {"fixed:+03:30", "fixed:+03:30", "fixed:+03:30"},
      {"Asia/Tokyo", "Asia/Tokyo (UTC+09:00)", "Asia/Tokyo"},
      {"local", "System Local", "system"},
      {"", "System Local", "system"},
      {QString(), "System Local", "system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    Given g;
    g.zone = c.stored;
    auto dialog = make_dialog(g);
    EXPECT_EQ(dialog->combo_tz->currentText(), c.shown);
    EXPECT_EQ(dialog->get_time_zone(), c.returned);
  }
}

TEST(GeneralSettingsDialogTest, TypedZoneTextsReadAsTheirIds) {
  struct Case {
    QString typed;
    QString returned;
  };
  // Typed text goes through the same aliases, offset cutting and trimming as stored text. Blanks
  // alone count as cleared.
  const std::vector<Case> cases = {
      {"GMT", "utc"},
      {"Local", "system"},
      {"default", "system"},
      {"Asia/Tokyo (UTC+09:00)", "Asia/Tokyo"},
      {"  Asia/Tehran  ", "Asia/Tehran"},
      {"", "Europe/London"},  // cleared: the current entry
      {"   ", "Europe/London"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Given g;
    // The row the dialog opens on, and so the answer when the text is cleared.
    g.zone = QStringLiteral("Europe/London");
    auto dialog = make_dialog(g);
    // Typing is added to what is there, so the opening label has to go first.
    dialog->combo_tz->lineEdit()->clear();
    QTest::keyClicks(dialog->combo_tz->lineEdit(), c.typed);
    EXPECT_EQ(dialog->get_time_zone(), c.returned);
    // Typing never adds an entry.
    const int before = dialog->combo_tz->count();
    // Return is the key that would make an editable combo box insert its text.
    QTest::keyClick(dialog->combo_tz->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog->combo_tz->count(), before);
  }
}

TEST(GeneralSettingsDialogTest, GivenNumbersAreHeldToTheirFields) {
  // One row changes the input, reads a getter and looks at the field. Functions are stored instead
  // of values because each field has a getter and a spin box of its own.
  struct Case {
    const char* name;
    std::function<void(Given&)> give;
    // Returns QVariant so that one table can hold whole numbers, decimals and text.
    std::function<QVariant(const GeneralSettingsDialog&)> read;
    QVariant expected;
    QString shown;  // the field's text, when checked
    std::function<QAbstractSpinBox*(const GeneralSettingsDialog&)> field;
  };
  using D = const GeneralSettingsDialog&;
  // Values out of range go to the nearest limit: candles 5000 to 2000 and 0 to 1, pan speed 0.1 to
  // 0.2, fps 500 to 120. A text that holds a number is read as one; "x" or a null takes the
  // default instead. Decimals are rounded to what the field shows, so 1.234 becomes 1.23 and 0.33
  // becomes 0.3. The last row checks both magnet distances in one text: 1 is raised to 2 and 99.9
  // lowered to 80.
  const std::vector<Case> cases = {
      {"candles 5000", [](Given& g) { g.candles = 5000; }, [](D d) { return QVariant(d.get_candles_on_load()); },
       2000, "2000", [](D d) { return d.spin_candles; }},
      {"candles 0", [](Given& g) { g.candles = 0; }, [](D d) { return QVariant(d.get_candles_on_load()); }, 1, "1",
       [](D d) { return d.spin_candles; }},
      {"pan speed 0.1", [](Given& g) { g.pan_x = 0.1; }, [](D d) { return QVariant(d.get_pan_speed_x()); }, 0.2,
       "0.20", [](D d) { return d.spin_pan_x; }},
      {"pan speed as text", [](Given& g) { g.pan_y = QStringLiteral("2.5"); },
       [](D d) { return QVariant(d.get_pan_speed_y()); }, 2.5, "2.50", [](D d) { return d.spin_pan_y; }},
      {"zoom not a number", [](Given& g) { g.zoom = QStringLiteral("x"); },
       [](D d) { return QVariant(d.get_chart_default_zoom()); }, 200, "200", [](D d) { return d.spin_chart_default_zoom; }},
      {"margin below its range", [](Given& g) { g.margin = -4; },
       [](D d) { return QVariant(d.get_chart_right_margin_bars()); }, 0, "0", [](D d) { return d.spin_chart_right_margin; }},
      {"wheel zoom rounded to two decimals", [](Given& g) { g.wheel = 1.234; },
       [](D d) { return QVariant(d.get_wheel_zoom_speed()); }, 1.23, "1.23", [](D d) { return d.spin_wheel_zoom; }},
      {"auto-save rounded to one decimal", [](Given& g) { g.viewstate = 0.33; },
       [](D d) { return QVariant(d.get_viewstate_save_interval_s()); }, 0.3, "0.3", [](D d) { return d.spin_vs_interval; }},
      {"auto-save not a number", [](Given& g) { g.viewstate = QVariant(); },
       [](D d) { return QVariant(d.get_viewstate_save_interval_s()); }, 10.0, "10.0", [](D d) { return d.spin_vs_interval; }},
      {"hidden flush passes through", [](Given& g) { g.flush = 50; },
       [](D d) { return QVariant(d.get_update_flush_ms()); }, 50, "50", [](D d) { return d.spin_update_flush; }},
      {"fps above its range", [](Given& g) { g.fps = 500; }, [](D d) { return QVariant(d.get_crosshair_sync_fps()); },
       120, "120", [](D d) { return d.spin_crosshair_fps; }},
      {"magnet px", [](Given& g) { g.soft = 1; g.hard = 99.9; },
       [](D d) { return QVariant(QStringLiteral("%1/%2").arg(d.get_magnet_soft_px()).arg(d.get_magnet_hard_px())); },
       QStringLiteral("2/80"), "2", [](D d) { return d.spin_mag_soft; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Given g;
    c.give(g);
    auto dialog = make_dialog(g);
    const QVariant got = c.read(*dialog);
    // Rounded decimals need not match to the last bit, so they get a tolerance; all other types
    // are compared exactly.
    if (c.expected.typeId() == QMetaType::Double) {
      EXPECT_NEAR(got.toDouble(), c.expected.toDouble(), 1e-9);
    } else {
      EXPECT_EQ(got, c.expected);
    }
    // The field's text also shows the number of decimals: 0.2 must read "0.20" for a pan speed.
    EXPECT_EQ(c.field(*dialog)->text(), c.shown);
  }
  // This field is hidden but still carries its value, which is how the flush interval given to the
  // dialog gets back out of it.
  EXPECT_TRUE(make_dialog({})->spin_update_flush->isHidden());
}

TEST(GeneralSettingsDialogTest, SoundAndMagnetChoices) {
  struct Case {
    QVariant sound;
    QString sound_shown;
    int sound_id;
    QString magnet;
    QString magnet_shown;
    QString magnet_returned;
  };
  // Sound 9 and the text "x" both fall back to sound 1, while "3" is read as a number. The magnet
  // mode is trimmed and read in either case, but has to match as a whole word: "magnetic" is not
  // taken for a known mode and gives Soft.
  const std::vector<Case> cases = {
      {9, "Sound 1 (Bell)", 1, "HARD", "Hard", "hard"},
      {QStringLiteral("3"), "Sound 3 (Beep)", 3, " hard ", "Hard", "hard"},
      {5, "Sound 5 (Question)", 5, "soft", "Soft", "soft"},
      {QStringLiteral("x"), "Sound 1 (Bell)", 1, "magnetic", "Soft", "soft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound_shown.toStdString());
    Given g;
    g.sound = c.sound;
    g.magnet = c.magnet;
    auto dialog = make_dialog(g);
    EXPECT_EQ(dialog->combo_alert_sound->currentText(), c.sound_shown);
    EXPECT_EQ(dialog->get_alert_sound_id(), c.sound_id);
    EXPECT_EQ(dialog->combo_mag_mode->currentText(), c.magnet_shown);
    EXPECT_EQ(dialog->get_magnet_mode(), c.magnet_returned);
  }
  auto dialog = make_dialog({});
  const QStringList names = {"Sound 1 (Bell)", "Sound 2 (Chime)", "Sound 3 (Beep)", "Sound 4 (Warning)",
                             "Sound 5 (Question)"};
  // Stops the test on a wrong count, since the loop below reads five rows.
  ASSERT_EQ(dialog->combo_alert_sound->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dialog->combo_alert_sound->itemText(i), names[i]);
    EXPECT_EQ(dialog->combo_alert_sound->itemData(i).toInt(), i + 1);
  }
  // An item without an id counts by its position.
  dialog->combo_alert_sound->setItemData(3, QVariant());
  // Row 3 without an id has to count as sound 4, its index plus one.
  dialog->combo_alert_sound->setCurrentIndex(3);
  EXPECT_EQ(dialog->get_alert_sound_id(), 4);
}

TEST(GeneralSettingsDialogTest, ResetPutsEveryDefaultBackAndStaysOpen) {
  // The values passed in all differ from those in Given, which are also the ones expected after
  // the reset.
  Given g;
  g.candles = 50;
  g.zoom = 900;
  g.margin = 3;
  g.pan_x = 4.0;
  g.pan_y = 0.5;
  g.wheel = 2.0;
  g.flush = 900;
  g.fps = 60;
  g.viewstate = 1.0;
  g.zone = QStringLiteral("Asia/Tokyo");
  g.sound = 4;
  g.magnet = QStringLiteral("hard");
  g.soft = 5;
  g.hard = 70;
  auto dialog = make_dialog(g);
  dialog->show();
  // The focus check further down needs a window that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  // Puts the focus away from Save, so that finding it there afterwards is the work of the reset.
  dialog->spin_candles->setFocus();
  // Listens from before the click; finished() is sent on accepting and on rejecting, so a count of
  // 0 means the dialog did neither.
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  QTest::mouseClick(dialog->btn_reset, Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(finished.count(), 0);

  // The reset leaves the bare id in the box, where opening with the same zone shows "System
  // Local". Both texts read back as "system".
  EXPECT_EQ(dialog->combo_tz->currentText(), "system");
  EXPECT_EQ(dialog->get_time_zone(), "system");
  EXPECT_EQ(dialog->get_alert_sound_id(), 1);
  EXPECT_EQ(dialog->get_candles_on_load(), 1000);
  EXPECT_EQ(dialog->get_chart_default_zoom(), 200);
  EXPECT_EQ(dialog->get_chart_right_margin_bars(), 20);
  EXPECT_DOUBLE_EQ(dialog->get_pan_speed_x(), 1.9);
  EXPECT_DOUBLE_EQ(dialog->get_pan_speed_y(), 1.35);
  EXPECT_DOUBLE_EQ(dialog->get_wheel_zoom_speed(), 1.0);
  EXPECT_EQ(dialog->get_update_flush_ms(), 500);
  EXPECT_EQ(dialog->get_crosshair_sync_fps(), 20);
  EXPECT_DOUBLE_EQ(dialog->get_viewstate_save_interval_s(), 10.0);
  EXPECT_EQ(dialog->get_magnet_mode(), "soft");
  EXPECT_EQ(dialog->get_magnet_soft_px(), 14);
  EXPECT_EQ(dialog->get_magnet_hard_px(), 30);
  EXPECT_EQ(dialog->focusWidget(), dialog->btn_save);

  // Save is the default button: Return accepts.
  EXPECT_TRUE(dialog->btn_save->isDefault());
  QTest::keyClick(dialog->btn_save, Qt::Key_Return);
  EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

TEST(GeneralSettingsDialogTest, CancelRejects) {
  auto dialog = make_dialog({});
  // Shown first, so that the visibility check at the end can only pass if Cancel closed the
  // dialog.
  dialog->show();
  QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
  EXPECT_FALSE(dialog->isVisible());
}

// Takes the place of real playback and notes what would have been played, so the test makes no
// sound.
class RecordingBackend : public AlertSoundBackend {
 public:
  bool play(const QString& path) override {
    // Only the file name is kept, so that the folder the sounds lie in does not enter the
    // comparison.
    played.push_back(QFileInfo(path).fileName());
    // Reports success; the test below expects no beep when playing has worked.
    return true;
  }
  void stop() override {}
  QStringList played;
};

TEST(GeneralSettingsDialogTest, TestPlaysTheChosenSoundOnce) {
  // Created first, so that the temporary home is in place before any sound file is asked for.
  test::TempHome home;
  auto backend = std::make_shared<RecordingBackend>();
  // Both setters hand back what was installed before, which is kept for the end of the test.
  auto previous = set_alert_sound_backend(backend);
  int beeps = 0;
  // The lambda refers to a local counter, so it must be taken out again before the test returns.
  auto previous_beep = set_alert_sound_beep([&] { ++beeps; });

  Given g;
  g.sound = 3;
  auto dialog = make_dialog(g);
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  QTest::mouseClick(dialog->btn_test_sound, Qt::LeftButton);
  EXPECT_EQ(backend->played, QStringList{"alert_3.wav"});
  // An item whose id is out of range plays the first sound.
  dialog->combo_alert_sound->setItemData(3, 0);
  // Row 3 would count as sound 4 if it had no id at all, but an id of 0 is present and not valid,
  // so sound 1 is expected.
  dialog->combo_alert_sound->setCurrentIndex(3);
  QTest::mouseClick(dialog->btn_test_sound, Qt::LeftButton);
  EXPECT_EQ(backend->played, (QStringList{"alert_3.wav", "alert_1.wav"}));
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(finished.count(), 0);  // Test neither accepts nor rejects

  set_alert_sound_backend(previous);
  // Ends the use of the lambda while its counter still exists.
  set_alert_sound_beep(previous_beep);
}

TEST(GeneralSettingsDialogTest, ThemeModeChoosesTheDialogColours) {
  struct Case {
    QString mode;
    QColor background;
  };
  // The mode is trimmed and read in either case. An empty mode is dark, but an unknown one such as
  // "sepia" is light.
  const std::vector<Case> cases = {
      {"dark", QColor("#0a0d12")}, {" DARK ", QColor("#0a0d12")}, {"", QColor("#0a0d12")}, {"light", QColor("#ffffff")},
      {"sepia", QColor("#ffffff")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.toStdString());
    Given g;
    g.theme = c.mode;
    auto dialog = make_dialog(g);
    // The dialog is not shown here, so it is given its natural size before it is drawn into an
    // image.
    dialog->resize(dialog->sizeHint());
    const QImage image = dialog->grab().toImage();
    // Sampled close to the bottom left corner, where only the background should be. The match is
    // exact, so a border or a gradient there would break it.
    EXPECT_EQ(image.pixelColor(2, image.height() - 2), c.background);
  }
}

TEST(GeneralSettingsDialogTest, FieldsAsTheUserSeesThem) {
  auto dialog = make_dialog({});
  EXPECT_EQ(dialog->windowTitle(), "General");
  EXPECT_TRUE(dialog->isModal());
  // Widths are read before show(), so they have to come from sizes set on the fields themselves
  // and not from the layout of a visible window.
  EXPECT_EQ(dialog->combo_tz->width(), 290);
  EXPECT_EQ(dialog->combo_alert_sound->width(), 220);
  EXPECT_EQ(dialog->btn_test_sound->width(), 70);
  // Searches every level below the dialog and does not skip hidden fields, so a new spin box has
  // to keep this width too.
  for (QAbstractSpinBox* spin : dialog->findChildren<QAbstractSpinBox*>()) EXPECT_EQ(spin->width(), 110);
  EXPECT_EQ(dialog->btn_reset->toolTip(), "Reset to defaults (dialog stays open)");
  EXPECT_EQ(dialog->combo_alert_sound->toolTip(), "Plays for ~10 seconds when a Price Alert triggers");
  // Reset sits left of Cancel, Cancel left of Save.
  dialog->show();
  // Positions mean something only after show() has laid out the row. They are relative to the
  // parent, so the buttons have to stay in one parent widget for this check to hold.
  EXPECT_LT(dialog->btn_reset->x(), dialog->btn_cancel->x());
  EXPECT_LT(dialog->btn_cancel->x(), dialog->btn_save->x());
}

}  // namespace
}  // namespace orvanta

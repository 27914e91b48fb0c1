#include "sounds/alert_sounds.h"

#include <QDir>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "sounds/alert_sound_backend.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

using test::read_test_file;
using test::write_test_file;

qint16 sample_at(const QByteArray& wav, qsizetype index) {
  return qFromLittleEndian<qint16>(wav.constData() + 44 + index * 2);
}
quint32 u32_at(const QByteArray& wav, qsizetype offset) { return qFromLittleEndian<quint32>(wav.constData() + offset); }
quint16 u16_at(const QByteArray& wav, qsizetype offset) { return qFromLittleEndian<quint16>(wav.constData() + offset); }

void put_u32(QByteArray& wav, qsizetype offset, quint32 v) { qToLittleEndian<quint32>(v, wav.data() + offset); }
void put_u16(QByteArray& wav, qsizetype offset, quint16 v) { qToLittleEndian<quint16>(v, wav.data() + offset); }

class RecordingBackend : public AlertSoundBackend {
 public:
  bool play(const QString& path) override {
    calls.push_back("play " + QFileInfo(path).fileName().toStdString());
    paths.push_back(path);
    return answer;
  }
  void stop() override { calls.push_back("stop"); }

  bool answer = true;
  std::vector<std::string> calls;
  std::vector<QString> paths;
};

// A fresh data folder, a package root of our own (empty unless a test fills
// it), a recording backend and a counted beep.
class AlertSoundsTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    set_packaged_asset_roots_for_tests(QStringList{package_.path()});
    backend_ = std::make_shared<RecordingBackend>();
    previous_backend_ = set_alert_sound_backend(backend_);
    previous_beep_ = set_alert_sound_beep([this] { ++beeps_; });
  }
  void TearDown() override {
    set_alert_sound_backend(previous_backend_);
    set_alert_sound_beep(previous_beep_);
    set_packaged_asset_roots_for_tests(std::nullopt);
  }

  QString packaged(int id) const { return QDir(package_.path()).filePath(QStringLiteral("sounds/alert_%1.wav").arg(id)); }
  QString user(int id) const { return QDir(temp_home_.data_dir()).filePath(QStringLiteral("sounds/alert_%1.wav").arg(id)); }

  QTemporaryDir package_;
  std::shared_ptr<RecordingBackend> backend_;
  std::shared_ptr<AlertSoundBackend> previous_backend_;
  std::function<void()> previous_beep_;
  int beeps_ = 0;
};

TEST(AlertSoundSynthesisTest, EachSoundHasItsLengthAndAWellFormedHeader) {
  struct Case {
    int id;
    qsizetype bytes;
  };
  for (const Case& c : std::vector<Case>{{1, 15038}, {2, 15478}, {3, 9746}, {4, 22092}, {5, 16360}}) {
    SCOPED_TRACE(c.id);
    const QByteArray wav = get_alert_wav(c.id);
    ASSERT_EQ(wav.size(), c.bytes);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32_at(wav, 4), c.bytes - 8);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    EXPECT_EQ(u16_at(wav, 20), 1);      // PCM
    EXPECT_EQ(u16_at(wav, 22), 1);      // mono
    EXPECT_EQ(u32_at(wav, 24), 22050u);
    EXPECT_EQ(u32_at(wav, 28), 44100u);
    EXPECT_EQ(u16_at(wav, 32), 2);
    EXPECT_EQ(u16_at(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32_at(wav, 40), c.bytes - 44);
    EXPECT_EQ(get_alert_wav(c.id), wav);
  }
  const QByteArray beep = get_alert_wav(3);
  EXPECT_EQ(u32_at(beep, 4), 9738u);
  EXPECT_EQ(u32_at(beep, 40), 9702u);
}

TEST(AlertSoundSynthesisTest, TonesFadeInAndOutAndSilencesAreExactZeros) {
  // Sound 1: 3087 tone samples, 1323 of silence, 3087 tone samples.
  const QByteArray wav = get_alert_wav(1);
  const int peak = 14745;
  const auto expected = [&](qsizetype i, double env) {
    return static_cast<qint16>(std::trunc(peak * env * std::sin(2.0 * std::numbers::pi * 1046.5 * i / 22050.0)));
  };
  EXPECT_EQ(sample_at(wav, 0), 0);
  EXPECT_EQ(sample_at(wav, 1), expected(1, 1.0 / 110));
  EXPECT_EQ(sample_at(wav, 109), expected(109, 109.0 / 110));
  EXPECT_EQ(sample_at(wav, 500), expected(500, 1.0));
  EXPECT_EQ(sample_at(wav, 2977), expected(2977, 1.0));
  EXPECT_EQ(sample_at(wav, 2978), expected(2978, 109.0 / 110));
  EXPECT_EQ(sample_at(wav, 3086), expected(3086, 1.0 / 110));
  for (qsizetype i = 3087; i < 3087 + 1323; ++i) ASSERT_EQ(sample_at(wav, i), 0) << i;
  // The second tone starts its phase again.
  EXPECT_EQ(sample_at(wav, 4410), 0);
  EXPECT_EQ(sample_at(wav, 4411), expected(1, 1.0 / 110));
  EXPECT_EQ(sample_at(wav, 7496), expected(3086, 1.0 / 110));
}

TEST(AlertSoundSynthesisTest, VolumeIsHeldToItsRange) {
  // A quarter-rate tone at 4 Hz reaches sin = ±1 exactly, showing the peak.
  struct Case {
    double volume;
    qint16 peak;
  };
  for (const Case& c : std::vector<Case>{{2.0, 31128}, {0.0, 1638}, {0.45, 14745}, {-1.0, 1638}}) {
    SCOPED_TRACE(c.volume);
    const QByteArray wav = _build_wav({{1.0, 1000}}, 4, c.volume);
    ASSERT_EQ(wav.size(), 44 + 8);
    EXPECT_EQ(sample_at(wav, 1), c.peak);
    EXPECT_EQ(sample_at(wav, 3), -c.peak);
  }
}

TEST(AlertSoundSynthesisTest, HalfSamplesAreDroppedAndEmptySegmentsSkipped) {
  struct Case {
    const char* name;
    std::vector<ToneSegment> segments;
    qsizetype samples;
  };
  const std::vector<Case> cases = {
      {"50 ms of silence", {{0.0, 50}}, 1102},
      {"70 ms of silence", {{-5.0, 70}}, 1543},
      {"zero and negative durations", {{440.0, 0}, {440.0, -20}}, 0},
      {"a tone shorter than a sample", {{440.0, 1}}, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray wav = _build_wav(c.segments);
    EXPECT_EQ(wav.size(), 44 + 2 * c.samples);
    EXPECT_EQ(u32_at(wav, 40), 2 * c.samples);
  }
}

TEST(AlertSoundNamesTest, IdsOutsideTheRangeMeanTheFirstSound) {
  struct Case {
    QVariant id;
    int normalised;
  };
  const std::vector<Case> cases = {{0, 1},       {6, 1},        {-3, 1},      {QStringLiteral("x"), 1}, {QVariant(), 1},
                                   {2, 2},       {5, 5},        {QStringLiteral(" 4 "), 4}, {3.9, 3}, {QStringLiteral("2.5"), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toString().toStdString());
    EXPECT_EQ(normalize_alert_sound_id(c.id), c.normalised);
  }
  EXPECT_EQ(alert_sound_name(9), "Sound 1 (Bell)");
  EXPECT_EQ(alert_sound_name(4), "Sound 4 (Warning)");
}

TEST_F(AlertSoundsTest, UnusableIdsPlayTheFirstSound) {
  for (const QVariant& id : {QVariant(0), QVariant(6), QVariant(-3), QVariant(QStringLiteral("x"))}) {
    SCOPED_TRACE(id.toString().toStdString());
    backend_->paths.clear();
    play_alert_sound(id);
    ASSERT_EQ(backend_->paths.size(), 1u);
    EXPECT_EQ(backend_->paths.back(), user(1));
  }
  EXPECT_EQ(read_test_file(user(1)), get_alert_wav(1));
  EXPECT_EQ(beeps_, 0);
}

TEST_F(AlertSoundsTest, SmallPackagedFileIsIgnored) {
  write_test_file(packaged(2), QByteArray(500, 'p'));

  // No user copy: the synthesised sound is written and played.
  play_alert_sound(2);
  EXPECT_EQ(read_test_file(user(2)), get_alert_wav(2));
  ASSERT_EQ(backend_->paths.size(), 1u);

  // A usable user copy of its own is played as it stands.
  QByteArray own = _build_wav({{500.0, 100}});
  write_test_file(user(2), own);
  play_alert_sound(2);
  EXPECT_EQ(read_test_file(user(2)), own);
  EXPECT_EQ(backend_->paths.size(), 2u);
  EXPECT_EQ(beeps_, 0);
}

TEST_F(AlertSoundsTest, UsablePackagedFileReplacesADifferingUserCopy) {
  const QByteArray packaged_bytes = _build_wav({{600.0, 100}});
  write_test_file(packaged(4), packaged_bytes);
  write_test_file(user(4), _build_wav({{300.0, 100}}));

  EXPECT_EQ(ensure_sound_file(4), user(4));
  EXPECT_EQ(read_test_file(user(4)), packaged_bytes);
  play_alert_sound(4);
  EXPECT_EQ(backend_->paths, std::vector<QString>{user(4)});
}

TEST_F(AlertSoundsTest, PathIsReturnedWhenTheCopyCannotBeWritten) {
  // The sounds folder is a file, so nothing can be written below it.
  write_test_file(QDir(temp_home_.data_dir()).filePath("sounds"), "not a folder");
  EXPECT_EQ(ensure_sound_file(3), user(3));
  play_alert_sound(3);
  EXPECT_TRUE(backend_->paths.empty());
  EXPECT_EQ(beeps_, 1);
}

TEST_F(AlertSoundsTest, ShippedFilesAreTheSynthesisedSounds) {
  set_packaged_asset_roots_for_tests(QStringList{config::build_assets_dir()});
  for (int id = 1; id <= ALERT_SOUND_COUNT; ++id) {
    SCOPED_TRACE(id);
    const QString path = _asset_sound_path(id);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("alert_%1.wav").arg(id));
    EXPECT_EQ(read_test_file(path), get_alert_wav(id));
  }
}

TEST_F(AlertSoundsTest, FailingBackendBeepsOnce) {
  backend_->answer = false;
  play_alert_sound(5);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(backend_->paths, std::vector<QString>{user(5)});
}

TEST_F(AlertSoundsTest, EachPlayCutsTheSoundBeforeIt) {
  play_alert_sound(4);
  play_alert_sound(2);
  stop_alert_sound();
  EXPECT_EQ(backend_->calls,
            (std::vector<std::string>{"stop", "play alert_4.wav", "stop", "play alert_2.wav", "stop"}));
}

TEST_F(AlertSoundsTest, UserCopiesThatAreNotPlainPcmNeverReachTheBackend) {
  const QByteArray good = _build_wav({{500.0, 100}});
  ASSERT_GE(good.size(), 1024);
  struct Case {
    const char* name;
    std::function<QByteArray()> make;
  };
  const std::vector<Case> cases = {
      {"truncated samples", [&] { return good.left(good.size() - 10); }},
      {"data size past the end", [&] { QByteArray w = good; put_u32(w, 40, 1u << 30); return w; }},
      {"float samples", [&] { QByteArray w = good; put_u16(w, 20, 3); return w; }},
      {"8-bit samples", [&] { QByteArray w = good; put_u16(w, 34, 8); return w; }},
      {"three channels", [&] { QByteArray w = good; put_u16(w, 22, 3); return w; }},
      {"4000 Hz", [&] { QByteArray w = good; put_u32(w, 24, 4000); return w; }},
      {"not RIFF", [&] { QByteArray w = good; w.replace(0, 4, "RIFX"); return w; }},
      {"not WAVE", [&] { QByteArray w = good; w.replace(8, 4, "AVI "); return w; }},
      {"no format chunk", [&] { QByteArray w = good; w.replace(12, 4, "junk"); return w; }},
      {"plain text", [&] { return QByteArray(2000, 'a'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_test_file(user(3), c.make());
    backend_->paths.clear();
    beeps_ = 0;
    play_alert_sound(3);
    EXPECT_TRUE(backend_->paths.empty());
    EXPECT_EQ(beeps_, 1);
  }

  // The same file in order plays; so does one with a chunk before the data.
  QByteArray with_list = good.left(36) + QByteArray("LIST\x03\0\0\0abc\0", 12) + good.mid(36);
  put_u32(with_list, 4, static_cast<quint32>(with_list.size() - 8));
  for (const QByteArray& bytes : {good, with_list}) {
    write_test_file(user(3), bytes);
    backend_->paths.clear();
    beeps_ = 0;
    play_alert_sound(3);
    EXPECT_EQ(backend_->paths.size(), 1u);
    EXPECT_EQ(beeps_, 0);
  }
}

TEST_F(AlertSoundsTest, WithoutAnOutputDeviceTheBuiltInPlayerBeeps) {
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound output";
  set_alert_sound_backend(nullptr);
  play_alert_sound(1);
  stop_alert_sound();
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(read_test_file(user(1)), get_alert_wav(1));
}

}  // namespace
}  // namespace orvanta

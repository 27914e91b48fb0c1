/*
 * Turns a loosely typed sound id into one of five short alert tones and plays it. A play request
 * normalises the id, brings the user copy of the WAV in line with the packaged file or falls back
 * to synthesised bytes, and hands the path to the current output backend, with a beep as the last
 * resort. The synthesised bytes sit in one process-wide object and the output and beep
 * replacements in another, each behind its own mutex.
 */
#include "sounds/alert_sounds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/runtime_assets.h"
#include "sounds/alert_sound_backend.h"
#include "sounds/pcm_wav_check.h"
#include "sounds/sound_effect_backend.h"

namespace orvanta {
namespace {

struct WavCache {
  std::mutex mutex;
  std::map<int, QByteArray> bytes;
};

WavCache& wav_cache() {
  static WavCache cache;
  return cache;
}

struct Playback {
  std::mutex mutex;
  std::shared_ptr<AlertSoundBackend> override_backend;
  std::shared_ptr<AlertSoundBackend> built_in_backend;
  std::function<void()> override_beep;
};

Playback& playback() {
  static Playback p;
  return p;
}

// The replacement is copied under the lock and called after the lock is released, so a beep that
// itself calls set_alert_sound_beep cannot deadlock on the mutex. Exceptions end here because this
// is the last fallback.
void beep_once() {
  std::function<void()> beep;
  {
    std::lock_guard<std::mutex> lock(playback().mutex);
    beep = playback().override_beep;
  }
  try {
    if (beep) {
      // QApplication::beep needs a GUI application; under a plain QCoreApplication, or with none,
      // the cast gives null and nothing sounds.
      beep();
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::beep();
    }
  } catch (...) {
  }
}

// A replacement wins over the built-in output, which is created on first need and then kept. The
// returned shared_ptr keeps the backend alive for the caller even when set_alert_sound_backend
// swaps it out meanwhile.
std::shared_ptr<AlertSoundBackend> current_backend() {
  std::lock_guard<std::mutex> lock(playback().mutex);
  Playback& p = playback();
  if (p.override_backend) return p.override_backend;
  // The constructor only stores the callback. beep_once takes the mutex held here, so it must not
  // run during this call.
  if (!p.built_in_backend) p.built_in_backend = std::make_shared<SoundEffectBackend>([] { beep_once(); });
  return p.built_in_backend;
}

void append_u16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian<quint16>(v, b);
  out.append(b, 2);
}

void append_u32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian<quint32>(v, b);
  out.append(b, 4);
}

QString sound_file_name(int id) { return QStringLiteral("alert_%1.wav").arg(id); }

bool is_usable_file(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() >= MIN_USABLE_SOUND_BYTES;
}

bool read_file(const QString& path, QByteArray& out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  out = file.readAll();
  return file.error() == QFileDevice::NoError;
}

// Through a temporary file, so a failed write never leaves half a sound.
bool write_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write is cancelled, so the previous file stays in place; only commit() puts the new
  // bytes under the final name.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// The size is compared first, so a file of another length is rejected without being read.
bool user_copy_equals(const QString& path, const QByteArray& bytes) {
  if (!is_usable_file(path) || QFileInfo(path).size() != bytes.size()) return false;
  QByteArray current;
  return read_file(path, current) && current == bytes;
}

}  // namespace

int normalize_alert_sound_id(const QVariant& sound_id) {
  long long id = 1;
  switch (sound_id.typeId()) {
    case QMetaType::Bool:
      // False becomes 0, which the range check at the end turns into 1, so both values select
      // sound 1.
      id = sound_id.toBool() ? 1 : 0;
      break;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      id = sound_id.toLongLong();
      break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
      // Capped before the cast, as a huge unsigned value could turn negative. The cap of 1000 is
      // still out of range and ends as 1.
      id = static_cast<long long>(std::min<qulonglong>(sound_id.toULongLong(), 1000));
      break;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double v = sound_id.toDouble();
      // Casting a NaN or an oversized double to an integer is undefined, hence the test first. 3.9
      // gives 3; 0.9 gives 0 and so ends as 1.
      id = std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<long long>(std::trunc(v)) : 1;
      break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
      id = parse_whole_decimal_text(sound_id.toString()).value_or(1);
      break;
    default:
      id = 1;
  }
  return id >= 1 && id <= ALERT_SOUND_COUNT ? static_cast<int>(id) : 1;
}

QString alert_sound_name(const QVariant& sound_id) {
  static const std::array<const char*, ALERT_SOUND_COUNT> names = {
      "Sound 1 (Bell)", "Sound 2 (Chime)", "Sound 3 (Beep)", "Sound 4 (Warning)", "Sound 5 (Question)"};
  // Normalised ids start at 1 and the array at 0; the normalising keeps the index within 0..4.
  return QString::fromLatin1(names[static_cast<size_t>(normalize_alert_sound_id(sound_id) - 1)]);
}

std::vector<ToneSegment> alert_sound_pattern(const QVariant& sound_id) {
  switch (normalize_alert_sound_id(sound_id)) {
    case 2:
      return {{784.0, 120}, {0.0, 50}, {988.0, 180}};
    case 3:
      return {{440.0, 220}};
    case 4:
      return {{660.0, 120}, {0.0, 70}, {660.0, 120}, {0.0, 70}, {660.0, 120}};
    case 5:
      return {{988.0, 120}, {0.0, 50}, {784.0, 200}};
    default:
      // Only id 1 arrives here, since the normalised id is always 1..5.
      return {{1046.5, 140}, {0.0, 60}, {1046.5, 140}};
  }
}

QByteArray _build_wav(const std::vector<ToneSegment>& segments, int sample_rate, double volume) {
  // std::clamp hands a NaN straight back, so it is replaced first. The default 0.45 gives a peak
  // of 14745.
  const double vol = std::clamp(std::isnan(volume) ? ALERT_SOUND_VOLUME : volume, 0.05, 0.95);
  const int peak = static_cast<int>(32767 * vol);
  // Whole-number arithmetic so that a half sample is dropped exactly.
  const long long fade = std::max(1LL, static_cast<long long>(sample_rate) * 5 / 1000);

  QByteArray samples;
  for (const ToneSegment& seg : segments) {
    // 50 ms at 22050 Hz is 1102.5 samples and becomes 1102.
    const long long n = static_cast<long long>(sample_rate) * seg.duration_ms / 1000;
    if (n <= 0) continue;
    if (seg.frequency_hz <= 0.0) {
      samples.append(QByteArray(static_cast<qsizetype>(n * 2), '\0'));
      continue;
    }
    for (long long i = 0; i < n; ++i) {
      double env = 1.0;
      if (i < fade) {
        // The level rises over the first 5 ms, 110 samples at 22050 Hz, and falls over the last 5
        // ms; a hard edge would be heard as a click.
        env = static_cast<double>(i) / static_cast<double>(fade);
      } else if (i > n - fade) {
        // With n = 2646 and fade = 110 the fall starts at i = 2537 with 109/110, and the last
        // sample has 1/110.
        env = std::max(0.0, static_cast<double>(n - i) / static_cast<double>(fade));
      }
      // Phase from 0 in every segment, so each tone starts at an exact zero.
      const double s = std::sin(2.0 * std::numbers::pi * seg.frequency_hz * static_cast<double>(i) /
                                static_cast<double>(sample_rate));
      const double v = static_cast<double>(peak) * env * s;
      // Going through qint16 keeps the two's complement bits of negative samples: -1 is written as
      // FF FF.
      append_u16(samples, static_cast<quint16>(static_cast<qint16>(std::trunc(v))));
    }
  }

  const quint32 data_size = static_cast<quint32>(samples.size());
  QByteArray out;
  out.reserve(44 + samples.size());
  out.append("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the
  // samples.
  append_u32(out, 36 + data_size);
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  append_u32(out, 16);
  append_u16(out, 1);
  append_u16(out, 1);
  append_u32(out, static_cast<quint32>(sample_rate));
  // Bytes per second: one channel of 2 bytes per sample, so 22050 Hz gives 44100.
  append_u32(out, static_cast<quint32>(sample_rate) * 2);
  append_u16(out, 2);
  append_u16(out, 16);
  out.append("data", 4);
  append_u32(out, data_size);
  out.append(samples);
  return out;
}

QByteArray get_alert_wav(const QVariant& sound_id) {
  const int id = normalize_alert_sound_id(sound_id);
  WavCache& cache = wav_cache();
  // Held while building too, so two threads asking for the same sound do not synthesise it twice.
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.bytes.find(id);
  if (it != cache.bytes.end()) return it->second;
  QByteArray bytes = _build_wav(alert_sound_pattern(id));
  cache.bytes.emplace(id, bytes);
  return bytes;
}

// The first root that holds the file wins. When none does, the path under the first root is
// returned although nothing is there, so callers must test the file; the result is empty only
// without roots.
QString _asset_sound_path(const QVariant& sound_id) {
  const QString name = sound_file_name(normalize_alert_sound_id(sound_id));
  const QStringList roots = candidate_packaged_asset_roots();
  for (const QString& root : roots) {
    const QString path = QDir(root).filePath(QStringLiteral("sounds/") + name);
    if (QFileInfo(path).isFile()) return path;
  }
  return roots.isEmpty() ? QString() : QDir(roots.first()).filePath(QStringLiteral("sounds/") + name);
}

QString _user_sound_path(const QVariant& sound_id) {
  return QDir(config::data_dir()).filePath(QStringLiteral("sounds/") + sound_file_name(normalize_alert_sound_id(sound_id)));
}

QString ensure_sound_file(const QVariant& sound_id) {
  const int id = normalize_alert_sound_id(sound_id);
  const QString user = _user_sound_path(id);
  QDir().mkpath(QFileInfo(user).absolutePath());

  const QString asset = _asset_sound_path(id);
  if (!asset.isEmpty() && is_usable_file(asset)) {
    QByteArray packaged;
    if (read_file(asset, packaged)) {
      // Comparing first avoids rewriting an identical file at every play. A user copy that differs
      // from the packaged file is overwritten.
      if (user_copy_equals(user, packaged)) return user;
      if (write_file(user, packaged)) return user;
    }
  }
  // Reached without a usable packaged file or when copying it failed; an older user copy is then
  // preferred to a synthesised one.
  if (is_usable_file(user)) return user;
  write_file(user, get_alert_wav(id));
  return user;
}

void play_alert_sound(const QVariant& sound_id) {
  try {
    const QString path = ensure_sound_file(sound_id);
    const std::shared_ptr<AlertSoundBackend> backend = current_backend();
    // Stopped before the new file is checked, so the old sound ends even when the new one is
    // refused.
    backend->stop();
    if (!is_playable_pcm_wav(path) || !backend->play(path)) beep_once();
  } catch (...) {
    beep_once();
  }
}

void stop_alert_sound() {
  try {
    current_backend()->stop();
  } catch (...) {
  }
}

std::shared_ptr<AlertSoundBackend> set_alert_sound_backend(std::shared_ptr<AlertSoundBackend> backend) {
  std::lock_guard<std::mutex> lock(playback().mutex);
  // The swap leaves the old value in the parameter, which is returned, so the old backend is never
  // destroyed while the mutex is held.
  std::swap(playback().override_backend, backend);
  return backend;
}

std::function<void()> set_alert_sound_beep(std::function<void()> beep) {
  std::lock_guard<std::mutex> lock(playback().mutex);
  std::swap(playback().override_beep, beep);
  return beep;
}

}  // namespace orvanta

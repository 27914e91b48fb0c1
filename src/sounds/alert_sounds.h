#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace orvanta {

class AlertSoundBackend;

// One step of a tone pattern; a frequency of 0 or less is silence.
struct ToneSegment {
  double frequency_hz = 0.0;
  int duration_ms = 0;
};

inline constexpr int ALERT_SOUND_COUNT = 5;
inline constexpr int ALERT_SOUND_SAMPLE_RATE = 22050;
inline constexpr double ALERT_SOUND_VOLUME = 0.45;
// A sound file shorter than this is not used.
inline constexpr qint64 MIN_USABLE_SOUND_BYTES = 1024;

// A whole number 1..5; anything unreadable or outside the range is 1.
int normalize_alert_sound_id(const QVariant& sound_id);
// "Sound 1 (Bell)" .. "Sound 5 (Question)", by normalised id.
QString alert_sound_name(const QVariant& sound_id);
// The tone pattern of a normalised id.
std::vector<ToneSegment> alert_sound_pattern(const QVariant& sound_id);

// Plays the sound once and returns at once; never fails (beeps when the file
// cannot be played). GUI thread.
void play_alert_sound(const QVariant& sound_id);
// Cuts a sound that is still playing.
void stop_alert_sound();

// Makes sure the user copy exists and returns its path, also when it could
// not be written.
QString ensure_sound_file(const QVariant& sound_id);
// The synthesised WAV bytes, built once per process.
QByteArray get_alert_wav(const QVariant& sound_id);

// 16-bit mono PCM WAV of the pattern.
QByteArray _build_wav(const std::vector<ToneSegment>& segments, int sample_rate = ALERT_SOUND_SAMPLE_RATE,
                      double volume = ALERT_SOUND_VOLUME);

// The packaged file and the user copy of a sound.
QString _asset_sound_path(const QVariant& sound_id);
QString _user_sound_path(const QVariant& sound_id);

// Replace the sound output or the beep (tests, other platforms); nullptr
// restores the built-in one. Both return the previous replacement.
std::shared_ptr<AlertSoundBackend> set_alert_sound_backend(std::shared_ptr<AlertSoundBackend> backend);
std::function<void()> set_alert_sound_beep(std::function<void()> beep);

}  // namespace orvanta

#pragma once

#include <QString>

namespace orvanta {

// Plays one sound file at a time without blocking the caller.
class AlertSoundBackend {
 public:
  virtual ~AlertSoundBackend() = default;
  // Cuts any running sound, starts the file and returns at once; false when
  // it cannot be played at all (no output device).
  virtual bool play(const QString& path) = 0;
  // Cuts the running sound; nothing when none plays.
  virtual void stop() = 0;
};

}  // namespace orvanta

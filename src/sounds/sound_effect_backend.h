#pragma once

#include <QPointer>
#include <functional>

#include "sounds/alert_sound_backend.h"

class QSoundEffect;

namespace orvanta {

// The desktop's sound output through QSoundEffect. GUI thread only. A file
// that fails to load after play() returned is reported through on_failure.
class SoundEffectBackend : public AlertSoundBackend {
 public:
  explicit SoundEffectBackend(std::function<void()> on_failure);
  ~SoundEffectBackend() override;

  bool play(const QString& path) override;
  void stop() override;

 private:
  std::function<void()> on_failure_;
  // Parented to the application, so an effect outliving it is not touched.
  QPointer<QSoundEffect> effect_;
};

}  // namespace orvanta

#include "sounds/sound_effect_backend.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace orvanta {

SoundEffectBackend::SoundEffectBackend(std::function<void()> on_failure) : on_failure_(std::move(on_failure)) {}

SoundEffectBackend::~SoundEffectBackend() { stop(); }

bool SoundEffectBackend::play(const QString& path) {
  stop();
  if (QCoreApplication::instance() == nullptr) return false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;

  // A new effect per play: a late status of the previous file cannot reach
  // this one, and deleting the old one cuts it off.
  auto* effect = new QSoundEffect(device, QCoreApplication::instance());
  effect_ = effect;
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect]() {
    if (effect->status() != QSoundEffect::Error) return;
    QObject::disconnect(effect, &QSoundEffect::statusChanged, effect, nullptr);
    if (on_failure_) on_failure_();
  });
  effect->setSource(QUrl::fromLocalFile(path));
  effect->play();
  return true;
}

void SoundEffectBackend::stop() {
  if (effect_.isNull()) return;
  QSoundEffect* effect = effect_.data();
  effect_.clear();
  QObject::disconnect(effect, nullptr, nullptr, nullptr);
  effect->stop();
  effect->deleteLater();
}

}  // namespace orvanta

#pragma once

#include <QString>

namespace orvanta {

// True when the file is RIFF/WAVE with a PCM format chunk of 16-bit samples,
// one or two channels and 8000 to 192000 Hz, followed by a data chunk that
// lies within the file. The user's data folder is outside our control, so
// nothing else reaches the sound output.
bool is_playable_pcm_wav(const QString& path);

}  // namespace orvanta

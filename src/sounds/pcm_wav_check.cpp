/*
 * Walks the chunk headers of a WAV file from offset 12, skipping the bodies it does not need, and
 * accepts the file at the first data chunk only if a supported format chunk came before it.
 */
#include "sounds/pcm_wav_check.h"

#include <QFile>
#include <QtEndian>

namespace orvanta {
namespace {

quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }

}  // namespace

bool is_playable_pcm_wav(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 length = file.size();
  char riff[12];
  if (file.read(riff, 12) != 12) return false;
  if (QByteArray(riff, 4) != "RIFF" || QByteArray(riff + 8, 4) != "WAVE") return false;

  bool have_format = false;
  qint64 offset = 12;
  while (offset + 8 <= length) {
    char header[8];
    if (!file.seek(offset) || file.read(header, 8) != 8) return false;
    const QByteArray id(header, 4);
    // Held in 64 bits, so body + size cannot overflow even for a size near 4 GB.
    const qint64 size = le32(header + 4);
    const qint64 body = offset + 8;
    if (body + size > length) return false;
    if (id == "fmt ") {
      // A longer format chunk is accepted; its extra bytes are skipped by the step to the next
      // chunk.
      if (size < 16) return false;
      char fmt[16];
      if (file.read(fmt, 16) != 16) return false;
      const quint16 format = le16(fmt);
      const quint16 channels = le16(fmt + 2);
      const quint32 rate = le32(fmt + 4);
      const quint16 bits = le16(fmt + 14);
      if (format != 1 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000 || bits != 16) return false;
      have_format = true;
    } else if (id == "data") {
      // A data chunk ahead of the format chunk refuses the file.
      return have_format;
    }
    // Chunks are padded to an even length.
    offset = body + size + (size & 1);
  }
  return false;
}

}  // namespace orvanta

/*
 * Writes a ZIP archive in memory in one pass. Each entry's local header, name and data go straight
 * to the output while its directory record collects in a second buffer, which is appended after
 * the last entry and closed by the end record. The size calculation adds up the same layout
 * without writing it, so the two must change together.
 */
#include "sim/zip_builder.h"

#include <zlib.h>

namespace orvanta::sim {

namespace {

// Fixed bytes of the three record kinds, names excluded; they must match what build() puts out.
constexpr qsizetype kLocalHead = 30;
constexpr qsizetype kCentralHead = 46;
constexpr qsizetype kEnd = 22;
// 2024-01-02 03:04:06 in MS-DOS form.
constexpr quint16 kDosTime = (3 << 11) | (4 << 5) | (6 / 2);
// A constant stamp keeps the archive bytes the same for the same entries.
constexpr quint16 kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 2;

// Low byte first whatever the host's byte order; bits above the sixteenth are dropped.
void put16(QByteArray& out, quint32 v) {
  out.append(static_cast<char>(v & 0xff));
  out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

qsizetype ZipBuilder::size_with(const QByteArray& name, qsizetype size) const {
  qsizetype total = kEnd;
  // A name counts twice because it stands in the local header and in the directory. An empty
  // builder asked about name "a" with 5 bytes gives 22 + 30 + 46 + 2 + 5 = 105.
  for (const ZipEntry& e : entries_) total += kLocalHead + kCentralHead + 2 * e.name.size() + e.data.size();
  return total + kLocalHead + kCentralHead + 2 * name.size() + size;
}

QByteArray ZipBuilder::build() const {
  QByteArray out;
  QByteArray central;
  for (const ZipEntry& e : entries_) {
    const quint32 crc = static_cast<quint32>(
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.constData()), static_cast<uInt>(e.data.size())));
    // Taken before the local header is written, because the directory must point at that header's
    // first byte.
    const quint32 offset = static_cast<quint32>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, 0);       // stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<quint32>(e.data.size()));
    put32(out, static_cast<quint32>(e.data.size()));
    put16(out, static_cast<quint32>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;

    put32(central, 0x02014b50);
    put16(central, 0x0314);  // made on Unix: the high half of the attributes is the mode
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 0);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, static_cast<quint32>(e.data.size()));
    put32(central, static_cast<quint32>(e.data.size()));
    put16(central, static_cast<quint32>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // Mode 0100644 is 0x81A4, so the field becomes 0x81A40000.
    put32(central, e.unix_mode << 16);
    put32(central, offset);
    central += e.name;
  }
  const quint32 central_offset = static_cast<quint32>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<quint32>(entries_.size()));
  put16(out, static_cast<quint32>(entries_.size()));
  put32(out, static_cast<quint32>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

}  // namespace orvanta::sim

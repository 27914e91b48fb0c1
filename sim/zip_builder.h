#pragma once

// A ZIP archive of stored (uncompressed) entries, written byte by byte so
// that the simulator can serve exactly the names a test asks for, hostile
// ones included ("../x", "/x", links).

#include <QByteArray>
#include <QList>

namespace orvanta::sim {

struct ZipEntry {
  QByteArray name;  // as stored, not checked
  QByteArray data;
  quint32 unix_mode = 0100644;  // 0120777 marks a symbolic link whose target is data
};

class ZipBuilder {
 public:
  void add(const ZipEntry& entry) { entries_.append(entry); }
  // The size of the archive that build() would write, with one more stored
  // entry named `name` holding `size` bytes.
  qsizetype size_with(const QByteArray& name, qsizetype size) const;
  QByteArray build() const;

 private:
  QList<ZipEntry> entries_;
};

}  // namespace orvanta::sim

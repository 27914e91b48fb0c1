/*
 * Builds the style sheet text for a theme mode. render_stylesheet takes the mode's tokens, joins
 * the template parts with blank lines, fills in the placeholders and returns the result, leaving
 * copies in the data folder on the way. The parts come from the override folder or, when that
 * yields none, from a base64 and zlib packed default. The only shared state is the test override
 * of the folder, kept behind a mutex.
 */
#include "theming/theme_stylesheet.h"

#include <mutex>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zlib.h>

#include "core/app_config.h"
#include "core/json_text.h"
#include "theming/packed_default_qss.h"
#include "theming/theme_tokens.h"

namespace orvanta {
namespace {

struct OverrideDir {
  std::mutex mutex;
  std::optional<QString> dir;
};

OverrideDir& override_dir() {
  static OverrideDir o;
  return o;
}

// zlib stream of unknown length: inflate chunk by chunk.
std::optional<QByteArray> inflate_all(const QByteArray& packed) {
  // The whole input is handed over at once and only the output is chunked. Input that stops early
  // ends the loop with an error code, so a cut stream gives nullopt, not partial text.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  zs.avail_in = static_cast<uInt>(packed.size());
  QByteArray out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk, static_cast<qsizetype>(sizeof(chunk) - zs.avail_out));
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
// previous copy in place.
void write_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

}  // namespace

QString embedded_default_template() {
  const QByteArray packed = QByteArray::fromBase64(QByteArray(PACKED_DEFAULT_QSS));
  if (packed.isEmpty()) return QString();
  const std::optional<QByteArray> text = inflate_all(packed);
  return text ? QString::fromUtf8(*text) : QString();
}

QString qss_override_dir() {
  {
    auto& o = override_dir();
    std::lock_guard lock(o.mutex);
    // An override holding an empty string is returned too; load_template_parts then skips the
    // folder and uses the embedded default.
    if (o.dir) return *o.dir;
  }
  const QString exe_dir =
      QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
  return exe_dir.isEmpty() ? QString() : QDir(exe_dir).filePath(QStringLiteral("qss"));
}

void set_qss_override_dir_for_tests(std::optional<QString> dir) {
  auto& o = override_dir();
  std::lock_guard lock(o.mutex);
  o.dir = std::move(dir);
}

QStringList load_template_parts() {
  QStringList parts;
  const QString folder = qss_override_dir();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    QStringList sorted = names;
    // Sorting again by character code makes the order of the parts independent of locale: "B.qss"
    // comes before "a.qss".
    sorted.sort(Qt::CaseSensitive);
    for (const QString& name : sorted) {
      // The name filter of entryList ignores case by default, so "X.QSS" gets this far and is
      // dropped here.
      if (!name.endsWith(QLatin1String(".qss"))) continue;
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      parts << QString::fromUtf8(file.readAll());
    }
    // An empty .qss file still counts as a part and keeps the embedded default out; the blank
    // sheet is then caught in render_stylesheet.
    if (!parts.isEmpty()) return parts;
  }
  const QString embedded = embedded_default_template();
  if (!embedded.isEmpty()) parts << embedded;
  return parts;
}

QString fill_placeholders(QString text, const ThemeTokens& tokens) {
  // Replacement runs token by token over the whole text, so a value that itself contains the
  // placeholder of a later token is expanded too.
  for (const auto& [name, value] : tokens.entries()) {
    text.replace(QStringLiteral("${") + name + QLatin1Char('}'), value);
  }
  return text;
}

QString render_stylesheet(const QString& mode) {
  const ThemeTokens tokens = tokens_for(mode);
  QString sheet = fill_placeholders(load_template_parts().join(QStringLiteral("\n\n")), tokens);
  if (sheet.trimmed().isEmpty()) sheet = QString::fromLatin1(QSS_EMPTY_SHEET);
  try {
    const QString data_dir = config::data_dir();
    if (QDir().mkpath(data_dir)) {
      write_file(QDir(data_dir).filePath(QString::fromLatin1(LAST_STYLESHEET_FILE_NAME)), sheet.toUtf8());
      Json object = Json::object();
      for (const auto& [name, value] : tokens.entries()) object[name.toStdString()] = value.toStdString();
      const std::string text = json_indented(object);
      write_file(QDir(data_dir).filePath(QString::fromLatin1(LAST_THEME_TOKENS_FILE_NAME)),
                 QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
  } catch (...) {
    // The copies are for inspection only.
  }
  return sheet;
}

}  // namespace orvanta

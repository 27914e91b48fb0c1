/*
 * Copies packaged assets into the data folder and finds single asset files, with the copy in the
 * data folder first. ensure_runtime_assets picks a source folder for each name, compares every
 * file below it with its copy, replaces those that differ through copy_over and leaves the flush
 * to a detached thread. The search roots come from candidate_packaged_asset_roots, where a list
 * set for tests, shared under a mutex, displaces the usual ones.
 */
#include "core/runtime_assets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <string>

#include "core/app_config.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvanta {
namespace {

constexpr qint64 CHUNK_BYTES = 64 * 1024;

struct RootsOverride {
  std::mutex mutex;
  // nullopt means the usual roots; an empty list means no roots at all.
  std::optional<QStringList> roots;
};

RootsOverride& roots_override() {
  static RootsOverride o;
  return o;
}

// Works before the application object exists: start-up copies the assets
// first of all.
QString executable_dir() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
#if defined(Q_OS_WIN)
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // On truncation the call returns the buffer size, so a full buffer is treated as a failure and
  // not as a shortened path.
  if (n == 0 || n >= buffer.size()) return QString();
  return QFileInfo(QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(n))).absolutePath();
#elif defined(Q_OS_LINUX)
  // The link leads to the running binary. canonicalFilePath is empty when the target no longer
  // exists.
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
#else
  return QString();
#endif
}

QString root_identity(const QString& root) {
  const QFileInfo info(root);
  QString path = info.canonicalFilePath();
  // canonicalFilePath gives nothing for a path that does not exist, so the cleaned absolute path
  // stands in for it.
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  return path.toCaseFolded();
}

// Keeps the first of several roots that name the same folder. Order is preserved because it is the
// search order, and the result holds the absolute path, with links left unresolved.
QStringList dedup_roots(const QStringList& roots) {
  QStringList out;
  QStringList seen;
  for (const QString& root : roots) {
    if (root.trimmed().isEmpty()) continue;
    const QString id = root_identity(root);
    if (id.isEmpty() || seen.contains(id)) continue;
    seen << id;
    out << QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  }
  return out;
}

// An empty file counts as missing, so a lookup moves on to the next place.
bool is_nonempty_regular_file(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

// What the copy needs of a source file, read with one status call.
struct SourceFile {
  QString path;
  qint64 size = 0;
#ifdef Q_OS_LINUX
  struct timespec accessed {};
  struct timespec modified {};
  mode_t mode = 0;
#else
  QDateTime accessed;
  QDateTime modified;
  QFile::Permissions permissions;
#endif
};

std::optional<SourceFile> read_source(const QString& path) {
  SourceFile out;
  out.path = path;
#ifdef Q_OS_LINUX
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted and described by its target.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  out.size = static_cast<qint64>(st.st_size);
  out.accessed = st.st_atim;
  out.modified = st.st_mtim;
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky.
  out.mode = st.st_mode & 07777;
#else
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  out.size = info.size();
  out.accessed = info.lastRead();
  out.modified = info.lastModified();
  out.permissions = info.permissions();
#endif
  return out;
}

// The size test settles most differences without reading. Any doubt, such as a file that does not
// open, gives false and so leads to a fresh copy.
bool same_bytes(const SourceFile& source, const QString& destination) {
  const QFileInfo other(destination);
  if (!other.isFile() || other.size() != source.size) return false;
  QFile fa(source.path);
  QFile fb(destination);
  if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return false;
  }
  // Read to the end rather than asked whether at the end, which costs a
  // status call each time.
  while (true) {
    const QByteArray ca = fa.read(CHUNK_BYTES);
    const QByteArray cb = fb.read(CHUNK_BYTES);
    if (ca != cb) return false;
    // Two equal, empty chunks mean both files ended together, unless a read failed, which also
    // returns nothing.
    if (ca.isEmpty()) return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
  }
}

// The source's file times and permission bits on the open copy; as
// before, a copy whose times or bits cannot be set is kept.
void copy_metadata(const SourceFile& source, QFile& out) {
#ifdef Q_OS_LINUX
  const int fd = out.handle();
  if (fd < 0) return;
  const struct timespec times[2] = {source.accessed, source.modified};
  ::futimens(fd, times);
  ::fchmod(fd, source.mode);
#else
  // Qt sets file times only on an open file, so this has to run before out is closed.
  out.setFileTime(source.modified, QFileDevice::FileModificationTime);
  out.setFileTime(source.accessed, QFileDevice::FileAccessTime);
  out.setPermissions(source.permissions);
#endif
}

// Content through a temporary file renamed over the target, then the
// source's file times and permission bits. No flush per file: start-up
// copies about a hundred of them, and one sync afterwards covers them all.
bool copy_over(const SourceFile& source, const QString& destination) {
  QFile in(source.path);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  const QFileInfo dst_info(destination);
  // The temporary file sits beside its target, so the rename stays on one file system and needs no
  // second copy. A target "a.png" gets ".a.png.", a random id and ".part".
  const QString part = dst_info.absolutePath() + QStringLiteral("/.") + dst_info.fileName() + QStringLiteral(".") +
                       QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
  QFile out(part);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return false;
  bool ok = true;
  while (ok) {
    const QByteArray chunk = in.read(CHUNK_BYTES);
    if (chunk.isEmpty()) {
      // An empty chunk is either the end or a read error; after an error the part file must not
      // replace the target.
      ok = in.error() == QFileDevice::NoError;
      break;
    }
    ok = out.write(chunk) == chunk.size();
  }
  ok = ok && out.flush();
  // Comes after the last write, which would otherwise move the modification time again.
  if (ok) copy_metadata(source, out);
  // Windows does not rename a file that is still open this way.
  out.close();
  if (ok) {
    std::error_code error;
    // Replaces an existing target, which QFile::rename refuses to do. The error_code form reports
    // failure without throwing.
    std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                            std::filesystem::path(destination.toStdU16String()), error);
    ok = !error;
  }
  // After a failure the old destination is still in place, and only the part file goes.
  if (!ok) QFile::remove(part);
  return ok;
}

// One flush for every file copied.
void sync_folder(const QString& folder) {
#if defined(Q_OS_LINUX)
  // syncfs flushes the whole file system that holds the folder, so any descriptor on it will do.
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
#elif defined(Q_OS_UNIX)
  Q_UNUSED(folder);
  ::sync();
#else
  Q_UNUSED(folder);
#endif
}

QStringList regular_files_below(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The listing already knows the type; no second status call.
    if (it.fileInfo().isFile()) files << path;
  }
  // The directory iterator promises no order; sorting makes the order of copying and of the
  // returned list repeatable.
  files.sort();
  return files;
}

}  // namespace

QStringList default_runtime_asset_subdirs() {
  return {QStringLiteral("icons"), QStringLiteral("sounds"), QStringLiteral("default-chart-panel")};
}

QStringList candidate_packaged_asset_roots() {
  {
    auto& o = roots_override();
    std::lock_guard lock(o.mutex);
    // The override is used alone and not added to the usual roots.
    if (o.roots) return dedup_roots(*o.roots);
  }
  QStringList roots;
  const QString exe_dir = executable_dir();
  // The folder beside the executable comes first and so wins over the build's assets folder.
  if (!exe_dir.isEmpty()) roots << QDir(exe_dir).filePath(QStringLiteral("assets"));
  const QString source_assets = config::build_assets_dir();
  if (!source_assets.isEmpty()) roots << source_assets;
  return dedup_roots(roots);
}

void set_packaged_asset_roots_for_tests(std::optional<QStringList> roots) {
  auto& o = roots_override();
  std::lock_guard lock(o.mutex);
  o.roots = std::move(roots);
}

// Blank parts vanish: {"icons", " ", "a.png"} gives "icons/a.png". All blank gives an empty path,
// which the resolvers answer with nullopt.
QString relative_asset_path(const QStringList& parts) {
  QStringList kept;
  for (const QString& part : parts) {
    const QString p = part.trimmed();
    if (!p.isEmpty()) kept << p;
  }
  return kept.join(QLatin1Char('/'));
}

std::optional<QString> resolve_packaged_asset(const QStringList& parts) {
  const QString rel = relative_asset_path(parts);
  if (rel.isEmpty()) return std::nullopt;
  for (const QString& root : candidate_packaged_asset_roots()) {
    const QString path = QDir(root).filePath(rel);
    if (is_nonempty_regular_file(path)) return path;
  }
  return std::nullopt;
}

// An empty file in the data folder does not hide the packaged one.
std::optional<QString> resolve_runtime_asset(const QStringList& parts) {
  const QString rel = relative_asset_path(parts);
  if (rel.isEmpty()) return std::nullopt;
  const QString user_copy = QDir(config::data_dir()).filePath(rel);
  if (is_nonempty_regular_file(user_copy)) return user_copy;
  return resolve_packaged_asset(parts);
}

// Returns the destinations written. A file in the data folder that differs from its packaged
// namesake is overwritten, so local edits to it do not last; files without a namesake are left
// alone.
QStringList ensure_runtime_assets(const QStringList& subdirs) {
  QStringList copied;
  try {
    // The flush thread may outlive this call, which is why it captures its own copy of this path.
    const QString data_dir = config::data_dir();
    QDir().mkpath(data_dir);
    const QStringList roots = candidate_packaged_asset_roots();
    for (const QString& raw_name : subdirs) {
      const QString name = raw_name.trimmed();
      if (name.isEmpty()) continue;
      QString source;
      for (const QString& root : roots) {
        const QString candidate = QDir(root).filePath(name);
        // The first root that has the folder supplies all of it; files from later roots are not
        // merged in.
        if (QFileInfo(candidate).isDir()) {
          source = candidate;
          break;
        }
      }
      if (source.isEmpty()) continue;
      const QString destination_dir = QDir(data_dir).filePath(name);
      if (!QDir().mkpath(destination_dir)) continue;
      // Each destination folder is made once, not once per file in it.
      QSet<QString> made{QDir::cleanPath(destination_dir)};
      const QDir source_dir(source);
      for (const QString& file : regular_files_below(source)) {
        const QString destination = QDir(destination_dir).filePath(source_dir.relativeFilePath(file));
        const QString parent = QFileInfo(destination).absolutePath();
        if (!made.contains(parent)) {
          // A folder that cannot be made costs only the files in it, and the loop goes on with the
          // next.
          if (!QDir().mkpath(parent)) continue;
          made.insert(parent);
        }
        const std::optional<SourceFile> from = read_source(file);
        if (!from) continue;
        // Only content is compared, so a copy with equal bytes but other times or permissions
        // stays as it is.
        if (same_bytes(*from, destination)) continue;
        if (copy_over(*from, destination)) copied << destination;
      }
    }
    // The flush runs beside the start: a file that did not reach the disk is
    // compared and copied again at the next start.
    if (!copied.isEmpty()) std::thread([data_dir] { sync_folder(data_dir); }).detach();
  } catch (...) {
    // Assets are a convenience; a start goes on without them.
  }
  // Declared outside the try, so after an exception it still lists the files copied until then.
  return copied;
}

}  // namespace orvanta

/*
 * Checks which paths the folders of a source tree may include and reports the includes that break
 * a rule. A scan walks the sorted source files, picks the rule with the longest matching folder,
 * resolves each include to a path and lets the longest matching entry of that rule decide. Folders
 * are relative to the root, which is itself the empty string. The scan skips folders without a
 * rule, so uncovered_folders has to be checked beside it.
 */
#include "layout_scan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <sstream>

namespace orvanta::test::layout {
namespace {

bool is_source(const QString& file_name) {
  static const QSet<QString> suffixes = {"h", "hh", "hpp", "hxx", "c", "cc", "cpp", "cxx", "inc", "ipp"};
  return suffixes.contains(QFileInfo(file_name).suffix());
}

// Relative to root, "/"-separated, "" for root itself.
QString relative_folder(const QDir& root, const QString& file_path) {
  const QString rel = root.relativeFilePath(QFileInfo(file_path).path());
  return rel == "." ? QString() : rel;
}

QStringList source_files(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (is_source(path)) files << path;
  }
  // The directory iterator promises no order; sorting keeps reports the same from run to run.
  files.sort();
  return files;
}

// The path an include is judged by, relative to root where it names a file
// under root next to its source (a quoted include looks there first).
QString resolve(const QDir& root, const QString& folder, const QString& target, bool quoted,
                const QSet<QString>& qt_widget_headers) {
  if (!quoted) {
    // A bare name such as <QWidget> does not show its module, so it is placed under QT_WIDGETS
    // when the set knows it; a rule entry can then match it.
    if (!target.contains('/') && qt_widget_headers.contains(target)) return QT_WIDGETS + '/' + target;
    return QDir::cleanPath(target);
  }
  // With an empty folder a leading "/" would make the target absolute, and filePath would then
  // ignore root. From folder "a/b" the target "../c/x.h" becomes "a/c/x.h".
  const QString beside = QDir::cleanPath(root.filePath(folder.isEmpty() ? target : folder + '/' + target));
  if (QFileInfo(beside).isFile()) {
    const QString rel = root.relativeFilePath(beside);
    if (!rel.startsWith("../") && rel != "..") return rel;
  }
  return QDir::cleanPath(target);
}

}  // namespace

// Returns a null string when nothing forbids the path. With "a" forbidden and "a/b" allowed,
// "a/b/x.h" passes because the longer entry decides, while "a/c.h" returns "a".
QString forbidding_entry(const LayoutRule& rule, const QString& path) {
  QString best;
  bool best_forbidden = false;
  auto consider = [&](const QStringList& entries, bool forbidden) {
    for (const QString& e : entries) {
      // path_within takes an empty folder as containing everything, so an empty entry has to be
      // skipped here.
      if (e.isEmpty() || !path_within(path, e)) continue;
      // Longer wins; on a tie the allowed entry wins.
      if (best.isNull() || e.size() > best.size() || (e.size() == best.size() && !forbidden)) {
        best = e;
        best_forbidden = forbidden;
      }
    }
  };
  consider(rule.forbidden, true);
  consider(rule.allowed, false);
  return best_forbidden ? best : QString();
}

std::ostream& operator<<(std::ostream& os, const IncludeViolation& v) {
  os << v.file.toStdString() << ':' << v.line << ": #include " << v.include.toStdString() << "  ("
     << (v.rule.isEmpty() ? std::string(".") : v.rule.toStdString()) << " must not include "
     << v.entry.toStdString();
  if (v.include.mid(1, v.include.size() - 2) != v.resolved) os << "; resolves to " << v.resolved.toStdString();
  return os << ')';
}

std::string describe(const std::vector<IncludeViolation>& violations, const std::string& prefix) {
  std::ostringstream os;
  for (const auto& v : violations) os << "  " << prefix << v << '\n';
  return os.str();
}

bool path_within(const QString& path, const QString& folder) {
  // The added slash keeps "core" from matching "core2/x.h".
  return folder.isEmpty() || path == folder || path.startsWith(folder + '/');
}

// The result points into rules, so it is valid only while that vector is unchanged. It is null
// when no rule fits, and on equal folders the first rule stays.
const LayoutRule* rule_for(const QString& folder, const std::vector<LayoutRule>& rules) {
  const LayoutRule* best = nullptr;
  for (const auto& r : rules) {
    if (path_within(folder, r.folder) && (!best || r.folder.size() > best->folder.size())) best = &r;
  }
  return best;
}

QStringList source_folders(const QString& root) {
  const QDir dir(root);
  QStringList folders;
  for (const QString& f : source_files(root)) {
    const QString folder = relative_folder(dir, f);
    if (!folders.contains(folder)) folders << folder;
  }
  // Files sorted by path do not give sorted folders: "a/b/x.h" comes before "a/z.h", yet "a" sorts
  // before "a/b".
  folders.sort();
  return folders;
}

QStringList uncovered_folders(const QString& root, const std::vector<LayoutRule>& rules) {
  QStringList out;
  for (const QString& folder : source_folders(root)) {
    if (!rule_for(folder, rules)) out << (folder.isEmpty() ? QStringLiteral(".") : folder);
  }
  return out;
}

std::vector<IncludeViolation> scan_layout(const QString& root, const std::vector<LayoutRule>& rules,
                                          const QSet<QString>& qt_widget_headers) {
  // Only a directive at the start of a line: commented-out lines and text in
  // string literals on a line of code do not count.
  static const QRegularExpression directive(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
  const QDir dir(root);
  std::vector<IncludeViolation> out;
  for (const QString& path : source_files(root)) {
    const QString folder = relative_folder(dir, path);
    const LayoutRule* rule = rule_for(folder, rules);
    if (!rule) continue;  // uncovered_folders reports it
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      out.push_back({dir.relativeFilePath(path), 0, "(file could not be read)", "", rule->folder, "anything"});
      continue;
    }
    int line_no = 0;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine());
      ++line_no;
      const auto m = directive.match(line);
      if (!m.hasMatch()) continue;
      const bool quoted = m.capturedLength(1) > 0;
      const QString target = quoted ? m.captured(1) : m.captured(2);
      const QString resolved = resolve(dir, folder, target, quoted, qt_widget_headers);
      const QString entry = forbidding_entry(*rule, resolved);
      if (entry.isNull()) continue;
      const QString written = quoted ? '"' + target + '"' : '<' + target + '>';
      out.push_back({dir.relativeFilePath(path), line_no, written, resolved, rule->folder, entry});
    }
  }
  return out;
}

// Looks at the top level only. A missing directory gives an empty set, and bare names are then
// judged as written.
QSet<QString> header_names(const QString& include_dir) {
  QSet<QString> names;
  QDirIterator it(include_dir, QDir::Files);
  while (it.hasNext()) names.insert(QFileInfo(it.next()).fileName());
  return names;
}

void PrintTo(const LayoutRule& rule, std::ostream* os) { *os << "row " << rule.folder.toStdString(); }

}  // namespace orvanta::test::layout

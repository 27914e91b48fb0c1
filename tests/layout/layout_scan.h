#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

namespace orvanta::test::layout {

// The folder entry that stands for every header of the Qt Widgets module,
// whichever way it is spelled (<QWidget>, <qwidget.h>, <QtWidgets/QWidget>).
inline const QString QT_WIDGETS = QStringLiteral("QtWidgets");

// What the sources of one folder of src/ must never include. Paths are
// relative to src/ and use "/". An include is judged by the most specific
// entry of forbidden and allowed that contains it; an include no entry
// contains is fine.
struct LayoutRule {
  QString folder;
  QStringList forbidden;
  QStringList allowed;
};

struct IncludeViolation {
  QString file;      // relative to the scanned root
  int line = 0;      // 1-based
  QString include;   // as written, with its delimiters: "ui/window/x.h" or <QWidget>
  QString resolved;  // the path the rule was applied to
  QString rule;      // folder of the row that forbids it
  QString entry;     // the forbidden entry that contains it

  bool operator==(const IncludeViolation&) const = default;
};

std::ostream& operator<<(std::ostream& os, const IncludeViolation& v);
// A failing row names its folder, not its bytes.
void PrintTo(const LayoutRule& rule, std::ostream* os);
// One line per violation: "prefix+file:line: #include ... (row must not include entry)".
std::string describe(const std::vector<IncludeViolation>& violations, const std::string& prefix = {});

// True when path is folder itself or lies below it ("" holds everything).
bool path_within(const QString& path, const QString& folder);

// The forbidden entry of rule that decides against an include of path, or a
// null string when the include is fine.
QString forbidding_entry(const LayoutRule& rule, const QString& path);

// The row of a folder: the row of that folder or, failing that, of its
// nearest ancestor. Null when no row covers it.
const LayoutRule* rule_for(const QString& folder, const std::vector<LayoutRule>& rules);

// Folders under root (relative, "" for root itself) that hold C++ sources.
QStringList source_folders(const QString& root);

// Source folders that no row covers.
QStringList uncovered_folders(const QString& root, const std::vector<LayoutRule>& rules);

// Every include of every source under root that the row of its folder
// forbids, sorted by file and line. Only lines that begin, after optional
// blanks, with #include count. A quoted include that names a file next to
// its source is judged by that file's path under root; Qt Widgets headers
// (qt_widget_headers: the file names of the module's include folder) are
// judged as QT_WIDGETS/<name>.
std::vector<IncludeViolation> scan_layout(const QString& root, const std::vector<LayoutRule>& rules,
                                          const QSet<QString>& qt_widget_headers);

// The file names in a Qt module's include folder.
QSet<QString> header_names(const QString& include_dir);

}  // namespace orvanta::test::layout

// Every operation name the sources hand to the window's registry by string
// must be registered there: an unknown name does nothing, so a button wired to
// a misspelt or removed operation would ship dead.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include "ui/window/main_window.h"
#include "ui/window/main_window_fixture.h"
#include "widgets/safe_dispatch.h"

namespace orvanta::test {
namespace {

bool is_identifier_char(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The text with comments and raw strings blanked; line breaks and ordinary
// string literals stay, so offsets still give line numbers.
QString code_only(const QString& text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  auto at = [&](qsizetype i) { return i < n ? text[i] : QChar(); };
  auto blank = [&](qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to && k < n; ++k)
      out += text[k] == QLatin1Char('\n') ? QLatin1Char('\n') : QLatin1Char(' ');
  };
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
      const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      const qsizetype stop = end < 0 ? n : end;
      blank(i, stop);
      i = stop;
      continue;
    }
    if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
      const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
      const qsizetype stop = end < 0 ? n : end + 2;
      blank(i, stop);
      i = stop;
      continue;
    }
    if (c == QLatin1Char('R') && at(i + 1) == QLatin1Char('"')) {
      qsizetype start = i;
      while (start > 0 && is_identifier_char(text[start - 1])) --start;
      const QString prefix = text.mid(start, i - start);
      if (prefix.isEmpty() || prefix == QLatin1String("u8") || prefix == QLatin1String("u") ||
          prefix == QLatin1String("U") || prefix == QLatin1String("L")) {
        const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
        if (open > 0) {
          const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
          const qsizetype end = text.indexOf(close, open + 1);
          const qsizetype stop = end < 0 ? n : end + close.size();
          blank(i, stop);
          i = stop;
          continue;
        }
      }
    }
    // A quote after an identifier character is a digit separator or a
    // prefixed literal, not the start of a character literal.
    const bool char_literal = c == QLatin1Char('\'') && !(i > 0 && is_identifier_char(text[i - 1]));
    if (c == QLatin1Char('"') || char_literal) {
      out += c;
      ++i;
      while (i < n && text[i] != c && text[i] != QLatin1Char('\n')) {
        if (text[i] == QLatin1Char('\\') && i + 1 < n) out += text[i++];
        out += text[i++];
      }
      if (i < n && text[i] == c) out += text[i++];
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Operation name to the places that call it ("ui/window/x.cpp:12").
using CalledNames = QMap<QString, QStringList>;

// The names one source hands to the registry by string:
// - a literal as the first argument of _safe_call, wrapped or bare;
// - in a source that passes _safe_call a name held in a variable (tables of
//   menu entries, button wiring, by-name targets), every literal shaped like
//   an operation name;
// except names the same source first checks with the registry's has(), which
// it calls only when they are there.
void scan_source(const QString& where, const QString& text, CalledNames& called) {
  const QString code = code_only(text);
  auto line_of = [&](qsizetype offset) {
    return where + QLatin1Char(':') + QString::number(code.left(offset).count(QLatin1Char('\n')) + 1);
  };

  static const QRegularExpression checked_re(QStringLiteral(
      R"re((?:dispatch\(\)|dispatch|_dispatch)\s*(?:\.|->)\s*has\s*\(\s*(?:[A-Za-z_][\w:]*\s*\(\s*)?"([^"\\]*)")re"));
  QSet<QString> checked;
  for (auto it = checked_re.globalMatch(code); it.hasNext();) checked.insert(it.next().captured(1));

  auto add = [&](const QString& name, qsizetype offset) {
    if (!checked.contains(name)) called[name].append(line_of(offset));
  };

  static const QRegularExpression call_re(QStringLiteral(R"re(\b_safe_call\s*\()re"));
  static const QRegularExpression literal_arg_re(QStringLiteral(R"re(\s*(?:[A-Za-z_][\w:]*\s*\(\s*)?"([^"\\]*)")re"));
  bool forwards_variables = false;
  for (auto it = call_re.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch call = it.next();
    const QRegularExpressionMatch literal = literal_arg_re.match(
        code, call.capturedEnd(), QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (literal.hasMatch()) {
      add(literal.captured(1), call.capturedStart());
      continue;
    }
    const qsizetype arg_end = code.indexOf(QRegularExpression(QStringLiteral("[,)]")), call.capturedEnd());
    const QString arg = code.mid(call.capturedEnd(), arg_end < 0 ? -1 : arg_end - call.capturedEnd());
    // The window's and the registry's own _safe_call pass their parameter on.
    if (!arg.contains(QLatin1String("method_name"))) forwards_variables = true;
  }
  if (!forwards_variables) return;
  static const QRegularExpression name_re(QStringLiteral(R"re("(_[a-z][a-z0-9_]*)")re"));
  for (auto it = name_re.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QStringList& places = called.value(m.captured(1));
    const QString place = line_of(m.capturedStart());
    if (!places.contains(place)) add(m.captured(1), m.capturedStart());
  }
}

// The source tree beside this test's: tests/ui/window/ -> src/.
QString source_dir() { return QDir(QStringLiteral(ORVANTA_SOURCE_DIR)).canonicalPath(); }

CalledNames scan_source_tree(const QString& root) {
  CalledNames called;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "unreadable source " << path.toStdString();
      continue;
    }
    scan_source(QDir(root).relativeFilePath(path), QString::fromUtf8(file.readAll()), called);
  }
  return called;
}

// As the registry resolves it: a missing "_open_x" runs "_on_x".
bool resolves(const SafeDispatch& dispatch, const QString& name) {
  if (dispatch.has(name)) return true;
  static const QString open_prefix = QStringLiteral("_open_");
  return name.startsWith(open_prefix) && dispatch.has(QStringLiteral("_on_") + name.mid(open_prefix.size()));
}

TEST(DispatchNamesScan, FindsEachWayOfCallingByName) {
  struct Case {
    const char* name;
    const char* code;
    QStringList expected;
  };
  const Case cases[] = {
      {"wrapped literal", "w._safe_call(QStringLiteral(\"_run_periodic_checks\"));", {"_run_periodic_checks"}},
      {"bare literal over two lines", "win->_safe_call(\n    \"_apply_theme\", {1});", {"_apply_theme"}},
      {"comments", "// w._safe_call(QStringLiteral(\"_gone\"));\n/* _safe_call(\"_also_gone\") */", {}},
      {"a url is no comment", "auto u = \"http://x\"; w._safe_call(QStringLiteral(\"_after_url\"));", {"_after_url"}},
      {"raw string",
       "auto css = R\"css(a \"b\" // c)css\"; w._safe_call(QStringLiteral(\"_after_raw\"));",
       {"_after_raw"}},
      {"quote character", "QLatin1Char('\"'); w._safe_call(QStringLiteral(\"_after_char\"));", {"_after_char"}},
      {"table handed on by variable",
       "const char* ops[] = {\"_open_about_dialog\", \"_open_update_dialog\"};\n"
       "for (const char* op : ops) w._safe_call(QString::fromLatin1(op));",
       {"_open_about_dialog", "_open_update_dialog"}},
      {"names in a source that hands none on", "set_slot(\"_order_worker\");", {}},
      {"the window's own pass-through",
       "void MainWindow::_safe_call(const QString& method_name) { _dispatch->_safe_call(method_name); }\n"
       "const char* slot = \"_order_worker\";",
       {}},
      {"checked first",
       "if (w.dispatch().has(QStringLiteral(\"_maybe\"))) w._safe_call(QStringLiteral(\"_maybe\"));\n"
       "w._safe_call(QStringLiteral(\"_surely\"));",
       {"_surely"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalledNames called;
    scan_source(QStringLiteral("x.cpp"), QString::fromUtf8(c.code), called);
    QStringList names = called.keys();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(names, expected);
  }
}

class DispatchNamesTest : public MainWindowTest {};

TEST_F(DispatchNamesTest, EveryNameCalledInTheSourcesIsRegistered) {
  const QString root = source_dir();
  ASSERT_TRUE(QFileInfo(root + QStringLiteral("/ui/window/main_window.cpp")).isFile()) << root.toStdString();
  const CalledNames called = scan_source_tree(root);
  // The sources call the registry by string in many places; none found means
  // the scan is broken, not that everything is registered.
  ASSERT_FALSE(called.isEmpty());
  ASSERT_TRUE(called.contains(QStringLiteral("_open_general_settings")));

  const SafeDispatch& dispatch = window().dispatch();
  QStringList missing;
  for (auto it = called.cbegin(); it != called.cend(); ++it) {
    if (!resolves(dispatch, it.key()))
      missing << it.key() + QStringLiteral(" (") + it.value().join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  EXPECT_TRUE(missing.isEmpty()) << "called by name but not registered:\n  "
                                 << missing.join(QStringLiteral("\n  ")).toStdString();
}

}  // namespace
}  // namespace orvanta::test

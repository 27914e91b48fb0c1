#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace orvanta {

class ThemeTokens;

// The sheet's text when no template part was found anywhere.
inline constexpr char QSS_EMPTY_SHEET[] = "/* QSS_EMPTY: no qss parts found (filesystem + embedded failed) */\n";
inline constexpr char LAST_STYLESHEET_FILE_NAME[] = "last_stylesheet.qss";
inline constexpr char LAST_THEME_TOKENS_FILE_NAME[] = "last_theme_tokens.json";

// The default template carried inside the program, unpacked anew at every
// call; empty when it cannot be unpacked.
QString embedded_default_template();

// The folder whose .qss files replace the default template: "qss" beside
// the executable. Tests point it elsewhere; nullopt restores it.
QString qss_override_dir();
void set_qss_override_dir_for_tests(std::optional<QString> dir);

// The template parts: the readable .qss files of the override folder in
// ascending order of file name when there is one, else the embedded default
// as one part, else nothing.
QStringList load_template_parts();

// Every ${name} of a token replaced by its value as plain text, in the
// tokens' order; other placeholders stay as written.
QString fill_placeholders(QString text, const ThemeTokens& tokens);

// The finished sheet of the mode; writes the sheet and the tokens into the
// data folder for inspection (a failed write is ignored).
QString render_stylesheet(const QString& mode);

}  // namespace orvanta

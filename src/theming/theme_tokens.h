#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace orvanta {

// "light" for a mode that reads light once trimmed and lower-cased, "dark"
// for everything else (an empty text, "Dark", "system").
QString normalize_theme_mode(const QString& mode);

// The file name of an icon for a look: the dark look takes the "_gold"
// variant ("chevron_down.svg" -> "chevron_down_gold.svg").
QString themed_icon_name(const QString& file_name, bool dark);

// Where the look finds an icon: the data folder's icons folder when the file
// is there, else the program's packaged icons folder (not checked). Absolute,
// links resolved, forward slashes, ready for a style sheet url().
QString theme_icon_path(const QString& file_name);

// The look's values by name, in the order they were set: the rendered
// tokens file lists them in that order.
class ThemeTokens {
 public:
  using Entry = std::pair<QString, QString>;

  void set(const QString& name, const QString& value);
  // Sets name only when it is not held yet; true when it was set.
  bool set_if_absent(const QString& name, const QString& value);
  bool contains(const QString& name) const;
  std::optional<QString> value(const QString& name) const;
  QStringList keys() const;
  int size() const { return static_cast<int>(_entries.size()); }
  const std::vector<Entry>& entries() const { return _entries; }

 private:
  std::vector<Entry> _entries;
};

// The 33 base tokens of the mode, then the 37 derived ones (a derived token
// never replaces a base token of the same name).
ThemeTokens tokens_for(const QString& mode);

// Adds the derived tokens to any base set, each from the first token of its
// chain that is present, else from the chain's constant.
void add_derived_tokens(ThemeTokens& tokens);

}  // namespace orvanta

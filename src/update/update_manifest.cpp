#include "update/update_manifest.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace orvanta::update {

namespace {

// A member read as text: a string as it is; a missing or null one is empty.
// Other types are no text and read as empty too.
QString text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return QString();
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

qint64 leading_number(const QString& part) {
  qsizetype i = 0;
  auto digit = [&](qsizetype at) { return part[at] >= QLatin1Char('0') && part[at] <= QLatin1Char('9'); };
  while (i < part.size() && !digit(i)) ++i;
  qint64 value = 0;
  bool any = false;
  for (; i < part.size() && digit(i); ++i) {
    any = true;
    if (value > (std::numeric_limits<qint64>::max() - 9) / 10) break;  // keeps huge parts finite
    value = value * 10 + (part[i].unicode() - '0');
  }
  return any ? value : 0;
}

}  // namespace

bool is_dotted_digits(const QString& version) {
  static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  return re.match(version).hasMatch();
}

std::array<qint64, 3> _semver_tuple(const QString& version) {
  const QStringList parts = version.trimmed().split(QLatin1Char('.'));
  std::array<qint64, 3> out{0, 0, 0};
  for (int i = 0; i < 3 && i < parts.size(); ++i) out[static_cast<size_t>(i)] = leading_number(parts[i]);
  return out;
}

int compare_versions(const QString& a, const QString& b) {
  const auto x = _semver_tuple(a);
  const auto y = _semver_tuple(b);
  if (x < y) return -1;
  if (y < x) return 1;
  return 0;
}

QString kind_for_package_url(const QString& url) {
  return url.trimmed().endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? QStringLiteral("exe")
                                                                             : QStringLiteral("zip");
}

QString resolve_update_url(const QString& base, const QString& ref) {
  const QString r = ref.trimmed();
  if (r.isEmpty()) return QString();
  return QUrl(base.trimmed()).resolved(QUrl(r)).toString();
}

std::optional<UpdateInfo> read_update_manifest(const Json& manifest, const QString& manifest_url,
                                               const QString& current_version, QString* error) {
  auto invalid = [&]() -> std::optional<UpdateInfo> {
    if (error) *error = QString::fromLatin1(INVALID_MANIFEST);
    return std::nullopt;
  };
  if (!manifest.is_object()) return invalid();
  const auto version_it = manifest.find("version");
  if (version_it != manifest.end() && !version_it->is_null() && !version_it->is_string()) return invalid();

  const QString version = text_member(manifest, "version");
  if (!version.isEmpty() && !is_dotted_digits(version)) return invalid();

  UpdateInfo info;
  info.current_version = current_version;
  info.latest_version = version.isEmpty() ? current_version : version;
  info.package_url = resolve_update_url(manifest_url, text_member(manifest, "url"));
  info.sha256 = text_member(manifest, "sha256").toLower();
  info.notes = text_member(manifest, "notes");
  info.kind = text_member(manifest, "kind").toLower();
  if (info.kind.isEmpty()) info.kind = kind_for_package_url(info.package_url);
  info.update_time = text_member(manifest, "update_time");
  const auto count = manifest.find("debug_count");
  if (count != manifest.end() && count->is_number_integer()) {
    info.debug_count = count->is_number_unsigned() && count->get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                           ? 0
                           : count->get<qint64>();
  }
  info.history_url = resolve_update_url(manifest_url, text_member(manifest, "history_url"));
  info.available = !version.isEmpty() && !info.package_url.isEmpty() && compare_versions(version, current_version) > 0;
  return info;
}

}  // namespace orvanta::update

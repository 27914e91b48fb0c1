// The live feed badge as the panel styles it, the rich text the panel writes
// into it, and the same text given to a fresh badge and a plain QLabel.

#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {

struct Look {
  const char* background;
  const char* border;
  const char* text;
};
constexpr Look DARK{"rgba(10,13,18,168)", "rgba(255,255,255,28)", "#cfd8e3"};
constexpr Look LIGHT{"rgba(255,255,255,236)", "rgba(0,0,0,22)", "#1f2937"};

// The panel's styling of the badge.
inline void style_badge(QLabel& badge, const Look& look, QSize size) {
  badge.setObjectName(QStringLiteral("liveFeedStatus"));
  badge.setAttribute(Qt::WA_StyledBackground, true);
  badge.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = badge.font();
  font.setPointSize(9);
  font.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
  font.setStyleHint(QFont::Monospace);
  badge.setFont(font);
  badge.setStyleSheet(QStringLiteral("QLabel#liveFeedStatus { background: %1; border: 1px solid %2; border-radius: "
                                     "6px; color: %3; font-size: 11px; padding: 2px 9px; }")
                          .arg(QLatin1String(look.background), QLatin1String(look.border), QLatin1String(look.text)));
  badge.setFixedSize(size);
}

inline QString dot(const char* color) {
  return QStringLiteral("<span style=\"color:%1;font-size:14px;font-weight:900;\">&#9679;</span>")
      .arg(QLatin1String(color));
}

// The rich form of a bar as the panel writes it.
inline QString bar_html(const QString& prefix, const char* o, const char* h, const char* l, const char* c,
                 const char* color = "#26a69a", bool compact = false) {
  const QString sep = compact ? QStringLiteral("<br/>") : QStringLiteral(" | ");
  QString s = prefix.toHtmlEscaped();
  s += QStringLiteral(" | <span style=\"color:#4fc3f7;\">O</span> ") + QLatin1String(o);
  s += sep + QStringLiteral("<span style=\"color:#26a69a;\">H</span> ") + QLatin1String(h);
  s += QStringLiteral(" | <span style=\"color:#ef5350;\">L</span> ") + QLatin1String(l);
  s += sep + QStringLiteral("<span style=\"color:#b388ff;\">C</span> ") + QLatin1String(c);
  return s + QStringLiteral(" | ") + dot(color);
}

inline QImage fresh_badge(const QString& html, const Look& look, QSize size) {
  LiveFeedBadge badge;
  style_badge(badge, look, size);
  badge.set_rich_text(html);
  return badge.grab().toImage();
}

inline QImage fresh_label(const QString& html, const Look& look, QSize size) {
  QLabel label;
  style_badge(label, look, size);
  label.setTextFormat(Qt::RichText);
  label.setText(html);
  return label.grab().toImage();
}

}  // namespace orvanta::test

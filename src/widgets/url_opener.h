#pragma once

// Links leave the program through one process-wide opener so that tests can
// record them instead of starting a browser or a file manager. Until another
// is installed, links go to QDesktopServices::openUrl.

#include <functional>

class QUrl;

namespace orvanta {

// Returns whether the desktop reported that it opened the link.
using UrlOpener = std::function<bool(const QUrl& url)>;

bool open_url(const QUrl& url);
// Installs o (empty: back to the desktop) and returns the previous one.
UrlOpener set_url_opener(UrlOpener o);

}  // namespace orvanta

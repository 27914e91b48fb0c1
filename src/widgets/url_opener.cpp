#include "widgets/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace orvanta {

namespace {

std::mutex g_mutex;
UrlOpener g_opener;

}  // namespace

bool open_url(const QUrl& url) {
  UrlOpener opener;
  {
    std::lock_guard lock(g_mutex);
    opener = g_opener;
  }
  return opener ? opener(url) : QDesktopServices::openUrl(url);
}

UrlOpener set_url_opener(UrlOpener o) {
  std::lock_guard lock(g_mutex);
  std::swap(g_opener, o);
  return o;
}

}  // namespace orvanta

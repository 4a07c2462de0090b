/*
 * Hands an address to the desktop only if it is valid, names a host and has the scheme http or
 * https in any letter case.
 */
#include "app/platform/web_links.h"

#include <QDesktopServices>

namespace lumora::app {

bool WebLinks::allows(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool WebLinks::open(const QUrl& url) {
  if (!allows(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace lumora::app

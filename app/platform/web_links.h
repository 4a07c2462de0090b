// The app's one way to open a web address: only http and https go out, through the desktop's
// handler, since a file address could make xdg-open run a desktop file.
#pragma once

#include <QUrl>

namespace lumora::app {

class WebLinks {
 public:
  static bool allows(const QUrl& url);
  // Whether the address was handed to the desktop.
  static bool open(const QUrl& url);
};

}  // namespace lumora::app

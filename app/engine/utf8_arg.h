// A text argument for an engine call, valid for the one call it is built for.
#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::app {

struct Utf8 {
  explicit Utf8(const QString& text) : bytes(text.toUtf8()) {}
  operator const char*() const { return bytes.constData(); }
  QByteArray bytes;
};

}  // namespace lumora::app

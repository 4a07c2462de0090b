// The set-up of a window benchmark: an X server of its own (Xvfb, software rendering), no
// session or system bus, the stub engine and no real lights, and the QApplication. Once per
// process; the answer says why it could not start, empty when it did.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <string>

#include "testing/tray/x_session.h"

namespace lumora::bench {

inline std::string StartStubAppOnXvfb(lumora::testing::XSession& x, const char* program) {
  std::string error = lumora::testing::XSession::missing();
  if (error.empty() && !x.startServer("1024x768x24")) error = "Xvfb did not start";
  if (!error.empty()) return error;
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  static int argc = 1;
  static std::string name;
  static char* argv[] = {nullptr, nullptr};
  name = program;
  argv[0] = name.data();
  new QApplication(argc, argv);
  return {};
}

}  // namespace lumora::bench

// The app for the flyout benchmarks: an X server of its own (Xvfb), the stub engine with 50 lights
// ("light-0" .. "light-49", white and colour tones, top-level rows) and the flyout on screen.
// Started once per process; `error` says why when it could not start.
#pragma once

#include <dlfcn.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/x_session.h"

namespace lumora::bench {

// Brings up a running app on the stub engine and hands the benchmarks its delegate, a function
// that fires engine events and one that counts engine calls. Start() fills the stub's light list
// and runs the caller's prepare hook before the delegate is created, so the app finds its data at
// launch. It returns an object even on failure: with no X server the three pointers are still
// null, so callers check error before they use them. What it allocates is not freed and lasts as
// long as the process. ReportMedianP99() turns collected samples into counters.
struct FlyoutBenchApp {
  lumora::testing::XSession x;
  std::string error;
  lumora::app::AppDelegate* delegate = nullptr;
  lumora_stub_fire_fn fire = nullptr;
  lumora_stub_count_fn count = nullptr;

  // `on(i)` says whether light i starts on; `prepare` gets the stub's symbols before the app
  // starts (for answers the benchmark needs).
  static FlyoutBenchApp* Start(const char* program, const std::function<bool(int)>& on,
                               const std::function<void(void* (*)(const char*))>& prepare) {
    constexpr int32_t kIsOn = 20;
    auto* x = new FlyoutBenchApp;
    x->error = lumora::testing::XSession::missing();
    if (x->error.empty() && !x->x.startServer("1024x768x24")) x->error = "Xvfb did not start";
    if (!x->error.empty()) return x;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
    static int argc = 1;
    // argv needs a writable buffer that lives as long as QApplication; the static copy gives it
    // one, whatever the lifetime of the caller's string.
    static std::string name = program;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
    lumora::app::NativeLib& lib = lumora::app::NativeLib::shared();
    // Static so that the lambda below can use it without a capture; a lambda with captures would
    // not convert to the plain function pointer that prepare takes.
    static void* library = lib.library();
    void* (*sym)(const char*) = [](const char* n) { return ::dlsym(library, n); };
    reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
    auto add = reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"));
    auto set = reinterpret_cast<lumora_stub_light_set_fn>(sym("lumora_stub_light_set"));
    auto tone = reinterpret_cast<lumora_stub_light_tone_fn>(sym("lumora_stub_light_tone"));
    auto row = reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"));
    for (int i = 0; i < 50; ++i) {
      const std::string id = "light-" + std::to_string(i);
      // The tone and property calls take the handle returned here, while the row call takes the
      // text id.
      const int32_t h = add(id.c_str());
      tone(h, "white", "White", 0);
      tone(h, "colour", "Colour", 1);
      set(h, 1, kIsOn, on(i) ? "1" : "0");
      row(id.c_str(), 0);
    }
    // An empty function is allowed and skipped; nullptr converts to one.
    if (prepare) prepare(sym);
    x->fire = reinterpret_cast<lumora_stub_fire_fn>(sym("lumora_stub_fire"));
    x->count = reinterpret_cast<lumora_stub_count_fn>(sym("lumora_stub_count"));
    auto* dir = new QTemporaryDir;
    auto* autostart = new lumora::app::XdgAutostart(dir->filePath("autostart"), "/bin/true");
    x->delegate = new lumora::app::AppDelegate(lib, *autostart);
    x->delegate->didFinishLaunching({"--on-demand"});
    x->delegate->showFlyout(false);
    // Unlike the earlier failures, this one leaves delegate, fire and count set.
    if (!QTest::qWaitForWindowExposed(x->delegate->flyout())) x->error = "no flyout on screen";
    // qWait goes on handling events, so start-up work still queued gets half a second to finish
    // before the first measurement.
    QTest::qWait(500);
    return x;
  }
};

// Sorts its own copy, so the caller's order is untouched unless it moves the vector in. For 300
// samples the median is index 150 and the 99th percentile index 297; for 30 samples the latter is
// index 29, the largest. The unit is just a suffix of the counter names and converts nothing.
inline void ReportMedianP99(benchmark::State& state, std::vector<double> v, const char* unit) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  state.counters[std::string("median_") + unit] = v[v.size() / 2];
  state.counters[std::string("p99_") + unit] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

}  // namespace lumora::bench

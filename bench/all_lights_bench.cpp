// All lights off from the global hot key: from the release of Shift-Super-L as the app receives
// it to the change notice that turns the last of four mock lights off, over the real engine on
// an X server of its own (Xvfb); 50 presses, median and p90. And the effect picker with every
// effect previewing on Qt Quick's software renderer under Xvfb: frame time over two seconds.
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/tone_segments.h"
#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "app/stores/effect_store.h"
#include "app/stores/light_store.h"
#include "benchmark/benchmark.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::AppDelegate;
using lumora::app::LightRef;
using lumora::app::NativeLib;
using lumora::app::XdgAutostart;

// The ids by which the lights are looked up in the store, both while waiting for them and when
// checking that they are on or off.
constexpr const char* kMocks[] = {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"};

// Built on first use and never freed, so the application and its delegate last until the process
// ends. When `error` is set, setup stopped early and the pointers may be null, so a benchmark
// checks it before using anything else.
struct Fixture {
  lumora::testing::XSession x;
  std::string error;
  QApplication* app = nullptr;
  QTemporaryDir* dir = nullptr;
  XdgAutostart* autostart = nullptr;
  AppDelegate* delegate = nullptr;

  static Fixture& Get() {
    static Fixture* f = [] {
      auto* x = new Fixture;
      x->error = lumora::testing::XSession::missing();
      // The server starts only if nothing is missing. The first failure is kept and returned
      // before Qt is touched, as without a display the application could not start.
      if (x->error.empty() && !x->x.startServer("1024x768x24")) x->error = "Xvfb did not start";
      if (!x->error.empty()) return x;
      // Qt reads its platform when the application is constructed, and the engine is loaded
      // through `NativeLib::shared` further down, so the environment has to be complete before
      // both.
      qputenv("QT_QPA_PLATFORM", "xcb");
      qputenv("QT_QUICK_BACKEND", "software");
      // Both bus addresses lead to a socket that does not exist, which keeps the run away from the
      // desktop's real buses.
      qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus");
      x->dir = new QTemporaryDir;
      qputenv("LUMORA_SETTINGS_PATH", x->dir->filePath("settings.json").toUtf8());
      qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
      qputenv("LUMORA_MOCK_LIGHTS", "1");
      qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
      qputenv("LUMORA_MCP_TEST_PORTS", "0-0");
      // `QApplication` keeps a reference to argc and uses argv for as long as it lives, so these
      // are static and not locals of the lambda.
      static int argc = 1;
      static char name[] = "all_lights_bench";
      static char* argv[] = {name, nullptr};
      x->app = new QApplication(argc, argv);
      QGuiApplication::setQuitOnLastWindowClosed(false);
      x->autostart = new XdgAutostart(x->dir->filePath("autostart"), "/bin/true");
      x->delegate = new AppDelegate(NativeLib::shared(), *x->autostart);
      x->delegate->didFinishLaunching({"--on-demand"});
      return x;
    }();
    return *f;
  }
};

// Runs the event loop by hand, in turns of at most about 1 ms, so that a condition is noticed soon
// after it comes true. The condition is tested before the deadline. One that stays false turns
// this into a pause during which events are still handled.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Takes the samples by value because it sorts them. With 50 presses the median is the sample at
// index 25 and the p90 the one at index 45; `what` names the counter that holds the number of
// samples.
void counters(benchmark::State& state, std::vector<double> ms, const char* what) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
  state.counters[what] = static_cast<double>(ms.size());
}

// The key events come from xdotool, the start time from the app's own `released` signal and the
// end from the store's view of the lights. The time xdotool and the X server take to deliver the
// release is therefore left out.
void BM_HotKeyReleaseToLastLightOff(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  lumora::app::LightStore& store = f.delegate->store();
  const auto light = [&store](const char* id) { return store.light(id); };
  // The lights appear only as events are handled. Waiting until they are all there is also what
  // lets `allAre` use the pointers without checking them.
  if (!waitFor(
          [&] {
            return std::all_of(std::begin(kMocks), std::end(kMocks),
                               [&](const char* id) { return light(id) != nullptr; });
          },
          std::chrono::seconds(10))) {
    state.SkipWithError("the mock lights did not come");
    return;
  }
  const auto allAre = [&](bool on) {
    return std::all_of(std::begin(kMocks), std::end(kMocks),
                       [&](const char* id) { return light(id)->isOn() == on; });
  };
  // Starting with all lights on makes the first press switch them off.
  for (const char* id : kMocks) light(id)->setIsOn(true);
  waitFor([&] { return allAre(true); }, std::chrono::seconds(5));

  Clock::time_point released;
  const auto conn =
      QObject::connect(&f.delegate->hotKeys(), &lumora::app::GlobalHotKeyManager::released,
                       [&released] { released = Clock::now(); });
  std::vector<double> ms;
  for (auto _ : state) {
    if (!f.x.xdotool({"keydown", "shift+super+l"})) {
      state.SkipWithError("xdotool failed");
      break;
    }
    // Cleared before the key goes up, so the time of the previous press cannot be taken for this
    // one.
    released = {};
    f.x.xdotool({"keyup", "l"});
    // Both conditions are needed: without the signal there would be no start time, and the time
    // taken would be counted from the clock's epoch.
    const bool off = waitFor([&] { return released != Clock::time_point{} && allAre(false); },
                             std::chrono::seconds(10));
    const auto end = Clock::now();
    // Done before the result is checked, so the modifiers do not stay pressed on the server after
    // a failure.
    f.x.xdotool({"keyup", "shift+super"});
    if (!off) {
      state.SkipWithError("the lights did not go off within 10 s");
      break;
    }
    const double took = std::chrono::duration<double, std::milli>(end - released).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    // Back on for the next press (not timed).
    waitFor([&] { return !f.delegate->allLights().switching(); }, std::chrono::seconds(10));
    // Switched through the UI source instead of the hot key. The waits on either side let a
    // running switch finish first, so the next press meets lights that are on and settled.
    f.delegate->allLights().toggle(NativeLib::ToggleSource::ui);
    waitFor([&] { return allAre(true) && !f.delegate->allLights().switching(); },
            std::chrono::seconds(10));
  }
  // The handler refers to a local variable, while the hot key manager lives on after this
  // function.
  QObject::disconnect(conn);
  counters(state, ms, "presses");
}
BENCHMARK(BM_HotKeyReleaseToLastLightOff)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// A host for the picker, which needs an item to anchor to. The two required properties have to be
// supplied when the root is created, or it does not load.
constexpr const char* kHost = R"(
import QtQuick
import Lumora.Controls
import Lumora.Flyout
Item {
    id: host
    required property QtObject effects
    required property QtObject lightObject
    width: 450
    height: 700
    function openPicker() { picker.openFor(host.lightObject, anchor) }
    Item { id: anchor; x: 300; y: 10; width: 32; height: 24 }
    EffectPicker { id: picker; store: host.effects }
}
)";

// Measures two things per frame: the work from the start of synchronizing to the swap, and the
// interval from one swap to the next. The loop's own time is just the fixed two-second window, so
// the results are in the counters.
void BM_EffectPickerFrame(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  // The stub engine with eight effects and one colour light.
  NativeLib lib({LUMORA_STUB_ENGINE});
  void* l = lib.library();
  // Looks the functions up in the very library that `lib` uses, so what they set up is what the
  // store and the light will see.
  const auto sym = [l](const char* n) { return ::dlsym(l, n); };
  reinterpret_cast<lumora_stub_answer_fn>(sym("lumora_stub_answer"))("lm_light_can_play_effect",
                                                                     "1");
  auto add = reinterpret_cast<lumora_stub_effect_add_fn>(sym("lumora_stub_effect_add"));
  for (int i = 0; i < 8; ++i) {
    const std::string id = "effect-" + std::to_string(i);
    add(id.c_str(), id.c_str(), 600 + 200 * i, "0:0,0.25:1,0.5:0,0.75:-1,1:0");
  }
  const int32_t h =
      reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"))("lamp");
  reinterpret_cast<lumora_stub_light_tone_fn>(sym("lumora_stub_light_tone"))(h, "c", "Colour", 1);
  auto light = std::make_shared<lumora::app::NativeLight>(h, lib);
  lumora::app::EffectStore effects(lib);
  QTemporaryDir dir;
  QFile file(dir.filePath("Host.qml"));
  file.open(QIODevice::WriteOnly);
  file.write(kHost);
  // Closed first, so that the text is on disk when the view loads it.
  file.close();
  // Declared after the library, the light and the store, so it is destroyed before the objects its
  // QML refers to.
  QQuickView view;
  // Set before the source, because setting the source is what creates the root item.
  view.setInitialProperties({{"effects", QVariant::fromValue<QObject*>(&effects)},
                             {"lightObject", QVariant::fromValue<QObject*>(light.get())}});
  view.setSource(QUrl::fromLocalFile(dir.filePath("Host.qml")));
  if (view.status() != QQuickView::Ready) {
    state.SkipWithError("the picker did not load");
    return;
  }
  view.show();
  QMetaObject::invokeMethod(view.rootObject(), "openPicker");
  Clock::time_point syncStart;
  std::vector<double> work, interval;
  Clock::time_point last;
  bool counting = false;
  // The direct connection takes the time at the moment of the signal, not when a queued call gets
  // its turn.
  QObject::connect(
      &view, &QQuickWindow::beforeSynchronizing, &view, [&] { syncStart = Clock::now(); },
      Qt::DirectConnection);
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
    const auto now = Clock::now();
    if (counting) {
      work.push_back(std::chrono::duration<double, std::milli>(now - syncStart).count());
      // The first counted frame has no predecessor, so there is one interval fewer than frames:
      // 120 frames give 119.
      if (last != Clock::time_point{}) {
        interval.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      }
    }
    last = now;
  });
  // Lets the picker open and settle; these frames are not recorded, as `counting` is still false.
  waitFor([] { return false; }, std::chrono::milliseconds(500));
  for (auto _ : state) {
    work.clear();
    interval.clear();
    // Forgets the last frame of the settling time, so that the gap before the window is not taken
    // for an interval.
    last = {};
    counting = true;
    waitFor([] { return false; }, std::chrono::seconds(2));
    counting = false;
  }
  if (work.empty()) {
    state.SkipWithError("no frames");
    return;
  }
  counters(state, work, "frames");
  std::sort(interval.begin(), interval.end());
  // A single frame gives a work time but no interval.
  if (!interval.empty()) state.counters["median_interval_ms"] = interval[interval.size() / 2];
}
BENCHMARK(BM_EffectPickerFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

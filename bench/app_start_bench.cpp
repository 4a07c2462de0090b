// The app's first moments on an X server of its own (Xvfb) with the XEmbed tray trayer, drawn by
// Qt Quick's software renderer:
// - start: from spawning `lumora --on-demand` until its tray icon is embedded in the tray and
//   viewable, and until the icon's pixels show a drawing (the app's own image put, not the first
//   X damage), over the stub engine (the app's own layers) and over the built engine; beside it a
//   bare Qt Quick app (this program started again) whose tray-sized window shows a drawing; the
//   resident memory and thread count of each, a second after its drawing showed;
// - tray click: from the tray icon's click to the flyout's first frame, in this process, over the
//   built engine's four mock lights and the on-screen light;
// - a bare Qt Quick window of the flyout's size, new and shown again, to its first frame, in the
//   same process beside it.
// Each reports its median, p90 and first time (the first opening of a window pays for more).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "benchmark/benchmark.h"
#include "testing/tray/x_session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(10);

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  state.counters["first_ms"] = ms.front();
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}

// The X server and the tray, started once for the process, before any Qt connection.
struct Session {
  lumora::testing::XSession x;
  std::string error;
  static Session& Get() {
    static Session* s = [] {
      auto* s = new Session;
      s->error = s->x.startWithTray();
      // No session bus: the tray icon is an XEmbed one, in trayer.
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus", 1);
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus", 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::setenv("QT_QUICK_BACKEND", "software", 1);
      ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
      ::setenv("LUMORA_MCP_TEST_PORTS", "0-0", 1);
      // The server and the tray end with the process.
      std::atexit([] { Get().x.stop(); });
      return s;
    }();
    return *s;
  }
};

// A viewable window of process `pid`: inside a window other than the root (the tray icon once the
// tray embedded and mapped it), or a top-level one; and whether its pixels show a drawing.
class EmbeddedIconProbe {
 public:
  EmbeddedIconProbe() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof(name) - 1, name), nullptr);
    if (atom != nullptr) pidAtom_ = atom->atom;
    free(atom);
  }
  ~EmbeddedIconProbe() { xcb_disconnect(c_); }
  EmbeddedIconProbe(const EmbeddedIconProbe&) = delete;
  EmbeddedIconProbe& operator=(const EmbeddedIconProbe&) = delete;

  bool ok() const { return xcb_connection_has_error(c_) == 0 && pidAtom_ != XCB_ATOM_NONE; }

  bool shown(uint32_t pid) { return find(pid, true) != XCB_WINDOW_NONE; }

  // Two different pixel values: the client drew into it (before that it shows one background).
  bool drawn(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    if (g == nullptr) return false;
    const uint16_t width = g->width;
    const uint16_t height = g->height;
    free(g);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr);
    if (image == nullptr) return false;
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    const int words = xcb_get_image_data_length(image) / 4;
    bool two = false;
    for (int i = 1; i < words && !two; ++i) two = (data[i] & 0xffffff) != (data[0] & 0xffffff);
    free(image);
    return two;
  }

  xcb_window_t find(uint32_t pid, bool embedded) {
    // Breadth first over the tree, each level's requests sent before their replies are read.
    std::vector<xcb_window_t> level{root_};
    while (!level.empty()) {
      std::vector<xcb_query_tree_cookie_t> trees;
      for (xcb_window_t w : level) trees.push_back(xcb_query_tree(c_, w));
      std::vector<xcb_window_t> next;
      std::vector<xcb_window_t> parents;
      for (size_t i = 0; i < trees.size(); ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, trees[i], nullptr);
        if (tree == nullptr) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int k = 0; k < xcb_query_tree_children_length(tree); ++k) {
          next.push_back(children[k]);
          parents.push_back(level[i]);
        }
        free(tree);
      }
      std::vector<xcb_get_property_cookie_t> pids;
      for (xcb_window_t w : next) {
        pids.push_back(xcb_get_property(c_, 0, w, pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
      }
      std::vector<xcb_window_t> mine;
      for (size_t i = 0; i < pids.size(); ++i) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(c_, pids[i], nullptr);
        if (p != nullptr && xcb_get_property_value_length(p) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(p)) == pid &&
            (parents[i] != root_) == embedded) {
          mine.push_back(next[i]);
        }
        free(p);
      }
      for (xcb_window_t w : mine) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (viewable) return w;
      }
      level = std::move(next);
    }
    return XCB_WINDOW_NONE;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

// A process's resident memory (MB) and thread count, from /proc.
std::pair<double, double> MemoryAndThreads(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  double rss_mb = 0;
  double threads = 0;
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> rss_mb;
      rss_mb /= 1024;
    } else if (key == "Threads:") {
      status >> threads;
    }
    status.ignore(1 << 12, '\n');
  }
  return {rss_mb, threads};
}

// The process's threads by name, once, on standard error: which pools the program runs.
void PrintThreadNames(pid_t pid, const char* who) {
  std::map<std::string, int> names;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  std::string line = std::string(who) + " threads:";
  for (const auto& [name, count] : names) line += " " + name + " x" + std::to_string(count);
  std::fprintf(stderr, "%s\n", line.c_str());
}

// What one start took: until the window was viewable and until it showed a drawing (ms), and
// the process's memory and threads a second after; empty past the limit.
struct Started {
  double viewable_ms = 0;
  double drawn_ms = 0;
  double rss_mb = 0;
  double threads = 0;
};

std::optional<Started> StartAndWatch(const char* path, const char* const* argv, bool embedded,
                                     bool print_threads, const char* who) {
  EmbeddedIconProbe probe;
  if (!probe.ok()) return std::nullopt;
  pid_t child = 0;
  // The program's own lines stay out of the figures.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  const int spawned =
      ::posix_spawn(&child, path, &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return std::nullopt;
  Started s;
  xcb_window_t w = XCB_WINDOW_NONE;
  bool drawn = false;
  while (Clock::now() - start < kLimit) {
    if (w == XCB_WINDOW_NONE) {
      w = probe.find(static_cast<uint32_t>(child), embedded);
      if (w != XCB_WINDOW_NONE) s.viewable_ms = MsSince(start);
    }
    if (w != XCB_WINDOW_NONE && (drawn = probe.drawn(w))) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  s.drawn_ms = MsSince(start);
  if (drawn) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::tie(s.rss_mb, s.threads) = MemoryAndThreads(child);
    if (print_threads) PrintThreadNames(child, who);
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  if (!drawn) return std::nullopt;
  return s;
}

void ReportStarts(benchmark::State& state, const std::vector<Started>& starts) {
  std::vector<double> viewable, drawn, rss, threads;
  for (const Started& s : starts) {
    viewable.push_back(s.viewable_ms);
    drawn.push_back(s.drawn_ms);
    rss.push_back(s.rss_mb);
    threads.push_back(s.threads);
  }
  Report(state, drawn);
  if (starts.empty()) return;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["viewable_median_ms"] = median(viewable);
  state.counters["rss_mb"] = median(rss);
  state.counters["threads"] = median(threads);
}

void BM_AppStartToTrayIcon(benchmark::State& state) {
  Session& s = Session::Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const char* engine = state.range(0) == 0 ? LUMORA_STUB_ENGINE : LUMORA_NATIVE_LIBRARY;
  state.SetLabel(state.range(0) == 0 ? "stub engine" : "built engine");
  std::vector<Started> starts;
  int n = 0;
  for (auto _ : state) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("lumora-start-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    ::setenv("LUMORA_NATIVE_DYLIB", engine, 1);
    // The built engine with its four mock lights.
    if (state.range(0) == 1) {
      ::setenv("LUMORA_MOCK_LIGHTS", "1", 1);
    } else {
      ::unsetenv("LUMORA_MOCK_LIGHTS");
    }
    ::setenv("LUMORA_SETTINGS_PATH", (dir / "settings.json").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const char* argv[] = {LUMORA_APP_PATH, "--on-demand", nullptr};
    const std::optional<Started> started =
        StartAndWatch(LUMORA_APP_PATH, argv, true, n == 1 && state.range(0) == 1, "lumora");
    ::unsetenv("LUMORA_MOCK_LIGHTS");
    fs::remove_all(dir);
    if (!started) {
      state.SkipWithError("no drawn tray icon within 10 s");
      break;
    }
    starts.push_back(*started);
    state.SetIterationTime(started->drawn_ms / 1e3);
  }
  ReportStarts(state, starts);
}
BENCHMARK(BM_AppStartToTrayIcon)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The reference: this program started again as a bare Qt Quick app, one tray-sized window with a
// drawing in it, to the drawing on screen; its memory and threads beside the app's.
constexpr char kBareAppVariable[] = "LUMORA_BENCH_BARE_QUICK_APP";

void BM_BareQuickAppStartToWindow(benchmark::State& state) {
  Session& s = Session::Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const fs::path qml = fs::temp_directory_path() /
                       ("lumora-start-bench-bare-" + std::to_string(::getpid()) + ".qml");
  {
    std::ofstream out(qml);
    out << "import QtQuick\nRectangle { width: 22; height: 22; color: \"white\"\n"
           "  Rectangle { x: 5; y: 5; width: 12; height: 12; radius: 6; color: \"black\" } }\n";
  }
  ::setenv(kBareAppVariable, qml.c_str(), 1);
  std::vector<Started> starts;
  int n = 0;
  for (auto _ : state) {
    const char* argv[] = {"/proc/self/exe", nullptr};
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::optional<Started> started =
        StartAndWatch(self.c_str(), argv, false, n++ == 0, "bare Qt Quick app");
    if (!started) {
      state.SkipWithError("no drawn window within 10 s");
      break;
    }
    starts.push_back(*started);
    state.SetIterationTime(started->drawn_ms / 1e3);
  }
  ::unsetenv(kBareAppVariable);
  fs::remove(qml);
  ReportStarts(state, starts);
}
BENCHMARK(BM_BareQuickAppStartToWindow)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Started again as the bare app: it runs before the benchmarks' main and never returns to it.
const bool kRunsAsBareApp = [] {
  const char* qml = std::getenv(kBareAppVariable);
  if (qml == nullptr) return false;
  static int argc = 1;
  static char name[] = "bare-quick-app";
  static char* argv[] = {name, nullptr};
  auto* app = new QGuiApplication(argc, argv);
  auto* view = new QQuickView(QUrl::fromLocalFile(QString::fromUtf8(qml)));
  view->show();
  std::_Exit(app->exec());
}();

// This process as the app: its delegate over the built engine's mock lights, icon in the tray.
struct App {
  std::string error;
  lumora::app::AppDelegate* delegate = nullptr;
  static App& Get() {
    static App* a = [] {
      auto* a = new App;
      a->error = Session::Get().error;
      if (!a->error.empty()) return a;
      auto* dir = new QTemporaryDir;
      ::setenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY, 1);
      ::setenv("LUMORA_MOCK_LIGHTS", "1", 1);
      ::setenv("LUMORA_SETTINGS_PATH", dir->filePath("settings.json").toUtf8().constData(), 1);
      ::setenv("XDG_CONFIG_HOME", dir->filePath("config").toUtf8().constData(), 1);
      ::setenv("XDG_STATE_HOME", dir->filePath("state").toUtf8().constData(), 1);
      QDir(dir->path()).mkpath("run");
      QFile::setPermissions(dir->filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
      ::setenv("XDG_RUNTIME_DIR", dir->filePath("run").toUtf8().constData(), 1);
      static int argc = 1;
      static char name[] = "app_start_bench";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      QGuiApplication::setQuitOnLastWindowClosed(false);
      auto* autostart = new lumora::app::XdgAutostart(dir->filePath("autostart"), "/bin/true");
      a->delegate = new lumora::app::AppDelegate(lumora::app::NativeLib::shared(), *autostart);
      a->delegate->didFinishLaunching({"--on-demand"});
      // Until the icon is in the tray and the lights are listed.
      const auto start = Clock::now();
      while ((a->delegate->tray()->geometry().width() <= 1 ||
              a->delegate->store().lights().isEmpty()) &&
             Clock::now() - start < kLimit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      if (a->delegate->store().lights().isEmpty()) a->error = "the engine listed no lights";
      return a;
    }();
    return *a;
  }
};

// Runs events until `window` swapped a frame; the time taken, or -1 past the limit.
double UntilFrame(QQuickWindow* window, const std::function<void()>& start_it) {
  bool swapped = false;
  const auto conn =
      QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
  const auto start = Clock::now();
  start_it();
  while (!swapped && Clock::now() - start < kLimit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const double took = MsSince(start);
  QObject::disconnect(conn);
  return swapped ? took : -1;
}

// Lets the window system settle after a window closed, so one opening does not pay for the last.
void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(100)) {
  const auto until = Clock::now() + time;
  while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TrayClickToFlyoutFirstFrame(benchmark::State& state) {
  App& a = App::Get();
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  lumora::app::FlyoutWindow* flyout = a.delegate->flyout();
  // A user's first click comes a moment after the icon and the lights show, not in the same turn.
  Settle(std::chrono::milliseconds(500));
  std::vector<double> ms;
  for (auto _ : state) {
    const double took = UntilFrame(flyout, [&a] { emit a.delegate->tray()->clicked(); });
    if (took < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    flyout->close(QStringLiteral("the benchmark closes it"));
    Settle();
  }
  Report(state, ms);
}
BENCHMARK(BM_TrayClickToFlyoutFirstFrame)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A window of the flyout's size with nothing but its clear colour: 0 a new window each time, 1 one
// window shown again each time (as the flyout is).
void BM_BareQuickWindowFirstFrame(benchmark::State& state) {
  App& a = App::Get();
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  const bool fresh = state.range(0) == 0;
  state.SetLabel(fresh ? "new window" : "shown again");
  const auto make = [] {
    auto* w = new QQuickWindow;
    w->resize(450, 320);
    w->setColor(Qt::white);
    return std::unique_ptr<QQuickWindow>(w);
  };
  std::unique_ptr<QQuickWindow> kept = fresh ? nullptr : make();
  std::vector<double> ms;
  for (auto _ : state) {
    std::unique_ptr<QQuickWindow> made = fresh ? make() : nullptr;
    QQuickWindow* w = fresh ? made.get() : kept.get();
    const double took = UntilFrame(w, [w] { w->show(); });
    if (took < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
    w->hide();
    made.reset();
    Settle();
  }
  Report(state, ms);
}
BENCHMARK(BM_BareQuickWindowFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

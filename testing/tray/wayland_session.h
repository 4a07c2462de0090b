// A Wayland session of the test's own, as the desktops people run today meet the app: a headless
// weston with XWayland (the app runs on its X side), and a private session bus, with a
// configuration of its own that activates nothing, holding a StatusNotifierWatcher and a
// notification server (testing/tray/fake_watcher.py). Started before the Qt application
// connects; every process ends with the session.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/dbus/private_bus.h"
#include "testing/tray/x_session.h"

extern char** environ;

namespace lumora::testing {

class WaylandSession {
 public:
  WaylandSession() = default;
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;
  ~WaylandSession() { stop(); }

  // Starts weston, the bus and the fakes, and points WAYLAND_DISPLAY, DISPLAY and
  // DBUS_SESSION_BUS_ADDRESS at them; why it could not, empty once it runs.
  std::string start(const std::string& fakes) {
    for (const char* tool : {"weston", "Xwayland", "dbus-daemon", "python3"}) {
      if (XSession::which(tool).empty()) {
        return std::string(tool) + " is not installed (scripts/setup)";
      }
    }
    char folder[] = "/tmp/lumora-wayland-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return "no folder for the session";
    dir_ = folder;
    // XWayland's socket goes where every X server's does.
    ::mkdir("/tmp/.X11-unix", 01777);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    const std::string log = dir_ + "/weston.log";
    if (!spawn({XSession::which("weston"), "--backend=headless-backend.so", "--xwayland",
                "--socket=lumora-test", "--width=1024", "--height=768", "--idle-time=0",
                "--log=" + log},
               &weston_)) {
      return "weston did not start";
    }
    const std::string listening = waitForLine(log, "xserver listening on display :");
    if (listening.empty()) return "weston's XWayland did not listen:\n" + read(log);
    const std::string display =
        listening.substr(listening.find("display :") + 8, std::string::npos);
    ::setenv("WAYLAND_DISPLAY", "lumora-test", 1);
    ::setenv("DISPLAY", display.substr(0, display.find_first_of(" \n")).c_str(), 1);

    bus_.emplace();
    if (bus_->Address().empty()) return bus_->Error();
    address_ = bus_->Address();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return "no pipe";
    fakesLog_ = dir_ + "/fakes.log";
    const bool started =
        spawn({"/usr/bin/python3", fakes, "--notifications"}, &fakes_, input[0], fakesLog_);
    ::close(input[0]);
    fakesInput_ = input[1];
    if (!started) return "the fake watcher did not start";
    if (waitForLine(fakesLog_, "ready").empty()) return "the fake watcher is not ready";
    return {};
  }

  const std::string& address() const { return address_; }
  // What the fakes printed so far: "registered …", "notify {…}", "close <id>".
  std::string fakesOutput() const { return read(fakesLog_); }
  // A line to the fakes, such as "invoke 1 open".
  bool tellFakes(const std::string& line) const {
    const std::string text = line + "\n";
    return ::write(fakesInput_, text.data(), text.size()) == ssize_t(text.size());
  }

  void stop() {
    if (fakesInput_ >= 0) ::close(fakesInput_);
    fakesInput_ = -1;
    for (pid_t* pid : {&fakes_, &weston_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGTERM);
      if (!waitFor([pid] { return ::waitpid(*pid, nullptr, WNOHANG) == *pid; })) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
      }
      *pid = 0;
    }
    bus_.reset();
    if (!dir_.empty()) {
      for (const char* name :
           {"/weston.log", "/fakes.log", "/lumora-test", "/lumora-test.lock"}) {
        ::unlink((dir_ + name).c_str());
      }
      ::rmdir(dir_.c_str());
      dir_.clear();
    }
  }

 private:
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Waits (at most 20 s) for a line of the file that holds `text`; that line, or empty.
  static std::string waitForLine(const std::string& path, const std::string& text) {
    std::string found;
    waitFor([&] {
      std::istringstream lines(read(path));
      for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
          found = line;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  template <class Done>
  static bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Standard input from `input` when given; standard output and error to `output`, else nowhere.
  static bool spawn(const std::vector<std::string>& arguments, pid_t* pid, int input = -1,
                    const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = ::posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  std::string dir_;
  std::string address_;
  std::string fakesLog_;
  int fakesInput_ = -1;
  pid_t weston_ = 0;
  std::optional<PrivateBus> bus_;
  pid_t fakes_ = 0;
};

}  // namespace lumora::testing

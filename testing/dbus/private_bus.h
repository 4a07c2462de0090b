// A message bus of the test's own: a dbus-daemon over a configuration written for it, which lists
// only the service folders the test names (none by default), so no service of the machine's own
// is ever activated on it, whatever the machine has installed. The daemon dies with the test.
// Plain POSIX, for engine and app tests alike.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumora::testing {

class PrivateBus {
 public:
  explicit PrivateBus(const std::vector<std::string>& service_dirs = {}) {
    char folder[] = "/tmp/lumora-bus-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      error_ = "no folder for the bus";
      return;
    }
    folder_ = folder;
    const std::string config = folder_ + "/bus.conf";
    {
      std::ofstream out(config);
      out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:path="
          << folder_
          << "/socket</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n";
      for (const std::string& dir : service_dirs)
        out << "  <servicedir>" << dir << "</servicedir>\n";
      out << "</busconfig>\n";
      if (!out) {
        error_ = "the bus configuration could not be written";
        return;
      }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error_ = "no pipe for the bus address";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(fds[1], 3);
      const std::string config_arg = "--config-file=" + config;
      ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile",
               "--print-address=3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string text;
    char buf[256];
    while (pid_ > 0 && text.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (const auto nl = text.find('\n'); nl != std::string::npos) {
      address_ = text.substr(0, nl);
    } else {
      error_ = pid_ > 0 ? "dbus-daemon did not start (is it installed?)" : "no process for the bus";
    }
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus's address; empty when it did not start.
  const std::string& Address() const { return address_; }
  // Why it did not start; empty when it runs.
  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
  std::string error_;
};

}  // namespace lumora::testing

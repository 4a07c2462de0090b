// A temporary home folder for the integrations' tests, with the file helpers they share. Never
// the user's home: every path is built under the temporary folder.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/integrations/integration_log.h"
#include "app/integrations/integration_paths.h"

namespace lumora::app::testing {

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool anythingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string linkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

inline mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Collects the integrations' log lines while it lives.
class LogLines {
 public:
  LogLines() {
    setIntegrationLogSinkForTests([this](const std::string& line) {
      std::lock_guard hold(lock_);
      lines_.push_back(line);
    });
  }
  ~LogLines() { setIntegrationLogSinkForTests({}); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard hold(lock_);
    return lines_;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  bool hasPrefix(const std::string& prefix) const {
    for (const std::string& l : lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard hold(lock_);
    lines_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// A home folder of its own (with `folderName` in its path) and an executable bridge beside a
// stand-in app folder.
class TestHome {
 public:
  explicit TestHome(const std::string& folderName = "home") {
    home_ = dir_.path().toStdString() + "/" + folderName;
    mkdirs(home_);
    const std::string app = dir_.path().toStdString() + "/app";
    mkdirs(app);
    bridge_ = app + "/lumora-mcp";
    writeText(bridge_, "#!/bin/sh\nexit 0\n");
    ::chmod(bridge_.c_str(), 0755);
  }

  // Byte for byte, before the temporary folder goes: Qt cannot name a folder that is not UTF-8.
  ~TestHome() {
    ::nftw(
        root().c_str(),
        [](const char* path, const struct stat*, int, FTW* at) {
          if (at->level > 0) ::remove(path);
          return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
  }

  const std::string& home() const { return home_; }
  const std::string& bridge() const { return bridge_; }
  std::string root() const { return dir_.path().toStdString(); }
  IntegrationPaths paths() const { return IntegrationPaths::under(home_, bridge_); }

  // Byte for byte, so that a name which is not UTF-8 is made as it is given.
  static void mkdirs(const std::string& folder) {
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
      const std::string part = folder.substr(0, end);
      QVERIFY2(::mkdir(part.c_str(), 0755) == 0 || errno == EEXIST, part.c_str());
      if (end == std::string::npos) break;
    }
  }

 private:
  QTemporaryDir dir_;
  std::string home_;
  std::string bridge_;
};

}  // namespace lumora::app::testing

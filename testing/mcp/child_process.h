// A program started by a test with its standard input, output and error on pipes: lines in,
// lines out, its log, and its exit, each with a time limit. Killed if still running at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mcp/fd_line_reader.h"

namespace lumora::testing {

class ChildProcess {
 public:
  // `environment` entries ("NAME=value") are added to the test's own environment.
  ChildProcess(const std::string& path, const std::vector<std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Write(std::string_view data);
  void CloseInput();
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    return out_.ReadLine(limit);
  }
  std::string ReadOutputToEnd(std::chrono::milliseconds limit) { return out_.ReadToEnd(limit); }
  std::string ReadErrorToEnd(std::chrono::milliseconds limit) { return err_.ReadToEnd(limit); }
  // The exit status, or nothing when it still runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  FdLineReader out_{-1};
  FdLineReader err_{-1};
  std::optional<int> status_;
};

}  // namespace lumora::testing

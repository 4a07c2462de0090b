// Reads LF-ended lines from a pipe with a time limit per line, for tests that talk to a program
// over its standard streams.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace lumora::testing {

class FdLineReader {
 public:
  explicit FdLineReader(int fd) : fd_(fd) {}

  // The next line without its LF; nothing when the limit passes or the pipe ends first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  // Everything until the pipe ends, at most `limit` long.
  std::string ReadToEnd(std::chrono::milliseconds limit);
  bool AtEnd() const { return at_end_; }

 private:
  // Reads what is there within the time left; false when nothing came.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_;
  std::string buffer_;
  bool at_end_ = false;
};

}  // namespace lumora::testing

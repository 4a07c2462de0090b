// Collects the lines of the engine's trace channel while it lives, for tests that check what a
// component wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumora::testing {

class TraceRecorder {
 public:
  TraceRecorder();
  ~TraceRecorder();
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::vector<std::string> Lines() const;
  // Lines that contain `part`.
  std::vector<std::string> Matching(const std::string& part) const;

 private:
  class Listener;
  std::shared_ptr<Listener> listener_;
};

}  // namespace lumora::testing

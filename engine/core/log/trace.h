// The engine's diagnostic trace channel: components that have no log category of their own (the
// settings store, the light list's key check) write plain lines here, and whatever listens (the
// application log, once started) receives them. Without a listener the lines go nowhere.
#pragma once

#include <memory>
#include <string_view>

namespace lumora::core {

class ITraceListener {
 public:
  virtual ~ITraceListener() = default;
  // Part of a line; the line ends with the next WriteLine on the same thread.
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLine(std::string_view text) = 0;
};

class Trace {
 public:
  static void Write(std::string_view text);
  static void WriteLine(std::string_view text);

  static void AddListener(std::shared_ptr<ITraceListener> listener);
  static void RemoveListener(const std::shared_ptr<ITraceListener>& listener);
};

}  // namespace lumora::core

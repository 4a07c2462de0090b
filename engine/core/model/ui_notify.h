// The one rule by which controllers and view models raise notifications: handed to a UI
// dispatcher when one was given, else run at once on the calling thread.
#pragma once

#include <functional>

namespace lumora::core {

// Receives an action and runs it, for example on a UI thread.
using UiDispatcher = std::function<void(std::function<void()>)>;

struct UiNotify {
  // An empty action is an argument error naming "raise".
  static void Raise(const UiDispatcher& dispatcher, std::function<void()> action);
};

}  // namespace lumora::core

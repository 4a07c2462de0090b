/*
 * Rejects an empty action before choosing between dispatcher and direct call, so the error
 * surfaces on the raising thread.
 */
#include "engine/core/model/ui_notify.h"

#include "engine/core/model/argument_error.h"

namespace lumora::core {

void UiNotify::Raise(const UiDispatcher& dispatcher, std::function<void()> action) {
  if (!action) throw ArgumentNullError("raise");
  if (dispatcher) {
    dispatcher(std::move(action));
  } else {
    action();
  }
}

}  // namespace lumora::core

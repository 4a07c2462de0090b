/*
 * Raises a count when a send is entered and lowers it once when the scope is disposed. A scope
 * points at the counter without owning it, so the InFlightIntent must outlive its scopes.
 */
#include "engine/core/model/in_flight_intent.h"

namespace lumora::core {

InFlightIntent::Scope& InFlightIntent::Scope::operator=(Scope&& o) noexcept {
  if (this != &o) {
    // The send held until now is left first; otherwise its count would never be taken back.
    Dispose();
    counter_ = o.counter_;
    disposed_.store(o.disposed_.exchange(true));
    o.counter_ = nullptr;
  }
  return *this;
}

void InFlightIntent::Scope::Dispose() {
  // The exchange lets a single caller see false, so two threads disposing together still subtract
  // once.
  if (!disposed_.exchange(true) && counter_ != nullptr) counter_->fetch_sub(1);
}

InFlightIntent::Scope InFlightIntent::Enter() {
  count_.fetch_add(1);
  return Scope(&count_);
}

}  // namespace lumora::core

/*
 * Keeps a flow's values in a locked slot list and makes them current by swapping one thread-local
 * pointer. Reads and writes go to the installed state, or to the thread's own when none is
 * installed. Executors of one flow share reference-counted records: the first owns a copy of the
 * state, and those made from it by require or prefer point at that copy and keep it alive.
 */
#include "engine/base/runtime/flow.h"

namespace lumora::core {
namespace {
thread_local FlowState* t_installed = nullptr;

FlowState& ThreadState() {
  thread_local FlowState state;
  return state;
}
}  // namespace

FlowState::FlowState(const FlowState& o) {
  std::lock_guard lock(o.mu_);
  slots_ = o.slots_;
}

std::any FlowState::Get(const void* key) const {
  std::lock_guard lock(mu_);
  for (const auto& [k, v] : slots_) {
    if (k == key) return v;
  }
  return {};
}

void FlowState::Set(const void* key, std::any value) {
  std::lock_guard lock(mu_);
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->first == key) {
      if (value.has_value()) {
        it->second = std::move(value);
      } else {
        // erase invalidates the iterator, so the loop must end here; a key has at most one slot,
        // so nothing is left to find.
        slots_.erase(it);
      }
      return;
    }
  }
  if (value.has_value()) slots_.emplace_back(key, std::move(value));
}

FlowState& FlowState::Current() { return t_installed != nullptr ? *t_installed : ThreadState(); }

// Guards nest and must end in reverse order on the thread that made them, or a stale pointer stays
// installed.
FlowInstall::FlowInstall(FlowState* state) : previous_(t_installed) { t_installed = state; }
FlowInstall::~FlowInstall() { t_installed = previous_; }

struct FlowExecutor::Record : Shared {
  struct Own;
  struct Derived;
  Record(boost::asio::any_io_executor over, bool made_by_require)
      : Shared{.inner = std::move(over)}, derived(made_by_require) {}
  const bool derived;
};

// The first record of a flow keeps its state.
struct FlowExecutor::Record::Own : Record {
  Own(boost::asio::any_io_executor over, const FlowState& copied)
      : Record(std::move(over), false), own(copied) {
    state = &own;
  }
  FlowState own;
};

// One made by require or prefer holds the flow's first record, whose state it shares; it is
// the smaller of the two, and the one made for every tracked handler.
struct FlowExecutor::Record::Derived : Record {
  Derived(boost::asio::any_io_executor over, FlowExecutor origin)
      : Record(std::move(over), true), from(std::move(origin)) {
    state = &from.State();
  }
  FlowExecutor from;
};

FlowExecutor::FlowExecutor(boost::asio::any_io_executor inner, const FlowState& state)
    : record_(new Record::Own(std::move(inner), state)) {}

void FlowExecutor::Destroy(Shared* shared) noexcept {
  auto* record = static_cast<Record*>(shared);
  // Shared has no virtual destructor, so the flag must pick the exact type to delete.
  if (record->derived) {
    delete static_cast<Record::Derived*>(record);
  } else {
    delete static_cast<Record::Own*>(record);
  }
}

FlowExecutor FlowExecutor::Over(boost::asio::any_io_executor inner) const {
  if (inner == Inner()) return *this;
  // A derived record leads back to its origin, so require followed by prefer gives a record one
  // step from the first, not a chain.
  const auto* record = static_cast<const Record*>(record_);
  const FlowExecutor& origin =
      record->derived ? static_cast<const Record::Derived*>(record)->from : *this;
  return FlowExecutor(new Record::Derived(std::move(inner), origin));
}

boost::asio::any_io_executor Unwrapped(const boost::asio::any_io_executor& ex) {
  boost::asio::any_io_executor current = ex;
  while (const auto* flow = current.target<FlowExecutor>()) {
    // flow points into current, so the inner executor is copied out before the assignment destroys
    // what it was read from.
    boost::asio::any_io_executor inner = flow->Inner();
    current = std::move(inner);
  }
  return current;
}

boost::asio::any_io_executor InCurrentFlow(const boost::asio::any_io_executor& ex) {
  return FlowExecutor(Unwrapped(ex), FlowState::Current());
}

}  // namespace lumora::core

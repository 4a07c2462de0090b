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
        slots_.erase(it);
      }
      return;
    }
  }
  if (value.has_value()) slots_.emplace_back(key, std::move(value));
}

FlowState& FlowState::Current() { return t_installed != nullptr ? *t_installed : ThreadState(); }

FlowInstall::FlowInstall(FlowState* state) : previous_(t_installed) { t_installed = state; }
FlowInstall::~FlowInstall() { t_installed = previous_; }

// A record made by require or prefer holds the flow's first record, whose state it shares.
struct FlowExecutor::Record : Shared {
  Record(boost::asio::any_io_executor over, const FlowState& copied)
      : Shared{.inner = std::move(over)}, own(std::in_place, copied) {
    state = &*own;
  }
  Record(boost::asio::any_io_executor over, FlowExecutor origin)
      : Shared{.inner = std::move(over)}, from(std::move(origin)) {
    state = &from->State();
  }

  std::optional<FlowExecutor> from;
  std::optional<FlowState> own;
};

FlowExecutor::FlowExecutor(boost::asio::any_io_executor inner, const FlowState& state)
    : record_(new Record(std::move(inner), state)) {}

void FlowExecutor::Destroy(Shared* record) noexcept { delete static_cast<Record*>(record); }

FlowExecutor FlowExecutor::Over(boost::asio::any_io_executor inner) const {
  if (inner == Inner()) return *this;
  const auto& from = static_cast<const Record*>(record_)->from;
  return FlowExecutor(new Record(std::move(inner), from ? *from : *this));
}

boost::asio::any_io_executor Unwrapped(const boost::asio::any_io_executor& ex) {
  boost::asio::any_io_executor current = ex;
  while (const auto* flow = current.target<FlowExecutor>()) {
    boost::asio::any_io_executor inner = flow->Inner();
    current = std::move(inner);
  }
  return current;
}

boost::asio::any_io_executor InCurrentFlow(const boost::asio::any_io_executor& ex) {
  return FlowExecutor(Unwrapped(ex), FlowState::Current());
}

}  // namespace lumora::core

/*
 * Hands out saved connections by index from a private copy, so the list may change while a caller
 * walks it. Count swaps in a new copy under the mutex, and At reads whichever copy it picked up
 * there. Forget runs as a background task; the list's change event reaches the callback but leaves
 * the copy alone until the next Count.
 */
#include "engine/native/capi/connection_adapter.h"

#include <string>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/core/log/trace.h"
#include "engine/native/capi/guard.h"

namespace lumora::capi {
namespace {

// Both parameters are taken by value, so the coroutine keeps the list alive and the id readable
// after Forget has returned.
core::Task<void> ForgetAsync(std::shared_ptr<core::SavedConnectionList> list, std::string id) {
  try {
    co_await list->ForgetAsync(std::move(id));
  } catch (const core::OperationCanceled&) {
    // The engine is going away.
  } catch (...) {
    core::Trace::WriteLine("[Connections] forget faulted: " +
                           Guard::Describe(std::current_exception()));
  }
}

}  // namespace

// The first snapshot is an empty vector, not null, because At dereferences it even before any
// Count.
ConnectionAdapter::ConnectionAdapter(std::shared_ptr<core::SavedConnectionList> list,
                                     core::TaskScope& tasks)
    : list_(std::move(list)),
      tasks_(tasks),
      snapshot_(std::make_shared<const std::vector<core::SavedConnection>>()) {
  changed_ = list_->SubscribeChanged([this] { RaiseChanged(); });
}

void ConnectionAdapter::SetCallback(Notify callback) {
  callback_.store(callback, std::memory_order_release);
}

std::int32_t ConnectionAdapter::Count() {
  auto next = std::make_shared<const std::vector<core::SavedConnection>>(list_->Snapshot());
  const auto length = static_cast<std::int32_t>(next->size());
  std::lock_guard lock(mu_);
  snapshot_ = std::move(next);
  return length;
}

std::optional<core::SavedConnection> ConnectionAdapter::At(std::int32_t index) const {
  Snapshot snapshot;
  {
    std::lock_guard lock(mu_);
    snapshot = snapshot_;
  }
  // Negatives are refused before the cast, which would turn -1 into a huge unsigned number.
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot->size()) return std::nullopt;
  return (*snapshot)[static_cast<std::size_t>(index)];
}

void ConnectionAdapter::Forget(std::string_view id) {
  tasks_.Start(ForgetAsync(list_, std::string(id)), "forget a connection");
}

void ConnectionAdapter::RaiseChanged() const {
  if (const Notify fn = callback_.load(std::memory_order_acquire)) fn();
}

}  // namespace lumora::capi

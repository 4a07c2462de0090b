#include "engine/native/capi/connection_adapter.h"

#include <string>
#include <utility>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/trace.h"
#include "engine/native/capi/guard.h"

namespace lumora::capi {
namespace {

core::Task<bool> ForgetAsync(std::shared_ptr<core::SavedConnectionList> list, std::string id) {
  co_return co_await list->ForgetAsync(std::move(id));
}

}  // namespace

ConnectionAdapter::ConnectionAdapter(std::shared_ptr<core::SavedConnectionList> list,
                                     core::Executor executor)
    : list_(std::move(list)),
      executor_(std::move(executor)),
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
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot->size()) return std::nullopt;
  return (*snapshot)[static_cast<std::size_t>(index)];
}

void ConnectionAdapter::Forget(std::string_view id) {
  core::Spawn(executor_, ForgetAsync(list_, std::string(id)), [](std::exception_ptr error, bool) {
    if (error) core::Trace::WriteLine("[Connections] forget faulted: " + Guard::Describe(error));
  });
}

void ConnectionAdapter::RaiseChanged() const {
  if (const Notify fn = callback_.load(std::memory_order_acquire)) fn();
}

}  // namespace lumora::capi

// The facade's handle on a maker's provider: no start once disposal began, so no loop outlives the
// provider. A maker whose start or disposal does more overrides StartInner or DisposeInnerAsync;
// the removal and saved-connection parts forward to the provider.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/links/i_connection_provider.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/lights/maker.h"

namespace lumora::lights::kit {

enum class InnerStart {
  // Under the handle's lock, for a start that only starts tasks: disposal cannot begin between
  // the check and the start.
  kUnderLock,
  // After the check, outside the lock, for a start that calls out (a scanner that reports at
  // once); the provider refuses a start once its own disposal began.
  kAfterCheck,
};

template <class Provider, const char* kName, InnerStart kStart = InnerStart::kUnderLock>
class ProviderHandle : public ILightProvider {
 public:
  explicit ProviderHandle(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) {}

  std::string_view Name() const override { return kName; }

  void Start() override {
    std::unique_lock lock(mu_);
    if (disposing_) return;
    if constexpr (kStart == InnerStart::kAfterCheck) lock.unlock();
    StartInner();
  }

  core::Task<void> DisposeAsync() override {
    {
      std::lock_guard lock(mu_);
      disposing_ = true;
    }
    co_await DisposeInnerAsync();
  }

  Provider& Inner() const { return *provider_; }

 protected:
  // A provider without a Start of its own is started by the maker's override.
  virtual void StartInner() {
    if constexpr (requires(Provider & p) { p.Start(); }) {
      provider_->Start();
    } else {
      throw std::logic_error("the maker's handle starts its provider");
    }
  }
  virtual core::Task<void> DisposeInnerAsync() { return provider_->DisposeAsync(); }

  const std::shared_ptr<Provider> provider_;

 private:
  std::mutex mu_;
  bool disposing_ = false;
};

// A handle whose provider also forgets a light on the user's request.
template <class Provider, const char* kName, InnerStart kStart = InnerStart::kUnderLock>
class RemovableProviderHandle : public ProviderHandle<Provider, kName, kStart>,
                                public core::IRemovableLightProvider {
 public:
  using ProviderHandle<Provider, kName, kStart>::ProviderHandle;

  core::Task<bool> TryRemoveLightAsync(std::string light_id) override {
    return this->provider_->TryRemoveLightAsync(std::move(light_id));
  }
};

// A handle whose provider also lists its saved hubs; `Forget` is the provider's own forget.
template <class Provider, const char* kName, core::Task<bool> (Provider::*Forget)(std::string)>
class SavedHubHandle final : public RemovableProviderHandle<Provider, kName>,
                             public core::IConnectionProvider {
 public:
  using RemovableProviderHandle<Provider, kName>::RemovableProviderHandle;

  std::vector<core::SavedConnection> SavedConnections() const override {
    return this->provider_->SavedConnections();
  }
  core::Event<>& SavedConnectionsChanged() override {
    return this->provider_->SavedConnectionsChanged();
  }
  core::Task<bool> ForgetAsync(std::string id) override {
    return ((*this->provider_).*Forget)(std::move(id));
  }
};

}  // namespace lumora::lights::kit

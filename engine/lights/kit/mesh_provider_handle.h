// The facade's handle on a Bluetooth mesh maker's provider (amaran, Godox): the provider's start
// runs once, in the handle's scope, its failure traced; nothing starts once disposal began, and
// disposal ends the start, then the provider, then the mesh sequence store's writes in flight.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/log/trace.h"
#include "engine/lights/kit/provider_handle.h"

namespace lumora::lights::kit {

struct MeshStartNames {
  std::string task;                                // "godox start": the start task's name
  std::string failed;                              // "[godox] start failed: ", before the text
  std::string (*text)(const std::exception_ptr&);  // the maker's text of a failure
};

// `Sequences` is the maker's mesh sequence store (a DisposeAsync).
template <class Provider, const char* kName, class Sequences>
class MeshProviderHandle final
    : public RemovableProviderHandle<Provider, kName, InnerStart::kAfterCheck> {
 public:
  MeshProviderHandle(std::shared_ptr<Provider> provider, std::shared_ptr<Sequences> sequences,
                     core::Executor executor, MeshStartNames names)
      : RemovableProviderHandle<Provider, kName, InnerStart::kAfterCheck>(std::move(provider)),
        sequences_(std::move(sequences)),
        names_(std::move(names)),
        scope_(std::move(executor)) {}

  // Cancelled when disposal begins; the pairing flows stop on it.
  core::CancellationToken StopToken() const { return scope_.Token(); }

 private:
  void StartInner() override {
    if (started_.exchange(true)) return;
    scope_.Start(StartLogged(this->provider_, names_), names_.task);
  }

  core::Task<void> DisposeInnerAsync() override {
    co_await scope_.DisposeAsync();
    co_await this->provider_->DisposeAsync();
    co_await sequences_->DisposeAsync();
  }

  static core::Task<void> StartLogged(std::shared_ptr<Provider> provider, MeshStartNames names) {
    std::exception_ptr failure;
    try {
      co_await provider->StartAsync();
    } catch (const core::OperationCanceled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) core::Trace::WriteLine(names.failed + names.text(failure));
  }

  const std::shared_ptr<Sequences> sequences_;
  const MeshStartNames names_;
  std::atomic<bool> started_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::lights::kit

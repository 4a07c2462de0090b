#include "engine/lights/tuya/tuya_cloud_import.h"

#include <boost/core/demangle.hpp>
#include <exception>
#include <typeinfo>
#include <utility>

#include "engine/core/log/trace.h"

namespace lumora::tuya {

std::string TuyaCloudImport::Snapshot::Message() const {
  if (!Outcome) return {};
  return Outcome->Message() + (Mock ? kMockSuffix : "");
}

TuyaCloudImport::TuyaCloudImport(core::TaskScope& scope, std::function<void()> changed)
    : scope_(scope), changed_(std::move(changed)) {}

void TuyaCloudImport::Find(std::string access_id, std::string access_secret, bool mock,
                           Fetch fetch) {
  auto source = std::make_shared<core::CancellationSource>();
  std::shared_ptr<core::CancellationSource> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(running_, source);
    outcome_.reset();
    mock_ = mock;
  }
  if (previous) previous->Cancel();
  if (changed_) changed_();
  auto run = [](std::shared_ptr<TuyaCloudImport> self,
                std::shared_ptr<core::CancellationSource> source, Fetch fetch, std::string id,
                std::string secret) -> core::Task<void> {
    std::optional<TuyaCloudResult> result;
    std::string failure;
    try {
      result = co_await fetch(std::move(id), std::move(secret), source->Token());
    } catch (const core::OperationCanceled&) {
      failure = "OperationCanceled";
    } catch (const std::exception& e) {
      failure = boost::core::demangle(typeid(e).name());
      core::Trace::WriteLine("[Tuya] cloud find faulted: " + failure + ": " + e.what());
    }
    self->Found(source, std::move(result), failure);
  };
  scope_.Start(run(shared_from_this(), source, std::move(fetch), std::move(access_id),
                   std::move(access_secret)),
               "Tuya cloud find");
}

void TuyaCloudImport::Found(const std::shared_ptr<core::CancellationSource>& source,
                            std::optional<TuyaCloudResult> result, const std::string& failure) {
  {
    std::lock_guard lock(mu_);
    if (running_ != source) return;
    running_.reset();
    outcome_ = result ? std::move(*result)
                      : TuyaCloudResult{.Problem = TuyaCloudProblem::Other, .Detail = failure};
  }
  if (changed_) changed_();
}

void TuyaCloudImport::Cancel() {
  std::shared_ptr<core::CancellationSource> running;
  {
    std::lock_guard lock(mu_);
    running = std::exchange(running_, nullptr);
  }
  if (!running) return;
  running->Cancel();
  if (changed_) changed_();
}

TuyaCloudImport::Snapshot TuyaCloudImport::Read() const {
  std::lock_guard lock(mu_);
  return {.State = running_ ? 1 : outcome_ ? 2 : 0, .Outcome = outcome_, .Mock = mock_};
}

}  // namespace lumora::tuya

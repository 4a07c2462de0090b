// The cloud page's one import at a time: a find supersedes the running fetch, cancel drops it,
// and only the fetch that is still the running one may publish its outcome. The change callback
// is called after the lock is released.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/lights/tuya/tuya_cloud.h"

namespace lumora::tuya {

class TuyaCloudImport : public std::enable_shared_from_this<TuyaCloudImport> {
 public:
  using Fetch = std::function<core::Task<TuyaCloudResult>(
      std::string access_id, std::string access_secret, core::CancellationToken token)>;
  static constexpr char kMockSuffix[] = " Mock pairing is on. No light was contacted.";

  // 0 nothing yet, 1 a fetch is running, 2 an outcome is present.
  struct Snapshot {
    int State = 0;
    std::optional<TuyaCloudResult> Outcome;
    bool Mock = false;
    // The outcome's message, with the mock note when its fetch ran with mock pairing on.
    std::string Message() const;
  };

  // The fetches run in `scope`; each keeps the import alive until it ends. Made shared.
  TuyaCloudImport(core::TaskScope& scope, std::function<void()> changed);

  void Find(std::string access_id, std::string access_secret, bool mock, Fetch fetch);
  void Cancel();
  Snapshot Read() const;

 private:
  void Found(const std::shared_ptr<core::CancellationSource>& source,
             std::optional<TuyaCloudResult> result, const std::string& failure);

  core::TaskScope& scope_;
  const std::function<void()> changed_;
  mutable std::mutex mu_;
  std::shared_ptr<core::CancellationSource> running_;
  std::optional<TuyaCloudResult> outcome_;
  bool mock_ = false;
};

}  // namespace lumora::tuya

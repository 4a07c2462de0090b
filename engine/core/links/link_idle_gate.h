// Decides for one link, from the engine's link activity and the link's idle policy, how long the
// link may still stay up, and offers the two waits of a link's run loop: until the release is
// due (while connected) and until the link is wanted again (while released).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class LinkIdleGate {
 public:
  using LightIds = std::function<std::vector<std::string>()>;
  using Predicate = std::function<bool()>;

  static constexpr Duration kBackgroundRelease = std::chrono::seconds(5);
  static constexpr Duration kBackgroundRecheck = std::chrono::seconds(1);

  // `light_ids` lists the lights the link carries, `is_on` says whether one of them is on;
  // `has_pending_writes` may be empty. A missing activity or function is an argument error
  // naming "activity", "lightIds" or "isOn".
  LinkIdleGate(std::shared_ptr<LightLinkActivity> activity, IdleReleasePolicy policy,
               LightIds light_ids, Predicate is_on, Predicate has_pending_writes = {});

  // None: no release is planned now; zero or negative: the release is due.
  std::optional<Duration> TimeUntilRelease() const;

  // True when the release became due; false when the link ended or the wait was cancelled.
  // `link_ended` is the token that fires when the link goes away; one that can never fire is an
  // argument error naming "linkEnded".
  Task<bool> WaitUntilReleaseDueAsync(CancellationToken link_ended, CancellationToken cancellation);

  // The gate must outlive both waits.
  // Completes once the link is wanted again; answers whether it had to wait at all. Cancellation
  // throws OperationCanceled.
  Task<bool> WaitForDemandAsync(CancellationToken cancellation);

  const IdleReleasePolicy& Policy() const { return policy_; }

 private:
  struct Waker;
  bool Carries(const std::optional<std::string>& light_id) const;

  const std::shared_ptr<LightLinkActivity> activity_;
  const IdleReleasePolicy policy_;
  const LightIds light_ids_;
  const Predicate is_on_;
  const Predicate has_pending_writes_;
};

}  // namespace lumora::core

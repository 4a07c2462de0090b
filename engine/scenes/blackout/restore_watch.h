// Follows the room while a restore is pending: a light seen off that is on again drops the
// restore (restoring would fight the user), and as long as the room still looks as it did the
// watch names the scene or look a restore would bring back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/light_manager.h"
#include "engine/scenes/restore_target.h"

namespace lumora::scenes {

class RestoreWatch : public std::enable_shared_from_this<RestoreWatch> {
 public:
  using Action = std::function<void()>;

  // Captures the room now, before anything is switched off.
  static std::shared_ptr<RestoreWatch> Create(const std::optional<RestoreTarget>& target,
                                              core::LightManager& lights,
                                              const core::LightList& present,
                                              const core::LightList& switching_off,
                                              Action invalidated, Action lit_again);
  ~RestoreWatch();
  RestoreWatch(const RestoreWatch&) = delete;
  RestoreWatch& operator=(const RestoreWatch&) = delete;

  // After a change of the light list: follows new lights, forgets gone ones.
  void CheckRoom();
  bool LitSinceSeenOff();
  // None once the room changed or the backlight match was invalidated.
  std::optional<std::string> MatchingName();
  void Invalidate();
  void Dispose();
  // The reactivation of the target, when it had one.
  void Reactivate() const;

  static bool Matches(const core::ILight& light, const core::LightIntent& captured);

 private:
  struct Followed {
    std::shared_ptr<core::ILight> light;
    core::Subscription subscription;
  };

  RestoreWatch(core::LightManager& lights, Action invalidated, Action lit_again);
  void Follow(const std::shared_ptr<core::ILight>& light, core::Subscription& into);
  void LightChanged(const std::shared_ptr<core::ILight>& light);
  bool LitInRoomLocked(const core::LightList& present) const;

  core::LightManager& lights_;
  const Action invalidated_;
  const Action lit_again_;
  std::shared_ptr<SceneBacklightMatch> match_;
  std::shared_ptr<const RestoreTarget::Action> reactivation_;
  core::Subscription match_subscription_;

  mutable std::mutex mu_;
  std::optional<std::string> matching_name_;
  bool disposed_ = false;
  std::map<const core::ILight*, core::LightIntent> captured_;
  std::map<const core::ILight*, Followed> captured_lights_;
  std::map<const core::ILight*, Followed> joined_;
  std::set<const core::ILight*> seen_off_;
};

}  // namespace lumora::scenes

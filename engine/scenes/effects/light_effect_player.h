// Plays effects on lights through their passing output: one worker per light, at most one request
// playing and one waiting per light, a newer request cutting the older short, and every light put
// back (colour first, then its stored output) whatever ended the gesture. Nothing is saved.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/light_intent.h"
#include "engine/scenes/effects/light_effect.h"

namespace lumora::scenes {

class LightEffectPlayer {
 public:
  // Each of wearing a colour and putting the light back has this long.
  static constexpr std::chrono::milliseconds kStepLimit{1500};
  static constexpr std::chrono::milliseconds kShutdownLimit{2000};

  using Started = std::function<void()>;

  // Pumps run on `executor`; every wait and time limit uses `clock`.
  LightEffectPlayer(core::IClock& clock, core::Executor executor);
  ~LightEffectPlayer();
  LightEffectPlayer(const LightEffectPlayer&) = delete;
  LightEffectPlayer& operator=(const LightEffectPlayer&) = delete;

  // Completes with how the request ended; after a permanent cut at once with Cancelled. A null
  // light or effect is an argument error.
  core::Completion<EffectPlayback> PlayAsync(std::shared_ptr<core::ILight> light,
                                             const LightEffect* effect,
                                             std::optional<EffectColour> colour,
                                             core::CancellationToken cancellation, Started started);
  // Stops every worker; true when every pump ended within the limit (a limit of zero or less
  // answers at once whether they all had). A permanent cut refuses every later request.
  core::Task<bool> CutAllAsync(core::Duration limit, bool permanently);
  // A permanent cut with the shutdown limit, then the pumps are joined.
  core::Task<void> DisposeAsync();

  static std::chrono::milliseconds IntervalFor(core::Connectivity connectivity);

 private:
  class Worker;

  core::IClock& clock_;
  core::Executor executor_;
  core::TaskScope scope_;
  std::mutex mu_;
  bool disposed_ = false;
  std::map<std::string, std::shared_ptr<Worker>> workers_;
};

}  // namespace lumora::scenes

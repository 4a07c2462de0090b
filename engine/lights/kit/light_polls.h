// The polls of a provider that reads its lights' state at each tick (Elgato, WLED): at most a
// fixed number run at once, and never two of one light; a light whose poll still runs is passed
// over at the next tick. Each poll runs in the provider's task scope, so its disposal ends them.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

#include "engine/base/runtime/async_slots.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"

namespace lumora::lights::kit {

class LightPolls {
 public:
  explicit LightPolls(int slots) : slots_(slots) {}

  // Starts `poll` of the light `id` in `scope` (named `name`) unless one of that light runs.
  // The poll begins once a slot is free; it is dropped unrun when `token` fires first. It must
  // not fail.
  void Start(core::TaskScope& scope, const std::string& id, core::Task<void> poll,
             core::CancellationToken token, const std::string& name);
  // How many polls have ended, run or dropped, so that a test waits for one to end.
  std::size_t Ended() const;

 private:
  core::Task<void> Run(std::string id, core::Task<void> poll, core::CancellationToken token);

  core::AsyncSlots slots_;
  mutable std::mutex mu_;
  std::set<std::string> running_;
  std::size_t ended_ = 0;
};

}  // namespace lumora::lights::kit

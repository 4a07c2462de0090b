// A light controller for tests of what writes lights in order (scene requests, drafts, the
// preview): every write is listed when it starts, can be held until the test releases it, and
// when it ends the controller shows the intent resolved against its capabilities, as a light that
// accepted the write would. Several controllers may share one WriteList to show how their writes
// interleave.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/core/model/i_light_controller.h"

namespace lumora::testing {

struct HeldWrite {
  std::string controller_id;
  core::LightIntent intent;

  friend bool operator==(const HeldWrite&, const HeldWrite&) = default;
};

std::ostream& operator<<(std::ostream& out, const HeldWrite& write);

// Writes in the order they started, across the controllers that share the list.
class WriteList {
 public:
  void Add(HeldWrite write);
  std::vector<HeldWrite> Writes() const;
  // "id: intent" per write.
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<HeldWrite> writes_;
};

class HeldWriteController final : public core::ILightController {
 public:
  HeldWriteController(std::string id, core::LightCapabilities capabilities,
                      core::LightControlState state = {}, std::string name = "",
                      std::shared_ptr<WriteList> list = nullptr);

  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  core::LightCapabilities Capabilities() const override { return capabilities_; }
  core::LightControlState State() const override;
  // Listed at once; held while holding is on (a cancelled token ends the wait with
  // OperationCanceled); then shows the resolved intent, raises "State" and answers the state.
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }

  // Later writes wait until released.
  void Hold();
  // Lets every held write go on, in the order they started, and stops holding.
  void Release();
  std::size_t HeldCount() const;
  // Waits in real time (bounded) until at least n writes are held: for tests on a thread pool.
  bool WaitForHeld(std::size_t n,
                   std::chrono::milliseconds real_timeout = std::chrono::seconds(5)) const;

  // The next write fails with `error` once it is released, changing nothing.
  void FailNext(std::exception_ptr error);
  // The device reports a state of its own: stored, then "State".
  void SetState(core::LightControlState state);

  // This controller's writes in the order they started.
  std::vector<core::LightIntent> Writes() const;
  const std::shared_ptr<WriteList>& List() const { return list_; }

 private:
  const std::string id_;
  const std::string name_;
  const core::LightCapabilities capabilities_;
  const std::shared_ptr<WriteList> list_;
  mutable std::mutex mu_;
  mutable std::condition_variable held_changed_;
  core::LightControlState state_;
  bool holding_ = false;
  std::deque<core::Completion<>> held_;
  std::vector<std::exception_ptr> failures_;
  std::vector<core::LightIntent> writes_;
  core::Event<std::string> property_changed_;
};

}  // namespace lumora::testing

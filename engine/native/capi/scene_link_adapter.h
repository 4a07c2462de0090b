// The scene links and the on-screen lights as the C interface sees them: start and stop, each
// source's status line, fix-it step, choices and toggles (prompts and choices as JSON), the
// scene-links-changed notification, and the screen sync. Linked scenes are applied as the app's
// own applies are, so their settled lights are announced.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/facade/engine_facade.h"
#include "engine/native/capi/callback_slots.h"
#include "engine/native/capi/scene_adapter.h"

namespace lumora::capi {

class SceneLinkAdapter {
 public:
  using Notify = CallbackSlots::Notify;

  // The facade and the scene adapter must outlive the adapter. Hands the facade the scene
  // adapter's apply for the links, and follows the links' changes from now on.
  SceneLinkAdapter(facade::EngineFacade& facade, SceneAdapter& scenes);
  ~SceneLinkAdapter();
  SceneLinkAdapter(const SceneLinkAdapter&) = delete;
  SceneLinkAdapter& operator=(const SceneLinkAdapter&) = delete;

  void Start();
  // Blocks until the links stopped; a later call joins the first one's stop.
  void Stop();
  // The latest registration wins; null switches it off. Calls are posted to the callback strand.
  void SetChangedCallback(Notify callback);

  bool Supported(std::int32_t source) const;
  std::string StatusText(std::int32_t source) const;
  std::string ActionText(std::int32_t source) const;
  // The prompt as JSON, or "" when there is none.
  std::string RunAction(std::int32_t source, std::string_view action_id);
  std::string Choices(std::int32_t source, std::string_view scene_id) const;
  void Toggle(std::int32_t source, std::string_view scene_id, std::string_view external_id);

  static std::string PromptJson(const scenes::links::SceneLinkPrompt& prompt);
  static std::string ChoicesJson(const std::vector<scenes::links::SceneLinkChoice>& choices);

 private:
  facade::EngineFacade& facade_;
  // Shared with the posted calls, which may run after the adapter is gone.
  const std::shared_ptr<std::atomic<Notify>> changed_callback_;
  core::Subscription changed_subscription_;
};

}  // namespace lumora::capi

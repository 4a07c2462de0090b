/*
 * Passes start, stop, queries and toggles from the C interface to the facade's scene links, and
 * turns prompts and choices into JSON text. Construction wires two paths: the links apply a scene
 * through the scene adapter, and a change of the links posts the registered function pointer to
 * the callback strand. That pointer sits in one shared atomic slot, which a registration
 * overwrites and posted calls read. Teardown has a fixed order: stop the links, drop the
 * subscription, then take the applier back.
 */
#include "engine/native/capi/scene_link_adapter.h"

#include <boost/asio/post.hpp>
#include <utility>

#include "engine/base/json/json_writer.h"
#include "engine/base/runtime/runtime.h"

namespace lumora::capi {

SceneLinkAdapter::SceneLinkAdapter(facade::EngineFacade& facade, SceneAdapter& scenes)
    : facade_(facade), changed_callback_(std::make_shared<std::atomic<Notify>>(nullptr)) {
  facade_.SetSceneApplier(
      [&scenes](const std::string& scene_id) { return scenes.SceneApply(scene_id); });
  // The handler captures the slot and the strand by value and not the adapter, so a call still
  // queued on the strand touches nothing that the destructor frees.
  changed_subscription_ = facade_.SceneLinks().Changed().Subscribe(
      [slot = changed_callback_, strand = facade_.CallbackStrand()] {
        // With no callback registered nothing is posted. The slot is loaded again inside the
        // posted call, because the callback can be replaced or cleared while that call waits its
        // turn.
        if (slot->load() == nullptr) return;
        boost::asio::post(strand, [slot] {
          if (const Notify callback = slot->load()) callback();
        });
      });
}

SceneLinkAdapter::~SceneLinkAdapter() {
  // Applications already started reach the scene adapter; the stop waits for them.
  try {
    Stop();
  } catch (const std::exception&) {
    // The stop is bounded and logs what it gave up on.
  }
  changed_subscription_.Reset();
  // The applier holds a plain reference to the scene adapter, so an empty one replaces it before
  // that adapter may be destroyed.
  facade_.SetSceneApplier({});
}

void SceneLinkAdapter::Start() { facade_.SceneLinks().Start(); }

void SceneLinkAdapter::Stop() {
  core::BlockOn(facade_.Executor(), facade_.SceneLinks().StopAsync());
}

void SceneLinkAdapter::SetChangedCallback(Notify callback) { changed_callback_->store(callback); }

bool SceneLinkAdapter::Supported(std::int32_t source) const {
  return facade_.SceneLinks().Supports(source);
}

std::string SceneLinkAdapter::StatusText(std::int32_t source) const {
  return facade_.SceneLinks().StatusText(source);
}

std::string SceneLinkAdapter::ActionText(std::int32_t source) const {
  return facade_.SceneLinks().ActionText(source);
}

std::string SceneLinkAdapter::RunAction(std::int32_t source, std::string_view action_id) {
  const auto prompt = facade_.SceneLinks().RunAction(source, std::string(action_id));
  // A prompt whose texts are all empty is still written as an object, so "" can only mean that
  // there is no prompt.
  return prompt ? PromptJson(*prompt) : std::string();
}

std::string SceneLinkAdapter::Choices(std::int32_t source, std::string_view scene_id) const {
  return ChoicesJson(facade_.SceneLinks().Choices(source, std::string(scene_id)));
}

void SceneLinkAdapter::Toggle(std::int32_t source, std::string_view scene_id,
                              std::string_view external_id) {
  facade_.SceneLinks().Toggle(source, std::string(scene_id), std::string(external_id));
}

std::string SceneLinkAdapter::PromptJson(const scenes::links::SceneLinkPrompt& prompt) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("id").String(prompt.Id);
  w.Key("title").String(prompt.Title);
  w.Key("message").String(prompt.Message);
  w.Key("action").String(prompt.ActionText);
  w.Key("close").String(prompt.CloseText);
  w.EndObject();
  return w.Take();
}

std::string SceneLinkAdapter::ChoicesJson(
    const std::vector<scenes::links::SceneLinkChoice>& choices) {
  json::JsonWriter w;
  w.BeginArray();
  for (const auto& choice : choices) {
    w.BeginObject();
    w.Key("id").String(choice.Id);
    w.Key("name").String(choice.Name);
    w.Key("linked").Bool(choice.Linked);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

}  // namespace lumora::capi

/*
 * Keeps the links between scenes of outside programs and Lumora's own scenes, and applies the
 * linked scene when the outside program switches. Each source has a loop that runs one connection
 * after another; its reports pass through SourceState to OnCatalogue, OnCurrent and OnRenamed,
 * which update that state under mu_. The methods that take a source number read or change the same
 * state under the same lock. Links are saved while the lock is held, but changed_ is raised and
 * scenes are applied after it is released. Start begins the loops once, and StopAsync ends them
 * for good.
 */
#include "engine/scenes/links/scene_link_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_change_context.h"

namespace lumora::scenes::links {
namespace {

constexpr std::string_view kCategory = "scene-links";
constexpr auto kRetryWait = std::chrono::seconds(3);
// Takes the place of kRetryWait after AuthFailed, so a refused password is tried again after 30
// seconds and not after 3.
constexpr auto kAuthFailedWait = std::chrono::seconds(30);
// RunStop waits up to this long for the loops together, then up to kApplyWait for the applications
// together, so about 12 seconds at most.
constexpr std::chrono::milliseconds kLoopWait{2000};
constexpr std::chrono::milliseconds kApplyWait{10000};

const std::string kSteps =
    "1. In OBS, choose Tools > WebSocket Server Settings.\n"
    "2. Select Enable WebSocket server.\n"
    "3. Click OK.";

// A ListenerFault's what() is one general sentence; the cause is in its inner text.
std::string ErrorText(const std::exception& e) {
  if (const auto* fault = dynamic_cast<const ListenerFault*>(&e)) return fault->InnerText();
  return e.what();
}

}  // namespace

// A prompt's Id comes back to RunAction as action_id. kStepsId is not accepted there, and its
// prompt has no action text.
const std::string SceneLinkService::kTurnOnId = "obs-turn-on";
const std::string SceneLinkService::kRestartId = "obs-restart";
const std::string SceneLinkService::kStepsId = "obs-steps";

// Both the listener handed to a source and the record of what that source last reported. mu_
// guards the fields that change; Source stays the same for the object's life.
class SceneLinkService::SourceState final : public ISceneSourceListener {
 public:
  SourceState(SceneLinkService& service, std::shared_ptr<ISceneSource> source,
              std::vector<SceneLink> links)
      : service_(service), Source(std::move(source)), Links(std::move(links)) {}

  void Catalogue(const std::vector<ExternalScene>& scenes) override {
    Guard([&] { service_.OnCatalogue(*this, scenes); });
  }
  void Current(const std::string& external_id, bool force) override {
    Guard([&] { service_.OnCurrent(*this, external_id, force); });
  }
  void Renamed(const std::string& old_id, const std::string& new_id,
               const std::string& new_name) override {
    Guard([&] { service_.OnRenamed(*this, old_id, new_id, new_name); });
  }

  SceneLinkService& service_;
  const std::shared_ptr<ISceneSource> Source;
  // Toggle replaces the link of an external id and adds no second one, so an external scene leads
  // to one scene, while several external scenes may share a SceneId.
  std::vector<SceneLink> Links;
  std::vector<ExternalScene> Scenes;
  // Empty until a connection reports its first current scene. OnCurrent needs that to tell a
  // switch from the state found on connecting.
  std::optional<std::string> CurrentId;
  SceneLinkStatus Status = SceneLinkStatus::NotRunning;

 private:
  // Wraps whatever a report throws, even an OperationCanceled, so that RunLoop sees it as a fault
  // with its text and not as a cancelled run.
  template <class F>
  static void Guard(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      throw ListenerFault(std::current_exception(), e.what());
    } catch (...) {
      throw ListenerFault(std::current_exception(), "unknown error");
    }
  }
};

SceneLinkService::SceneLinkService(SceneIds scene_ids, core::Event<>& scenes_changed,
                                   std::shared_ptr<core::ISettingsService> settings,
                                   ApplyOperation apply,
                                   std::vector<std::shared_ptr<ISceneSource>> sources,
                                   std::shared_ptr<IObsControl> obs_control, core::IClock& clock,
                                   core::Executor executor)
    : scene_ids_(std::move(scene_ids)),
      store_(std::move(settings)),
      apply_(std::move(apply)),
      obs_control_(std::move(obs_control)),
      clock_(clock),
      scope_(std::move(executor)) {
  // The parameters have been moved from by now, so the members are checked.
  if (!scene_ids_) throw core::ArgumentNullError("scene_ids");
  if (!apply_) throw core::ArgumentNullError("apply");
  for (auto& source : sources) {
    if (!source) throw core::ArgumentNullError("sources");
    const auto kind = source->Kind();
    // The first source of a kind wins and a later one is dropped, as states_ has one entry per
    // kind.
    if (states_.contains(kind)) continue;
    auto links = store_.Load(kind);
    states_.emplace(kind,
                    std::make_unique<SourceState>(*this, std::move(source), std::move(links)));
  }
  // Subscribed last, so that the callback finds states_ filled.
  prune_subscription_ = scenes_changed.Subscribe([this] { PruneDeletedScenes(); });
}

// Ends only the subscription, before the members its callback uses go away. The loops also use
// this object, and StopAsync is what cancels them.
SceneLinkService::~SceneLinkService() { prune_subscription_.Reset(); }

void SceneLinkService::Start() {
  std::vector<std::pair<SourceState*, core::Completion<void>>> loops;
  {
    std::lock_guard lock(mu_);
    if (started_ || stop_done_) return;
    started_ = true;
    for (auto& [kind, state] : states_) {
      core::Completion<void> ended;
      // Listed before the loop is started, so a RunStop that comes in between still waits for it.
      loops_.push_back(ended);
      loops.emplace_back(state.get(), ended);
    }
  }
  for (auto& [state, ended] : loops) {
    // If the scope does not take the loop, RunLoop will not complete ended, and without this
    // RunStop would wait out kLoopWait.
    if (!scope_.Start(RunLoop(*state, ended),
                      fmt::format("{} scene link loop", Name(state->Source->Kind()))))
      ended.TrySetResult();
  }
}

core::Task<void> SceneLinkService::RunLoop(SourceState& state, core::Completion<void> ended) {
  const auto stop = stop_.Token();
  const auto kind = state.Source->Kind();
  try {
    while (!stop.IsCancellationRequested()) {
      // Connected is not set from this result: the first catalogue or current scene sets it during
      // the run, and the result only tells how the run ended.
      const auto status = co_await state.Source->RunAsync(state, stop);
      bool visible = false;
      {
        std::lock_guard lock(mu_);
        // Worked out before Scenes is cleared. A source that stays closed answers NotRunning with
        // no scenes on each try, and this keeps it from raising an event every 3 seconds.
        visible = status != state.Status || !state.Scenes.empty();
        if (status != state.Status)
          core::AppLog::Info(kCategory, fmt::format("{}: {}", Name(kind), Name(status)));
        state.Status = status;
        state.Scenes.clear();
        // Without the reset, the first report of the next connection would look like a switch:
        // with "u2" left over, an unforced "u3" would apply a scene on connecting.
        state.CurrentId.reset();
      }
      if (visible) changed_.Raise();
      co_await core::Delay(
          clock_, status == SceneLinkStatus::AuthFailed ? kAuthFailedWait : kRetryWait, stop);
    }
  } catch (const core::OperationCanceled&) {
    // With stop requested this is the normal end and the status stays as it is. Any other
    // cancellation counts as a fault, which also ends the loop without a retry.
    if (!stop.IsCancellationRequested()) {
      core::AppLog::Error(kCategory, fmt::format("{} stopped after an unexpected error: {}",
                                                 Name(kind), "the run was cancelled"));
      {
        std::lock_guard lock(mu_);
        state.Status = SceneLinkStatus::Faulted;
        state.Scenes.clear();
        state.CurrentId.reset();
      }
      changed_.Raise();
    }
  } catch (const std::exception& e) {
    core::AppLog::Error(kCategory, fmt::format("{} stopped after an unexpected error: {}",
                                               Name(kind), ErrorText(e)));
    {
      std::lock_guard lock(mu_);
      state.Status = SceneLinkStatus::Faulted;
      state.Scenes.clear();
      state.CurrentId.reset();
    }
    changed_.Raise();
  }
  // Reached after a stop and after a handled fault alike, so RunStop need not wait for a loop that
  // has ended.
  ended.TrySetResult();
}

core::Task<void> SceneLinkService::StopAsync() {
  core::Completion<void> done;
  bool first = false;
  {
    std::lock_guard lock(mu_);
    // The first caller does the stopping and later ones wait for the same completion. Setting it
    // also keeps a later Start from doing anything.
    if (!stop_done_) {
      stop_done_ = core::Completion<void>();
      first = true;
    }
    done = *stop_done_;
  }
  if (first) {
    co_await RunStop(done);
  } else {
    co_await done.Wait();
  }
}

core::Task<void> SceneLinkService::RunStop(core::Completion<void> done) {
  prune_subscription_.Reset();
  stop_.Cancel();
  std::vector<core::Completion<void>> loops;
  {
    std::lock_guard lock(mu_);
    loops = loops_;
  }
  // The loops come first because OnCurrent may still add to pending_ until they end; copying
  // pending_ earlier would miss those applications. No lock is held while waiting, since the loops
  // need mu_ to finish.
  co_await WaitAll(std::move(loops), kLoopWait);
  std::vector<core::Completion<void>> pending;
  {
    std::lock_guard lock(mu_);
    pending = pending_;
  }
  co_await WaitAll(std::move(pending), kApplyWait);
  done.TrySetResult();
}

core::Task<void> SceneLinkService::WaitAll(std::vector<core::Completion<void>> tasks,
                                           std::chrono::milliseconds limit) {
  if (tasks.empty()) co_return;
  // One timeout covers the whole list: three tasks under a 10 second limit share those 10 seconds.
  core::CancellationSource timeout;
  timeout.CancelAfter(clock_, limit);
  for (auto& task : tasks) {
    try {
      co_await task.Wait(timeout.Token());
    } catch (const core::OperationCanceled&) {
      // A task that was itself cancelled ends up here too; then the timeout has not fired and the
      // next task is awaited.
      if (timeout.IsCancellationRequested()) co_return;
    } catch (...) {
      // A failed application is not the service's to report.
    }
  }
}

core::Task<void> SceneLinkService::DisposeAsync() {
  co_await StopAsync();
  co_await scope_.DisposeAsync();
  if (obs_control_) co_await obs_control_->DisposeAsync();
}

// A number with no source gives null. states_ is filled in the constructor and not changed
// afterwards, so Supports can call this without mu_, and the pointer stays valid after the lock is
// released.
SceneLinkService::SourceState* SceneLinkService::Find(int source) const {
  const auto it = states_.find(static_cast<SceneLinkSource>(source));
  return it == states_.end() ? nullptr : it->second.get();
}

bool SceneLinkService::Supports(int source) const { return Find(source) != nullptr; }

// The caller must hold mu_. Returns true only when the status changed, so that OnCurrent can raise
// changed_ after unlocking.
bool SceneLinkService::MarkConnectedLocked(SourceState& state) {
  if (state.Status == SceneLinkStatus::Connected) return false;
  core::AppLog::Info(kCategory, fmt::format("{}: Connected", Name(state.Source->Kind())));
  state.Status = SceneLinkStatus::Connected;
  return true;
}

void SceneLinkService::OnCatalogue(SourceState& state, const std::vector<ExternalScene>& scenes) {
  {
    std::lock_guard lock(mu_);
    MarkConnectedLocked(state);
    state.Scenes = scenes;
    bool replaced = false;
    // Only names are refreshed: a link {u2, Two} meeting a scene {u2, Duo} becomes {u2, Duo} with
    // the same SceneId. Links whose scene is not in the catalogue stay, as it may belong to
    // another collection.
    for (auto& link : state.Links) {
      const auto it = std::find_if(scenes.begin(), scenes.end(),
                                   [&](const ExternalScene& s) { return s.Id == link.ExternalId; });
      if (it != scenes.end() && it->Name != link.ExternalName) {
        link = SceneLink{link.ExternalId, it->Name, link.SceneId};
        replaced = true;
      }
    }
    if (replaced) store_.Save(state.Source->Kind(), state.Links);
  }
  changed_.Raise();
}

void SceneLinkService::OnCurrent(SourceState& state, const std::string& external_id, bool force) {
  bool status_changed = false;
  std::optional<std::string> target;
  {
    std::lock_guard lock(mu_);
    status_changed = MarkConnectedLocked(state);
    const auto previous = std::exchange(state.CurrentId, external_id);
    // On a new connection an unforced "u2" is only recorded. A following "u1" differs from it and
    // applies its link, and a repeated "u1" does nothing. With force, the first report applies as
    // well.
    if (previous != external_id && (previous.has_value() || force)) {
      for (const auto& link : state.Links) {
        if (link.ExternalId == external_id) {
          target = link.SceneId;
          break;
        }
      }
    }
  }
  if (status_changed) changed_.Raise();
  if (!target || stop_.IsCancellationRequested()) return;
  core::AppLog::Info(kCategory, fmt::format("{} switched scene; applying {}",
                                            Name(state.Source->Kind()), *target));
  core::Completion<void> pending;
  {
    // The context lives through the call to apply_, and the block ends it before the bookkeeping
    // below. mu_ is not held, so the application can call back into this service.
    auto context = core::LightChangeContext::From(core::LightChangeSource::Automation);
    pending = apply_(*target);
  }
  std::lock_guard lock(mu_);
  // Finished applications are dropped at each switch, so the list does not grow; the rest are what
  // RunStop waits for.
  std::erase_if(pending_, [](const core::Completion<void>& c) { return c.IsCompleted(); });
  pending_.push_back(std::move(pending));
}

void SceneLinkService::OnRenamed(SourceState& state, const std::string& old_id,
                                 const std::string& new_id, const std::string& new_name) {
  {
    std::lock_guard lock(mu_);
    // Where names serve as ids, a rename from a to b is followed by reports of b. Without this
    // step the next one would pass for a switch and apply the scene again.
    if (state.CurrentId == old_id) state.CurrentId = new_id;
    auto& links = state.Links;
    if (std::none_of(links.begin(), links.end(),
                     [&](const SceneLink& l) { return l.ExternalId == old_id; }))
      return;
    // A link already under the new id would leave two links for one external scene. The test for
    // different ids is essential: with equal ids the erase would remove the renamed link itself,
    // and the search below would find nothing to write to.
    if (new_id != old_id)
      std::erase_if(links, [&](const SceneLink& l) { return l.ExternalId == new_id; });
    const auto it = std::find_if(links.begin(), links.end(),
                                 [&](const SceneLink& l) { return l.ExternalId == old_id; });
    *it = SceneLink{new_id, new_name, it->SceneId};
    store_.Save(state.Source->Kind(), links);
  }
  changed_.Raise();
}

void SceneLinkService::PruneDeletedScenes() {
  // Fetched before locking, so the callback does not run under mu_.
  const auto ids = scene_ids_();
  const std::set<std::string, std::less<>> kept(ids.begin(), ids.end());
  bool removed = false;
  {
    std::lock_guard lock(mu_);
    for (auto& [kind, state] : states_) {
      const auto count = std::erase_if(
          state->Links, [&](const SceneLink& l) { return !kept.contains(l.SceneId); });
      if (count == 0) continue;
      removed = true;
      store_.Save(kind, state->Links);
    }
  }
  if (removed) changed_.Raise();
}

std::string SceneLinkService::StatusText(int source) const {
  std::lock_guard lock(mu_);
  const auto* state = Find(source);
  if (state == nullptr) return {};
  switch (state->Status) {
    case SceneLinkStatus::NotRunning:
      return state->Source->Kind() == SceneLinkSource::Kivo ? "Kivo Studio isn't open"
                                                            : "OBS isn't open";
    case SceneLinkStatus::Connected:
      // Connected with scenes needs no text.
      return state->Scenes.empty() ? "No scenes" : "";
    case SceneLinkStatus::ServerOff:
      return "OBS's WebSocket server is off";
    case SceneLinkStatus::AuthFailed:
      return "OBS rejected its WebSocket password";
    case SceneLinkStatus::Faulted:
      return "Stopped after an error. Restart Lumora to retry.";
  }
  return {};
}

std::string SceneLinkService::ActionText(int source) const {
  std::lock_guard lock(mu_);
  const auto* state = Find(source);
  if (state != nullptr && state->Source->Kind() == SceneLinkSource::Obs &&
      state->Status == SceneLinkStatus::ServerOff)
    return "Turn on WebSocket server";
  return {};
}

// A conversation in steps: the button sends an empty action_id, and an accepted prompt sends its
// own Id. Turning on leads to the restart prompt if OBS is running, or else opens OBS.
std::optional<SceneLinkPrompt> SceneLinkService::RunAction(int source,
                                                           const std::string& action_id) {
  SourceState* state = nullptr;
  {
    std::lock_guard lock(mu_);
    state = Find(source);
    if (state == nullptr || state->Source->Kind() != SceneLinkSource::Obs) return std::nullopt;
    const bool can_turn_on = state->Status == SceneLinkStatus::ServerOff;
    // The button needs ServerOff, but the prompts' ids are accepted in any status, because it may
    // have changed while a prompt was open.
    const bool accepted =
        (action_id.empty() && can_turn_on) || action_id == kTurnOnId || action_id == kRestartId;
    if (!accepted) return std::nullopt;
  }
  if (!obs_control_) return std::nullopt;
  if (action_id == kRestartId) {
    obs_control_->StartRestart();
    return std::nullopt;
  }
  const auto files = obs_control_->ConfigsWithServerOff();
  if (action_id.empty() && !files.empty()) {
    if (obs_control_->IsObsRunning())
      return SceneLinkPrompt{kTurnOnId, "Turn on the WebSocket server in OBS", kSteps,
                             "Turn on from Lumora", "Close"};
    return SceneLinkPrompt{kTurnOnId, "Turn on OBS's WebSocket server",
                           "Lumora will enable the WebSocket server and start OBS Studio.\n\n"
                           "To turn it on yourself instead:\n" +
                               kSteps,
                           "Turn on", "Cancel"};
  }
  // An empty action_id with no files goes on; if nothing can then be changed, the prompt with the
  // manual steps follows.
  if (action_id == kTurnOnId && files.empty()) return std::nullopt;
  const auto changed = obs_control_->TurnOnServer(files);
  if (changed.empty())
    return SceneLinkPrompt{kStepsId, "Turn on the WebSocket server in OBS", kSteps, "", "Close"};
  if (obs_control_->IsObsRunning())
    return SceneLinkPrompt{kRestartId, "OBS needs to restart",
                           "OBS turns on its WebSocket server when it starts again. Restarting "
                           "stops any stream or recording.",
                           "Restart OBS", "Later"};
  obs_control_->OpenObs();
  {
    std::lock_guard lock(mu_);
    // The loop may have set another status meanwhile, which must not be overwritten. Leaving
    // ServerOff takes the button away at once, without waiting for the next connection.
    if (state->Status == SceneLinkStatus::ServerOff) state->Status = SceneLinkStatus::NotRunning;
  }
  changed_.Raise();
  return std::nullopt;
}

std::vector<SceneLinkChoice> SceneLinkService::Choices(int source,
                                                       const std::string& scene_id) const {
  std::lock_guard lock(mu_);
  const auto* state = Find(source);
  if (state == nullptr) return {};
  std::vector<SceneLinkChoice> choices;
  for (const auto& scene : state->Scenes) {
    // A scene linked to another scene_id counts as not linked here; Toggle would move it.
    const bool linked = std::any_of(
        state->Links.begin(), state->Links.end(),
        [&](const SceneLink& l) { return l.ExternalId == scene.Id && l.SceneId == scene_id; });
    choices.push_back({scene.Id, scene.Name, linked});
  }
  // Adds this scene's links that the catalogue lacks. While the source is away Scenes is empty, so
  // these are the only choices and can still be unlinked.
  for (const auto& link : state->Links) {
    if (link.SceneId != scene_id) continue;
    if (std::any_of(choices.begin(), choices.end(),
                    [&](const SceneLinkChoice& c) { return c.Id == link.ExternalId; }))
      continue;
    choices.push_back({link.ExternalId, link.ExternalName, true});
  }
  return choices;
}

// With u1 linked to A, toggling it for B moves the link to B, and toggling it for B again removes
// it without bringing A back.
void SceneLinkService::Toggle(int source, const std::string& scene_id,
                              const std::string& external_id) {
  {
    std::lock_guard lock(mu_);
    auto* state = Find(source);
    if (state == nullptr) return;
    auto& links = state->Links;
    const auto found = std::find_if(links.begin(), links.end(), [&](const SceneLink& l) {
      return l.ExternalId == external_id;
    });
    const bool linked_here = found != links.end() && found->SceneId == scene_id;
    std::optional<std::string> name;
    const auto scene = std::find_if(state->Scenes.begin(), state->Scenes.end(),
                                    [&](const ExternalScene& s) { return s.Id == external_id; });
    if (scene != state->Scenes.end())
      name = scene->Name;
    else if (found != links.end())
      name = found->ExternalName;
    // A new link needs a name, from the catalogue or the link it replaces; with neither, the
    // external scene is unknown. Removing needs none.
    if (!linked_here && !name) return;
    // Erasing invalidates found, so linked_here and the copy of the name are taken before this.
    if (found != links.end()) links.erase(found);
    if (!linked_here) links.push_back({external_id, *name, scene_id});
    store_.Save(state->Source->Kind(), links);
  }
  changed_.Raise();
}

}  // namespace lumora::scenes::links

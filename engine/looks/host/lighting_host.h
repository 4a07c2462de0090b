// The engine side of Looks for the app: one host per process, built on the first lighting call
// and never torn down. It owns the owner thread "Intelligent lighting", turns the app's calls
// into work there, keeps the flyout and the editor scope, and publishes the page as a JSON
// snapshot at most once per 30 ms, calling the app's changed callback after each publish.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/snapshot_holder.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/face_orbit.h"
#include "engine/looks/host/lighting_page.h"
#include "engine/looks/host/owner_thread.h"

namespace lumora::looks {

class LightingHost {
 public:
  using ChangedCallback = void (*)();
  // Builds the page on the owner thread; none while the engine has no page to offer.
  using PageFactory = std::function<std::shared_ptr<ILightingPage>(LightingHost&)>;

  static constexpr core::Duration kPublishDelay = std::chrono::milliseconds(30);
  static constexpr char kThreadName[] = "Intelligent lighting";

  // Never destroyed: the owner thread and the posted work refer to it until the process ends.
  static LightingHost& Start(core::IClock& clock, PageFactory page_factory);
  LightingHost(const LightingHost&) = delete;
  LightingHost& operator=(const LightingHost&) = delete;

  // The app's calls; each posts and returns at once.
  void Open();
  void Close();
  void Command(std::string word, std::string text, double number);

  void SetChangedCallback(ChangedCallback callback) { changed_.store(callback); }
  // The last published text; empty before the first publish.
  std::string SnapshotText() const;

  // Waits for the owner thread; none without a page or an applied look.
  std::optional<std::string> AppliedLookName();
  // Cancels the page's work, waiting at most `limit`; a failure within the limit is raised.
  void Shutdown(std::chrono::milliseconds limit);

  // The face view's input of the last publish, for the face view's threads; none before it.
  std::shared_ptr<const FaceSceneInput> FaceInput() const { return face_input_.Load(); }
  // The face view's page change, posted to the owner thread; dropped without a page.
  void ApplyToPage(FaceOrbit::Action action);

  OwnerThread& Owner() { return owner_; }
  // Watches a page operation on the owner thread: a failure is logged as "Could not " + what.
  void Run(std::string description, core::Task<void> task);

 private:
  LightingHost(core::IClock& clock, PageFactory page_factory);

  // Owner thread only.
  void EnsurePage();
  void Dispatch(const std::string& raw, const MatchedWord& word, const std::string& text,
                double number);
  void SelectRegion(const std::string& text, double number);
  core::CancellationToken EditorToken();
  void CloseEditor();
  void SchedulePublish();
  void Publish();

  core::IClock& clock_;
  PageFactory page_factory_;
  OwnerThread& owner_;
  core::SnapshotHolder<std::string> snapshot_;
  core::SnapshotHolder<FaceSceneInput> face_input_;
  std::atomic<ChangedCallback> changed_{nullptr};

  // Owner thread only.
  std::shared_ptr<ILightingPage> page_;
  core::Subscription page_changed_;
  std::optional<core::CancellationSource> editor_;
  std::optional<std::string> editor_light_id_;
  bool flyout_open_ = false;
  bool flyout_presented_ = false;
  double disc_width_ = 0;
  double disc_height_ = 0;
  bool publish_scheduled_ = false;
  std::int64_t revision_ = 0;
};

}  // namespace lumora::looks

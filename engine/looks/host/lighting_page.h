// The Looks page as the lighting host drives it: the host keeps the flyout, the editor scope and
// the publishing; the page does the rest of the words and fills the snapshot.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/face_orbit.h"
#include "engine/looks/host/lighting_command.h"
#include "engine/looks/host/lighting_snapshot.h"

namespace lumora::looks {

// What the host passes with a snapshot request: its own part of the document.
struct SnapshotArgs {
  std::int64_t Revision = 0;
  bool FlyoutReady = false;
  std::optional<std::string> RegionEditorId;
  double DiscAreaWidth = 0;
  double DiscAreaHeight = 0;
};

// One word for the page, with the host's state it may depend on.
struct PageWord {
  MatchedWord Word;
  std::string Text;
  double Number = 0;
  bool FlyoutPresented = false;
  core::CancellationToken EditorToken;
};

// Lives on the owner thread; every member is called there.
class ILightingPage {
 public:
  virtual ~ILightingPage() = default;
  virtual void PageLoaded() = 0;
  virtual void Close() = 0;
  virtual std::optional<FaceRegion> SelectedRegion() const = 0;
  virtual void SelectRegion(std::optional<FaceRegion> region) = 0;
  // False when the page does not know the word (logged by the host as unrecognised).
  virtual bool Command(const PageWord& command) = 0;
  virtual LightingSnapshot Snapshot(const SnapshotArgs& args) = 0;
  // The display name of the look applied now.
  virtual std::optional<std::string> AppliedLookName() const = 0;
  virtual core::Task<void> CancelAsync() = 0;
  // Any property change of the page with the property's name; a list change as "".
  virtual core::Event<std::string>& Changed() = 0;
  // The face view's input as the page stands; none while it offers no face.
  virtual std::shared_ptr<const FaceSceneInput> FaceInput() { return nullptr; }
  // Where the face view's hover and selection changes go; none drops them.
  virtual IFaceViewTarget* FaceTarget() { return nullptr; }

  // The camera as the host starts and stops it for the page's preview.
  virtual bool IsCameraSource() const { return true; }
  virtual bool IsCameraPreviewOn() const { return false; }
  // True once a face sampler was made for the active camera, false when making one failed.
  virtual std::optional<bool> CameraSamplerReady() const { return std::nullopt; }
  virtual core::Task<void> LoadCamerasAsync() { co_return; }
  virtual core::Task<void> RefreshPreviewAsync() { co_return; }
  // The page's "refresh readings" command.
  virtual core::Task<void> RefreshReadingsAsync() { co_return; }
};

}  // namespace lumora::looks

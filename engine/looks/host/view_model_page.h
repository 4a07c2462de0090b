// The Looks page the host drives: the intelligent-lighting view model behind the host's page
// seam. It runs the page's words, hands the page's changes on by name and fills the snapshot.
// Everything runs on the host's owner thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/hue_saturation.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/settings/settings_service.h"
#include "engine/looks/host/lighting_host.h"
#include "engine/looks/host/lighting_page.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"

namespace lumora::looks {

// What the engine gives the page besides the host.
struct PageServices {
  std::shared_ptr<core::ISettingsService> Settings;
  std::shared_ptr<core::LightManager> Lights;
  LightingController::ControllerLookup Lookup;
  // The mock lights were asked for: the simulated source is chosen first.
  bool MockLightsRequested = false;
};

class ViewModelPage final : public ILightingPage, public IFaceViewTarget {
 public:
  // Builds and wires the view model; on the host's owner thread.
  static std::shared_ptr<ViewModelPage> Create(LightingHost& host, PageServices services);
  ~ViewModelPage() override;
  ViewModelPage(const ViewModelPage&) = delete;
  ViewModelPage& operator=(const ViewModelPage&) = delete;

  void PageLoaded() override;
  void Close() override;
  std::optional<FaceRegion> SelectedRegion() const override;
  void SelectRegion(std::optional<FaceRegion> region) override;
  bool Command(const PageWord& command) override;
  LightingSnapshot Snapshot(const SnapshotArgs& args) override;
  std::optional<std::string> AppliedLookName() const override;
  core::Task<void> CancelAsync() override;
  core::Event<std::string>& Changed() override { return changed_; }

  std::shared_ptr<const FaceSceneInput> FaceInput() override;
  IFaceViewTarget* FaceTarget() override { return this; }
  void SetHovered(std::optional<std::string> light_id, std::optional<FaceRegion> region) override;

  bool IsCameraSource() const override;
  bool IsCameraPreviewOn() const override;
  std::optional<bool> CameraSamplerReady() const override;
  core::Task<void> LoadCamerasAsync() override;
  core::Task<void> RefreshPreviewAsync() override;
  core::Task<void> RefreshReadingsAsync() override;

  IntelligentLightingViewModel& ViewModel() { return *page_; }

 private:
  ViewModelPage(LightingHost& host, std::shared_ptr<IntelligentLightingViewModel> page);
  void Wire();
  // Selects the camera, then reads from it.
  core::Task<void> SelectFlyoutCameraAsync(IntelligentLightingViewModel::CameraPtr camera);
  IntelligentLightingViewModel::CameraPtr CameraWithId(const std::string& id) const;
  // The edit words: the light's intent built from its controller when the page applies it.
  void Edit(const PageWord& command);
  void RefreshPreview(const PageWord& command);
  // The ids of the rows that can be controlled now: all of them, or the one with `id`.
  std::vector<std::string> ControllableIds(const std::string* id) const;
  std::shared_ptr<RegionSliderRow> SliderFor(const std::string& light_id) const;

  LightingHost& host_;
  std::shared_ptr<IntelligentLightingViewModel> page_;
  core::Event<std::string> changed_;
  std::vector<core::Subscription> subscriptions_;
  core::HueSaturation hue_memory_;
};

}  // namespace lumora::looks

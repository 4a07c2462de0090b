#include "engine/looks/host/view_model_page.h"

#include <cmath>
#include <utility>

#include "engine/looks/lighting_presets.h"

namespace lumora::looks {
namespace {

core::Task<void> Discard(core::Task<bool> task) { (void)co_await std::move(task); }

}  // namespace

std::shared_ptr<ViewModelPage> ViewModelPage::Create(LightingHost& host, PageServices services) {
  // The host's clock outlives every page: the host is never destroyed.
  std::shared_ptr<core::IClock> clock(std::shared_ptr<void>(), &host.Clock());
  auto view_model = std::make_shared<IntelligentLightingViewModel>(
      host.Owner().GetExecutor(), std::move(services.Settings), std::move(services.Lights),
      std::move(services.Lookup), [] { return false; }, std::move(clock), host.Cameras(), true,
      services.MockLightsRequested);
  std::shared_ptr<ViewModelPage> page(new ViewModelPage(host, std::move(view_model)));
  page->Wire();
  return page;
}

ViewModelPage::ViewModelPage(LightingHost& host, std::shared_ptr<IntelligentLightingViewModel> page)
    : host_(host), page_(std::move(page)) {}

ViewModelPage::~ViewModelPage() = default;

void ViewModelPage::Wire() {
  OwnerThread& owner = host_.Owner();
  page_->PostToOwner = [&owner](IntelligentLightingViewModel::Work work) {
    owner.Post(std::move(work));
  };
  page_->InvokeOnOwner = [&owner](IntelligentLightingViewModel::Work work) {
    if (owner.IsCurrent()) {
      work();
    } else {
      owner.Post(std::move(work));
    }
  };
  subscriptions_.push_back(page_->PropertyChanged().Subscribe(
      [this](const std::string& name) { changed_.Raise(name); }));
  subscriptions_.push_back(
      page_->LightRows().Changed().Subscribe([this](const ListChange&) { changed_.Raise(""); }));
  subscriptions_.push_back(
      page_->Sliders().Changed().Subscribe([this](const ListChange&) { changed_.Raise(""); }));
}

void ViewModelPage::PageLoaded() { page_->Refresh(); }

void ViewModelPage::Close() { page_->Refresh(); }

std::optional<FaceRegion> ViewModelPage::SelectedRegion() const { return page_->SelectedRegion(); }

void ViewModelPage::SelectRegion(std::optional<FaceRegion> region) { page_->SelectRegion(region); }

bool ViewModelPage::IsCameraSource() const { return page_->Source() == FaceSource::Camera; }

bool ViewModelPage::IsCameraPreviewOn() const { return page_->IsCameraPreviewOn(); }

std::vector<std::string> ViewModelPage::ControllableIds(const std::string* id) const {
  std::vector<std::string> ids;
  for (const auto& row : page_->LightRows()) {
    if (row->CanControl() && (id == nullptr || row->Id() == *id)) ids.push_back(row->Id());
  }
  return ids;
}

std::shared_ptr<RegionSliderRow> ViewModelPage::SliderFor(const std::string& light_id) const {
  for (const auto& row : page_->Sliders()) {
    if (row->LightId() == light_id) return row;
  }
  return nullptr;
}

bool ViewModelPage::Command(const PageWord& command) {
  IntelligentLightingViewModel& page = *page_;
  const std::string& text = command.Text;
  const double number = command.Number;
  const bool presented = command.FlyoutPresented;
  switch (command.Word.Word) {
    case LightingWord::FlyoutOpen:
    case LightingWord::FlyoutPreview:
    case LightingWord::FlyoutSize:
    case LightingWord::SettingsRead:
    case LightingWord::SelectRegion:
    case LightingWord::CloseRegion:
    case LightingWord::CloseLight:
    case LightingWord::CameraAccessDenied:
      return true;
    case LightingWord::FlyoutClose:
      page.SetHoveredLightId(std::nullopt);
      return true;
    case LightingWord::HoldCamera:
      page.SetHoldCameraSettings(number != 0);
      return true;
    case LightingWord::Intensity:
      host_.Run("adjust lighting intensity", page.SetIntensityAsync({}, number));
      return true;
    case LightingWord::ResetMeasurement:
      host_.Run("reset Looks measurement", Discard(page.ResetMeasurementAsync()));
      return true;
    case LightingWord::ChooseAll:
    case LightingWord::ChooseLight: {
      if (!presented || page.IsBusy()) return true;
      const bool all = command.Word.Word == LightingWord::ChooseAll;
      host_.Run(
          "choose the lights",
          page.SetLightsIncludedAsync(ControllableIds(all ? nullptr : &text), number != 0, true));
      return true;
    }
    case LightingWord::IncludeLight:
      host_.Run("select the light", page.SetLightsIncludedAsync({text}, number != 0, false));
      return true;
    case LightingWord::HoverLight:
      page.SetHoveredLightId(text.empty() ? std::nullopt : std::optional<std::string>(text));
      return true;
    case LightingWord::RegionIntensity: {
      const auto region = RegionFromText(text);
      if (!presented || !region || region != page.SelectedRegion()) return true;
      host_.Run("adjust region intensity",
                page.SetRegionIntensityAsync(*region, command.EditorToken, number));
      return true;
    }
    case LightingWord::RegionTone: {
      const auto region = RegionFromNumber(number);
      const auto tone = ParseTone(text);
      if (!presented || !region || region != page.SelectedRegion() || !tone) return true;
      host_.Run(
          "adjust region tone",
          page.SetRegionToneAsync(*region, static_cast<LightingTone>(*tone), command.EditorToken));
      return true;
    }
    case LightingWord::BrightnessTolerance:
      page.SetBrightnessTolerancePercent(number);
      return true;
    case LightingWord::ColourTolerance:
      page.SetColourTolerancePercent(number);
      return true;
    case LightingWord::ResetTolerances:
      page.ResetTolerances();
      return true;
    case LightingWord::Tone:
      if (const auto row = SliderFor(text)) row->SetTone(number);
      return true;
    case LightingWord::Brightness:
      if (const auto row = SliderFor(text)) row->SetBrightness(number);
      return true;
    default:
      return true;
  }
}

LightingSnapshot ViewModelPage::Snapshot(const SnapshotArgs& args) {
  LightingSnapshot snapshot;
  snapshot.Revision = args.Revision;
  snapshot.FlyoutReady = args.FlyoutReady;
  snapshot.RegionEditorId = args.RegionEditorId;
  return snapshot;
}

std::optional<std::string> ViewModelPage::AppliedLookName() const {
  const auto& applied = page_->AppliedTarget();
  if (!applied || !applied->PresetId) return std::nullopt;
  if (!LightingPresets::IsPreset(*applied->PresetId)) return std::nullopt;
  return LightingPresets::NameOf(*applied->PresetId);
}

core::Task<void> ViewModelPage::CancelAsync() { co_await page_->StopOperationsAsync(); }

}  // namespace lumora::looks

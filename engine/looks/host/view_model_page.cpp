/*
 * Translates the host's page words into calls on the intelligent-lighting view model and passes
 * the view model's changes back out as named events. Create builds the view model and then wires
 * its owner-thread hooks and subscriptions. After that Command runs simple words as direct setters
 * and hands coroutine work to the host's Run under a label. Snapshot and FaceInput go the other
 * way and read the view model's present state. The page keeps little state of its own, chiefly the
 * hue memory that light edits share.
 */
#include "engine/looks/host/view_model_page.h"

#include <cmath>
#include <utility>

#include "engine/looks/host/face_scene_input_from.h"
#include "engine/looks/host/lighting_snapshot_from.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {
namespace {

// Turns a task with a bool result into one without a result, as the other tasks given to Run are.
// The task is taken by value, so this coroutine's frame owns it while it is awaited.
core::Task<void> Discard(core::Task<bool> task) { (void)co_await std::move(task); }

}  // namespace

// The clock pointer is built on an empty owner, so it counts nothing and never deletes the host's
// clock. Wire runs after construction, because its subscriptions capture the finished page.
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

// Members are destroyed in reverse order of declaration, so the subscriptions go before changed_,
// which their callbacks raise, and before the view model they listen to.
ViewModelPage::~ViewModelPage() = default;

// Must run once per page: a second call would add the subscriptions again and raise every change
// twice.
void ViewModelPage::Wire() {
  OwnerThread& owner = host_.Owner();
  page_->PostToOwner = [&owner](IntelligentLightingViewModel::Work work) {
    owner.Post(std::move(work));
  };
  // Unlike PostToOwner, this runs the work inline when already on the owner thread. From another
  // thread it only queues, so the caller cannot count on the work being done on return.
  page_->InvokeOnOwner = [&owner](IntelligentLightingViewModel::Work work) {
    if (owner.IsCurrent()) {
      work();
    } else {
      owner.Post(std::move(work));
    }
  };
  LightingHost& host = host_;
  // Captures the host, which is never destroyed, and not this page, so the hook does not depend on
  // the page's lifetime.
  page_->CreateCameraSampler = [&host]() -> IntelligentLightingViewModel::SamplerPtr {
    return host.CreateSampler();
  };
  subscriptions_.push_back(page_->PropertyChanged().Subscribe(
      [this](const std::string& name) { changed_.Raise(name); }));
  // List changes carry no property name, so all three lists are reported under the empty name,
  // whatever changed in them.
  subscriptions_.push_back(
      page_->LightRows().Changed().Subscribe([this](const ListChange&) { changed_.Raise(""); }));
  subscriptions_.push_back(
      page_->Sliders().Changed().Subscribe([this](const ListChange&) { changed_.Raise(""); }));
  subscriptions_.push_back(
      page_->Cameras().Changed().Subscribe([this](const ListChange&) { changed_.Raise(""); }));
}

void ViewModelPage::PageLoaded() { page_->PageLoaded(); }

// The loaded flag is cleared first, so the preview update and the refresh already see the page as
// unloaded.
void ViewModelPage::Close() {
  page_->SetIsPageLoaded(false);
  page_->UpdateCameraPreview();
  page_->Refresh();
}

std::optional<FaceRegion> ViewModelPage::SelectedRegion() const { return page_->SelectedRegion(); }

void ViewModelPage::SelectRegion(std::optional<FaceRegion> region) { page_->SelectRegion(region); }

bool ViewModelPage::IsCameraSource() const { return page_->Source() == FaceSource::Camera; }

bool ViewModelPage::IsCameraPreviewOn() const { return page_->IsCameraPreviewOn(); }

std::optional<bool> ViewModelPage::CameraSamplerReady() const {
  return page_->CameraSamplerReady();
}

core::Task<void> ViewModelPage::LoadCamerasAsync() { return page_->LoadCamerasAsync(); }

core::Task<void> ViewModelPage::RefreshPreviewAsync() { return page_->RefreshPreviewAsync(); }

core::Task<void> ViewModelPage::RefreshReadingsAsync() {
  return page_->RefreshReadingsCommand().Execute();
}

// Builds a new const object on each call, so an input handed out earlier is not replaced under its
// holder.
std::shared_ptr<const FaceSceneInput> ViewModelPage::FaceInput() {
  return std::make_shared<const FaceSceneInput>(FaceSceneInputFrom(*page_));
}

void ViewModelPage::SetHovered(std::optional<std::string> light_id,
                               std::optional<FaceRegion> region) {
  page_->SetHoveredLightId(std::move(light_id));
  page_->SetHoveredRegion(region);
}

// Empty entries are skipped. Null means no camera has this id, which the callers take as nothing
// to do.
IntelligentLightingViewModel::CameraPtr ViewModelPage::CameraWithId(const std::string& id) const {
  for (const auto& camera : page_->Cameras()) {
    if (camera && camera->Id() == id) return camera;
  }
  return nullptr;
}

// The source changes only after the selection has completed; if selecting fails, the exception
// leaves the source as it was.
core::Task<void> ViewModelPage::SelectFlyoutCameraAsync(
    IntelligentLightingViewModel::CameraPtr camera) {
  co_await page_->SelectCameraAsync(std::move(camera));
  page_->SetSource(FaceSource::Camera);
}

void ViewModelPage::Edit(const PageWord& command) {
  const bool tone = command.Word.Word == LightingWord::EditTone;
  // Every edit word except EditTone needs a finite number, so NaN or infinity ends the edit before
  // a light is looked up.
  if (!command.FlyoutPresented || (!tone && !std::isfinite(command.Number))) return;
  auto light = page_->EditableLight(command.Text);
  if (!light) return;
  // The page applies the change to this same light; the intent is built from its state then.
  LightingController::LightChange change = [word = command.Word, number = command.Number, light,
                                            this](core::ILightController&) {
    return LightEdit(word, number, light, hue_memory_);
  };
  host_.Run("edit the measured light",
            page_->EditLightStateAsync(std::move(light), std::move(change), command.EditorToken));
}

// A recent frame is read even while the page is busy. Without one the camera is restarted, but
// only when the page is neither busy nor running continuously, and a nonzero number is passed on
// as the restart's flag.
void ViewModelPage::RefreshPreview(const PageWord& command) {
  IntelligentLightingViewModel& page = *page_;
  const auto cameras = host_.Cameras();
  if (!command.FlyoutPresented || !page.IsCameraPreviewOn() || !page.SelectedCamera() ||
      cameras->IsAccessDenied()) {
    return;
  }
  if (cameras->HasRecentFrame()) {
    host_.Run("read preview landmarks", page.RefreshPreviewAsync());
  } else if (!page.IsBusy() && !page.IsContinuousRunning()) {
    host_.Run("restart the camera", cameras->RecoverPreviewAsync(command.Number != 0));
  }
}

// A null id means no filter. With rows a and c controllable and b not, null gives a and c, while
// asking for b gives an empty list.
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

// True says that the word is known, not that it took effect: a word that comes without the flyout
// it needs, while the page is busy or with unusable text is dropped and still answered with true.
// The switch has no default, so compilers that check enum switches can point out a word added
// later.
bool ViewModelPage::Command(const PageWord& command) {
  IntelligentLightingViewModel& page = *page_;
  const std::string& text = command.Text;
  const double number = command.Number;
  const bool presented = command.FlyoutPresented;
  // Reads the token when the word is handled, and falls back to a default one when the page has no
  // flyout cancellation.
  const auto flyout = [&page] {
    return page.FlyoutCancellation().value_or(core::CancellationToken{});
  };
  switch (command.Word.Word) {
    // Accepted with no action here, so the caller does not take them for unknown words.
    case LightingWord::FlyoutSize:
    case LightingWord::SettingsRead:
    case LightingWord::SelectRegion:
    case LightingWord::CloseRegion:
    case LightingWord::CloseLight:
    case LightingWord::CameraAccessDenied:
      return true;
    case LightingWord::FlyoutOpen:
      host_.Run("load Looks cameras", page.LoadCamerasAsync());
      return true;
    case LightingWord::FlyoutPreview:
      host_.Run("present Looks", page.SetFlyoutPresentedAsync(number != 0));
      return true;
    case LightingWord::FlyoutClose:
      page.SetHoveredLightId(std::nullopt);
      host_.Run("close Looks", page.SetFlyoutPresentedAsync(false));
      return true;
    // A choice made while the page is busy is dropped, not queued. This word also switches the
    // source to the camera; the Camera word below only selects, and tests neither the flyout nor
    // busy.
    case LightingWord::FlyoutCamera: {
      if (!presented || page.IsBusy()) return true;
      if (auto camera = CameraWithId(text)) {
        host_.Run("select the camera", SelectFlyoutCameraAsync(std::move(camera)));
      }
      return true;
    }
    case LightingWord::Camera:
      if (auto camera = CameraWithId(text)) {
        host_.Run("switch the camera", page.SelectCameraAsync(std::move(camera)));
      }
      return true;
    case LightingWord::Source:
      // The parsed value is cast straight to FaceSource, so the parser's numbers and the enum must
      // stay in step. Text it rejects leaves the source alone.
      if (const auto source = ParseSource(text)) page.SetSource(static_cast<FaceSource>(*source));
      return true;
    case LightingWord::HoldCamera:
      page.SetHoldCameraSettings(number != 0);
      return true;
    case LightingWord::RefreshPreview:
      RefreshPreview(command);
      return true;
    case LightingWord::RefreshReadings:
      host_.Run("refresh readings", page.RefreshReadingsCommand().Execute());
      return true;
    case LightingWord::Preset:
      if (LightingPresets::IsPreset(text)) page.SelectPresetCommand().Execute(text);
      return true;
    case LightingWord::ActivatePreset: {
      if (!presented) return true;
      // The number carries the key side for this word. When it names none, the page receives
      // nullopt and not a default position.
      const auto side = KeySideOf(number);
      const std::optional<LightPosition> key_side =
          side ? std::optional<LightPosition>(static_cast<LightPosition>(*side)) : std::nullopt;
      host_.Run("apply the look", page.ActivatePresetAsync(text, key_side, flyout(), false));
      return true;
    }
    case LightingWord::ActivateDefault:
      if (presented) host_.Run("apply the default look", page.ActivateDefaultPresetAsync(flyout()));
      return true;
    case LightingWord::CancelPresetApply:
      // The offer is withdrawn and the generation raised before the stop is created, so the stop
      // starts with both already changed.
      page.SetDefaultLookOffered(false);
      page.RaiseActivationGeneration();
      host_.Run("stop applying the look", page.StopPresetApplyAsync());
      return true;
    case LightingWord::Intensity:
      host_.Run("adjust lighting intensity", page.SetIntensityAsync({}, number));
      return true;
    case LightingWord::Measure:
      host_.Run("measure", page.MeasureCommand().Execute());
      return true;
    case LightingWord::CancelMeasure:
      host_.Run("cancel measuring", page.CancelMeasureCommand().Execute());
      return true;
    case LightingWord::ResetMeasurement:
      host_.Run("reset Looks measurement", Discard(page.ResetMeasurementAsync()));
      return true;
    case LightingWord::ApplyOnce:
      host_.Run("apply once", page.ApplyOnceCommand().Execute());
      return true;
    case LightingWord::StartContinuous:
      host_.Run("start continuous", page.StartContinuousCommand().Execute());
      return true;
    case LightingWord::StopContinuous:
      host_.Run("stop continuous", page.StopKeepActiveCommand().Execute());
      return true;
    case LightingWord::ResumeContinuous:
      page.ResumeCommand().Execute();
      return true;
    case LightingWord::ChooseAll:
    case LightingWord::ChooseLight: {
      // These words include or exclude only rows that can be controlled now. IncludeLight below
      // passes its id on unfiltered, and with the last argument false.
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
      // An edit for a region that is no longer selected is dropped, so a late slider message
      // cannot change it after the user has moved on. With nothing selected the comparison fails
      // too.
      if (!presented || !region || region != page.SelectedRegion()) return true;
      host_.Run("adjust region intensity",
                page.SetRegionIntensityAsync(*region, command.EditorToken, number));
      return true;
    }
    case LightingWord::RegionTone: {
      // The fields swap roles here: the number names the region and the text the tone, whereas
      // RegionIntensity has the region in the text.
      const auto region = RegionFromNumber(number);
      const auto tone = ParseTone(text);
      if (!presented || !region || region != page.SelectedRegion() || !tone) return true;
      host_.Run(
          "adjust region tone",
          page.SetRegionToneAsync(*region, static_cast<LightingTone>(*tone), command.EditorToken));
      return true;
    }
    case LightingWord::RegionColour: {
      // The text holds both the region and the second colour value; the number supplies the other
      // one.
      const auto colour = ParseRegionColour(text);
      if (!presented || !colour || colour->first != page.SelectedRegion()) return true;
      host_.Run(
          "adjust region colour",
          page.SetRegionColourAsync(colour->first, command.EditorToken, number, colour->second));
      return true;
    }
    case LightingWord::BrightnessTolerance:
      page.SetBrightnessTolerancePercent(number);
      return true;
    case LightingWord::ColourTolerance:
      page.SetColourTolerancePercent(number);
      return true;
    case LightingWord::ResetTolerances:
      page.ResetTolerancesCommand().Execute();
      return true;
    case LightingWord::Tone:
      // A light without a slider row gives null, and the word is then ignored.
      if (const auto row = SliderFor(text)) row->SetTone(number);
      return true;
    case LightingWord::Brightness:
      if (const auto row = SliderFor(text)) row->SetBrightness(number);
      return true;
    case LightingWord::EditPower:
    case LightingWord::EditBrightness:
    case LightingWord::EditKelvin:
    case LightingWord::EditWhite:
    case LightingWord::EditRed:
    case LightingWord::EditGreen:
    case LightingWord::EditBlue:
    case LightingWord::EditHue:
    case LightingWord::EditSaturation:
    case LightingWord::EditTint:
    case LightingWord::EditSize:
    case LightingWord::EditTone:
      Edit(command);
      return true;
  }
  // Reached only for a value that none of the cases lists.
  return false;
}

LightingSnapshot ViewModelPage::Snapshot(const SnapshotArgs& args) {
  return SnapshotFrom(*page_, args);
}

std::optional<std::string> ViewModelPage::AppliedLookName() const {
  const auto id = page_->AppliedLookPresetId();
  if (!id) return std::nullopt;
  return LightingPresets::NameOf(*id);
}

core::Task<void> ViewModelPage::CancelAsync() { return page_->CancelAsync(); }

}  // namespace lumora::looks

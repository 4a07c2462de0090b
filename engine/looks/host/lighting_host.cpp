#include "engine/looks/host/lighting_host.h"

#include <boost/asio/use_future.hpp>
#include <future>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"

namespace lumora::looks {
namespace {

std::string WhatOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

bool IsCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::OperationCanceled&) {
    return true;
  } catch (...) {
    return false;
  }
}

void LogUnknown(const std::string& word) {
  core::AppLog::Warning("lighting", "Unknown Intelligent lighting command '" + word + "'.");
}

}  // namespace

LightingHost& LightingHost::Start(core::IClock& clock, PageFactory page_factory) {
  return *new LightingHost(clock, std::move(page_factory));
}

LightingHost::LightingHost(core::IClock& clock, PageFactory page_factory)
    : clock_(clock),
      page_factory_(std::move(page_factory)),
      owner_(OwnerThread::Start(kThreadName)),
      snapshot_(std::make_shared<const std::string>()) {}

std::string LightingHost::SnapshotText() const {
  const auto text = snapshot_.Load();
  return text ? *text : std::string();
}

void LightingHost::Open() {
  owner_.Post([this] {
    EnsurePage();
    if (page_) page_->PageLoaded();
    SchedulePublish();
  });
}

void LightingHost::Close() {
  owner_.Post([this] {
    if (page_) page_->Close();
  });
}

void LightingHost::Command(std::string word, std::string text, double number) {
  owner_.Post([this, word = std::move(word), text = std::move(text), number] {
    const auto matched = MatchLightingWord(word);
    const bool creates = matched && (matched->Word == LightingWord::FlyoutOpen ||
                                     matched->Word == LightingWord::SettingsRead);
    if (creates) EnsurePage();
    // Access changes reach the page through the camera service; there is none to tell yet.
    if (matched && matched->Word == LightingWord::CameraAccessDenied) return;
    if (!page_) return;
    if (matched) {
      Dispatch(word, *matched, text, number);
    } else {
      LogUnknown(word);
    }
    if (!matched || matched->Word != LightingWord::RefreshPreview) SchedulePublish();
  });
}

void LightingHost::EnsurePage() {
  if (page_ || !page_factory_) return;
  auto page = page_factory_(*this);
  if (!page) return;
  page_changed_ = page->Changed().Subscribe([this] { SchedulePublish(); });
  page_ = std::move(page);
}

void LightingHost::Dispatch(const std::string& raw, const MatchedWord& word,
                            const std::string& text, double number) {
  switch (word.Word) {
    case LightingWord::FlyoutOpen:
      flyout_open_ = true;
      break;
    case LightingWord::FlyoutPreview:
      if (!flyout_open_) {
        LogUnknown(raw);
        return;
      }
      flyout_presented_ = number != 0;
      break;
    case LightingWord::FlyoutClose:
      flyout_open_ = false;
      flyout_presented_ = false;
      disc_width_ = 0;
      disc_height_ = 0;
      CloseEditor();
      page_->SelectRegion(std::nullopt);
      break;
    case LightingWord::FlyoutSize:
      if (const auto area = ParseDiscArea(text, number)) {
        disc_width_ = area->first;
        disc_height_ = area->second;
      }
      return;
    case LightingWord::CancelPresetApply:
      if (!flyout_presented_) {
        LogUnknown(raw);
        return;
      }
      break;
    case LightingWord::SelectRegion:
      SelectRegion(text, number);
      return;
    case LightingWord::CloseRegion:
      if (!text.empty() && text != editor_light_id_) return;
      page_->SelectRegion(std::nullopt);
      CloseEditor();
      return;
    case LightingWord::CloseLight:
      CloseEditor();
      return;
    default:
      break;
  }
  PageWord command{.Word = word,
                   .Text = text,
                   .Number = number,
                   .FlyoutPresented = flyout_presented_,
                   .EditorToken = {}};
  const bool edits = IsLightEdit(word.Word) || word.Word == LightingWord::RegionIntensity ||
                     word.Word == LightingWord::RegionTone ||
                     word.Word == LightingWord::RegionColour;
  if (edits) command.EditorToken = EditorToken();
  if (!page_->Command(command)) LogUnknown(raw);
}

void LightingHost::SelectRegion(const std::string& text, double number) {
  const auto region = RegionFromNumber(number);
  std::optional<std::string> id = text.empty() ? std::nullopt : std::optional<std::string>(text);
  if (region != page_->SelectedRegion() || id != editor_light_id_) CloseEditor();
  editor_light_id_ = std::move(id);
  page_->SelectRegion(region);
}

core::CancellationToken LightingHost::EditorToken() {
  if (!editor_) editor_.emplace();
  return editor_->Token();
}

void LightingHost::CloseEditor() {
  editor_light_id_.reset();
  if (editor_) {
    editor_->Cancel();
    editor_.reset();
  }
}

void LightingHost::SchedulePublish() {
  if (publish_scheduled_) return;
  publish_scheduled_ = true;
  // The delay counts from the first request; later ones during it ride along.
  core::SpawnDetached(
      owner_.GetExecutor(),
      [](LightingHost* self) -> core::Task<void> {
        co_await core::Delay(self->clock_, kPublishDelay);
        self->publish_scheduled_ = false;
        self->Publish();
      }(this),
      "Intelligent lighting publish");
}

void LightingHost::Publish() {
  if (!page_) return;
  const std::int64_t revision = ++revision_;
  const SnapshotArgs args{.Revision = revision,
                          .FlyoutReady = flyout_open_,
                          .RegionEditorId = editor_light_id_,
                          .DiscAreaWidth = disc_width_,
                          .DiscAreaHeight = disc_height_};
  snapshot_.Store(
      std::make_shared<const std::string>(WriteLightingSnapshot(page_->Snapshot(args))));
  face_input_.Store(page_->FaceInput());
  if (const ChangedCallback callback = changed_.load()) callback();
}

void LightingHost::ApplyToPage(FaceOrbit::Action action) {
  owner_.Post([this, action = std::move(action)] {
    if (!page_) return;
    if (IFaceViewTarget* target = page_->FaceTarget()) action(*target);
  });
}

void LightingHost::Run(std::string description, core::Task<void> task) {
  core::Spawn(owner_.GetExecutor(), std::move(task),
              [description = std::move(description)](std::exception_ptr error) {
                if (!error || IsCancellation(error)) return;
                core::AppLog::Error("lighting", "Could not " + description + ": " + WhatOf(error));
              });
}

std::optional<std::string> LightingHost::AppliedLookName() {
  std::optional<std::string> name;
  owner_.Send([this, &name] {
    if (page_) name = page_->AppliedLookName();
  });
  return name;
}

void LightingHost::Shutdown(std::chrono::milliseconds limit) {
  core::Completion<> stopped = owner_.InvokeAsync([this]() -> core::Task<void> {
    if (page_) co_await page_->CancelAsync();
  });
  std::future<void> done =
      core::Spawn(owner_.GetExecutor(), stopped.Wait(), boost::asio::use_future);
  if (done.wait_for(limit) != std::future_status::ready) {
    core::AppLog::Warning("lighting", "Intelligent lighting did not stop before the quit timeout.");
    return;
  }
  done.get();
}

}  // namespace lumora::looks

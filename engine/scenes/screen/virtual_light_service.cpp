/*
 * Holds one light's values behind a mutex and tells listeners about each accepted change; all but
 * shape and colour are also written to the settings. A setter compares and stores under the lock,
 * returns if nothing changed, and notifies with the lock released, because std::mutex is not
 * recursive and a handler may call a getter. Power goes one step further: Report starts a delayed
 * on event or an off event as a task in the scope. Turning off cancels an on event that is still
 * waiting, so a light that was on only briefly reports nothing.
 */
#include "engine/scenes/screen/virtual_light_service.h"

#include <cmath>
#include <utility>

#include "engine/base/runtime/delay.h"

namespace lumora::scenes {
namespace {

// Both ends pass, so 0 and 100 are valid brightnesses; NaN is refused.
bool InRange(double value, double low, double high) {
  return !std::isnan(value) && value >= low && value <= high;
}

}  // namespace

std::string ToString(Renderer renderer) {
  switch (renderer) {
    case Renderer::SDR:
      return "SDR";
    case Renderer::HDR:
      return "HDR";
    case Renderer::UltraBright:
      return "UltraBright";
  }
  // A number cast to the enum without a matching name gets past the switch: 7 becomes "7".
  return std::to_string(static_cast<int>(renderer));
}

VirtualLightService::VirtualLightService(std::shared_ptr<core::ISettingsService> settings,
                                         telemetry::IOrvexService* orvex, PresetSource remembered,
                                         PresetSource showing, core::IClock& clock,
                                         core::Executor executor)
    : settings_(std::move(settings)),
      orvex_(orvex),
      remembered_(std::move(remembered)),
      showing_(std::move(showing)),
      clock_(clock),
      on_time_(clock.Now()),
      scope_(std::move(executor)) {
  // A light saved as on starts on without going through Report: no on event is sent, and its time
  // counts from construction, where `on_time_` was set.
  is_on_ = settings_->Get(kIsOnKey, false);
  size_ = settings_->Get(kSizeKey, 0.5);
  brightness_ = settings_->Get(kBrightnessKey, 93.0);
  sdr_brightness_ = settings_->Get(kSdrBrightnessKey, 100.0);
  hdr_brightness_ = settings_->Get(kHdrBrightnessKey, 1000.0);
}

VirtualLightService::~VirtualLightService() = default;

core::Task<void> VirtualLightService::DisposeAsync() {
  {
    // The lock ends with this block, because a coroutine that holds a mutex across co_await may
    // resume, and unlock, on another thread.
    std::lock_guard lock(mu_);
    if (pending_on_) pending_on_->Cancel();
  }
  co_await scope_.DisposeAsync();
}

bool VirtualLightService::IsOn() const {
  std::lock_guard lock(mu_);
  return is_on_;
}

void VirtualLightService::SetIsOn(bool on) {
  // The presets are read before anything changes: the showing one may stop matching.
  std::optional<ScreenPreset> remembered;
  std::optional<ScreenPreset> showing;
  // IsOn takes the lock itself and the sources are callbacks from outside, so both run before the
  // lock below. Turning on reads no presets, since only the off event carries them.
  if (!on && IsOn()) {
    if (remembered_) remembered = remembered_();
    if (showing_) showing = showing_();
  }
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    // Deciding `changed` under the same lock as the write lets just one of two simultaneous equal
    // calls go on to save, notify and report.
    changed = is_on_ != on;
    is_on_ = on;
  }
  if (!changed) return;
  settings_->Set(kIsOnKey, on);
  changed_.Raise("IsOn");
  Report(on, std::move(remembered), std::move(showing));
}

double VirtualLightService::Size() const {
  std::lock_guard lock(mu_);
  return size_;
}

void VirtualLightService::SetSize(double size) {
  {
    std::lock_guard lock(mu_);
    if (size_ == size) return;
    size_ = size;
  }
  // Listeners run before the settings are written, so a handler gets the new value from Size, not
  // from the settings.
  changed_.Raise("Size");
  settings_->Set(kSizeKey, size);
}

double VirtualLightService::Brightness() const {
  std::lock_guard lock(mu_);
  return brightness_;
}

void VirtualLightService::SetBrightness(double brightness) {
  // The standard range is updated before the equality check, so repeating a value can still move
  // it: with brightness at 93 and the standard range at 100, SetBrightness(93) raises
  // SDRBrightness and then returns without raising Brightness.
  if (!InRange(brightness, 0, 100)) return;
  // High dynamic range is never in use, so the standard range follows.
  if (!UseHDR()) SetSDRBrightness(brightness);
  {
    std::lock_guard lock(mu_);
    if (brightness_ == brightness) return;
    brightness_ = brightness;
  }
  changed_.Raise("Brightness");
  settings_->Set(kBrightnessKey, brightness);
}

double VirtualLightService::SDRBrightness() const {
  std::lock_guard lock(mu_);
  return sdr_brightness_;
}

void VirtualLightService::SetSDRBrightness(double brightness) {
  if (!InRange(brightness, 0, 100)) return;
  {
    std::lock_guard lock(mu_);
    if (sdr_brightness_ == brightness) return;
    sdr_brightness_ = brightness;
  }
  changed_.Raise("SDRBrightness");
  settings_->Set(kSdrBrightnessKey, brightness);
}

double VirtualLightService::HDRBrightness() const {
  std::lock_guard lock(mu_);
  return hdr_brightness_;
}

void VirtualLightService::SetHDRBrightness(double brightness) {
  if (!InRange(brightness, 500, 1500)) return;
  {
    std::lock_guard lock(mu_);
    if (hdr_brightness_ == brightness) return;
    hdr_brightness_ = brightness;
  }
  changed_.Raise("HDRBrightness");
  settings_->Set(kHdrBrightnessKey, brightness);
}

Renderer VirtualLightService::Renderer() const {
  std::lock_guard lock(mu_);
  return renderer_;
}

void VirtualLightService::SetRenderer(scenes::Renderer renderer) {
  {
    std::lock_guard lock(mu_);
    if (renderer_ == renderer) return;
    renderer_ = renderer;
  }
  changed_.Raise("Renderer");
  settings_->Set(kRendererKey, static_cast<std::int32_t>(renderer));
}

bool VirtualLightService::UseHDR() const {
  std::lock_guard lock(mu_);
  return use_hdr_;
}

std::optional<ScreenShape> VirtualLightService::Shape() const {
  std::lock_guard lock(mu_);
  return shape_;
}

void VirtualLightService::SetShape(std::optional<ScreenShape> shape) {
  {
    std::lock_guard lock(mu_);
    // Two empty shapes compare equal, so clearing twice notifies once.
    if (shape_ == shape) return;
    shape_ = std::move(shape);
  }
  changed_.Raise("Shape");
}

util::Color VirtualLightService::Colour() const {
  std::lock_guard lock(mu_);
  return colour_;
}

void VirtualLightService::SetColour(util::Color colour) {
  {
    std::lock_guard lock(mu_);
    if (colour_ == colour) return;
    colour_ = colour;
  }
  changed_.Raise("Colour");
}

void VirtualLightService::Report(bool on, std::optional<ScreenPreset> remembered,
                                 std::optional<ScreenPreset> showing) {
  if (on) {
    core::CancellationToken token;
    {
      std::lock_guard lock(mu_);
      // The start time and the new source change under one lock, so an off call never sees one
      // without the other. The old source is cancelled before emplace replaces it, so that its
      // waiting task does not send too.
      on_time_ = clock_.Now();
      if (pending_on_) pending_on_->Cancel();
      pending_on_.emplace();
      token = pending_on_->Token();
    }
    scope_.Start(SendOnLater(std::move(token)), "send the on-screen light's on event");
    return;
  }
  double seconds_on = 0;
  telemetry::VirtualLightOffEventData data;
  {
    std::lock_guard lock(mu_);
    if (pending_on_) pending_on_->Cancel();
    pending_on_.reset();
    seconds_on = std::chrono::duration<double>(clock_.Now() - on_time_).count();
    // Copied under the lock, so the event describes the light as it was at switch-off even though
    // sending happens later.
    data.brightness = brightness_;
    data.renderer_mode = ToString(renderer_);
  }
  // Off after 2 seconds returns here, with the on event already cancelled above. Off after 10
  // seconds goes on and sends 10.
  if (seconds_on < std::chrono::duration<double>(kReportDelay).count()) return;
  // Customized unless both presets are known and share an Id; the two empty checks come first
  // because they guard the dereferences. `preset_id` names the remembered preset even when another
  // one is showing.
  data.preset_customized = !remembered || !showing || showing->Id != remembered->Id;
  data.preset_id = remembered ? remembered->AnalyticsId : kNoPresetId;
  data.seconds_on = seconds_on;
  scope_.Start(Send(std::move(data)), "send the on-screen light's off event");
}

core::Task<void> VirtualLightService::SendOnLater(core::CancellationToken token) {
  // The token is a by-value parameter, so the coroutine keeps its own after Report has returned. A
  // false result from the delay ends the task with nothing sent.
  if (!co_await core::TryDelay(clock_, kReportDelay, token)) co_return;
  if (orvex_ != nullptr) (void)co_await orvex_->SendAppEvent(telemetry::VirtualLightOnEventData{});
}

core::Task<void> VirtualLightService::Send(telemetry::VirtualLightOffEventData data) {
  if (orvex_ != nullptr) (void)co_await orvex_->SendAppEvent(std::move(data));
}

}  // namespace lumora::scenes

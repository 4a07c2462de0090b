// The render settings of one on-screen light (size, brightness, renderer, the colour the app
// paints), its power, and the on and off events it reports to the backend. Values persist in the
// light's own settings view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/screen/shapes_service.h"
#include "engine/telemetry/orvex_service.h"
#include "engine/util/color.h"

namespace lumora::scenes {

enum class Renderer : int { SDR = 0, HDR = 1, UltraBright = 2 };
std::string ToString(Renderer renderer);

// A preset as the light's telemetry needs it.
struct ScreenPreset {
  std::string Id;
  std::int32_t AnalyticsId = 0;
};

// Change notifications carry the property's name. Setters take a lock only to store a value;
// presets are read before it and notifications and telemetry start after it.
class VirtualLightService {
 public:
  using PresetSource = std::function<std::optional<ScreenPreset>()>;

  // An on event waits this long; an off event needs the light on at least this long.
  static constexpr core::Duration kReportDelay = std::chrono::seconds(3);
  // Sent when no preset is remembered.
  static constexpr std::int32_t kNoPresetId = 3;

  static constexpr char kIsOnKey[] = "VirtualLight_IsOn";
  static constexpr char kSizeKey[] = "VirtualLight_Size";
  static constexpr char kBrightnessKey[] = "VirtualLight_Brightness";
  static constexpr char kSdrBrightnessKey[] = "VirtualLight_SDRBrightness";
  static constexpr char kHdrBrightnessKey[] = "VirtualLight_HDRBrightness";
  static constexpr char kRendererKey[] = "VirtualLight_Renderer";

  // `orvex` may be null (nothing is sent); the preset sources may be empty. Reads the five
  // persisted values. Events run on `executor` and wait on `clock`.
  VirtualLightService(std::shared_ptr<core::ISettingsService> settings,
                      telemetry::IOrvexService* orvex, PresetSource remembered,
                      PresetSource showing, core::IClock& clock, core::Executor executor);
  ~VirtualLightService();
  VirtualLightService(const VirtualLightService&) = delete;
  VirtualLightService& operator=(const VirtualLightService&) = delete;

  bool IsOn() const;
  void SetIsOn(bool on);
  bool SavedIsOn() const { return IsOn(); }
  void SetSavedPower(bool on) { SetIsOn(on); }
  // A fraction of the size scale, 0 to 1.
  double Size() const;
  void SetSize(double size);
  // 0 to 100; anything else is ignored.
  double Brightness() const;
  void SetBrightness(double brightness);
  double SDRBrightness() const;
  void SetSDRBrightness(double brightness);
  // 500 to 1500; anything else is ignored.
  double HDRBrightness() const;
  void SetHDRBrightness(double brightness);
  scenes::Renderer Renderer() const;
  void SetRenderer(scenes::Renderer renderer);
  bool UseHDR() const;
  std::optional<ScreenShape> Shape() const;
  void SetShape(std::optional<ScreenShape> shape);
  util::Color Colour() const;
  void SetColour(util::Color colour);

  core::Event<std::string>& PropertyChanged() { return changed_; }

  // Ends pending on events; nothing is sent afterwards.
  core::Task<void> DisposeAsync();

 private:
  void Report(bool on, std::optional<ScreenPreset> remembered, std::optional<ScreenPreset> showing);
  core::Task<void> SendOnLater(core::CancellationToken token);
  core::Task<void> Send(telemetry::VirtualLightOffEventData data);

  const std::shared_ptr<core::ISettingsService> settings_;
  telemetry::IOrvexService* const orvex_;
  const PresetSource remembered_;
  const PresetSource showing_;
  core::IClock& clock_;

  mutable std::mutex mu_;
  bool is_on_ = false;
  double size_ = 0.5;
  double brightness_ = 93;
  double sdr_brightness_ = 100;
  double hdr_brightness_ = 1000;
  scenes::Renderer renderer_ = scenes::Renderer::SDR;
  bool use_hdr_ = false;
  std::optional<ScreenShape> shape_;
  util::Color colour_{255, 255, 255, 255};
  core::TimePoint on_time_;
  std::optional<core::CancellationSource> pending_on_;

  core::Event<std::string> changed_;
  core::TaskScope scope_;
};

}  // namespace lumora::scenes

// The one writer of a Beam LX backlight: keeps only the newest requested brightness and colour
// (with whether power was asked for) and sends them from one send loop, over the link the main
// light's writer shares. Off is a power command where the device takes it, else black zones.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/litra_backlight_features.h"
#include "engine/lights/litra/litra_light_writer.h"
#include "engine/util/color.h"

namespace lumora::litra {

// What the backlight writer holds pending; power and colour both ride on the colour.
struct LitraBacklightValues {
  std::optional<int> brightness;
  std::optional<util::Color> colour;
  bool power_requested = false;  // rides with the colour
  lights::kit::Fields Carried() const;
};

class LitraBacklightWriter final : public LitraWriterFront<LitraBacklightValues> {
 public:
  static constexpr int kZoneCount = 7;

  // Starts the send loop on `executor`. A null link is an argument error naming "link"; the
  // clock must outlive the writer; `light_id` names the backlight in log lines.
  LitraBacklightWriter(std::shared_ptr<ILitraLink> link, LitraBacklightFeatures features,
                       std::string light_id, core::Executor executor, core::IClock& clock,
                       FailureCallback on_failure = {});
  ~LitraBacklightWriter() override;

  // Each stores the newest value and returns at once; dropped with one trace line once
  // disposal began.
  void RequestBrightness(int percent);
  void RequestColour(util::Color colour);
  void RequestPowerAndColour(util::Color colour);
  void RequestColourAndBrightness(util::Color colour, int percent);

  // HasOutstanding: Power and Colour for a colour pending or in flight, Brightness for a
  // brightness, never Temperature. ConfirmPowerWriteAsync: false once disposal began,
  // otherwise whether the last power change reached the device.
  bool HasAnyOutstanding() const;

  static Report BuildBrightness(const LitraBacklightFeatures& features, int percent);
  static Report BuildPower(const LitraBacklightFeatures& features, bool on);
  static Report BuildZoneColour(const LitraBacklightFeatures& features, util::Color colour);
  static Report BuildFrameEnd(const LitraBacklightFeatures& features);

 private:
  using Values = LitraBacklightValues;

  core::Task<bool> SendPass(core::CancellationToken stop);
  // Sends each report with busy retry and logs the outcome: the first answer that is not
  // Acknowledged, else Acknowledged. Failures other than the writer's stop are rethrown.
  core::Task<LitraAck> SendAsync(std::string label, std::vector<Report> reports);

  const LitraBacklightFeatures features_;

  // Touched by the send loop only.
  bool power_rejected_ = false;
  std::optional<bool> last_power_;
  std::optional<std::string> last_failure_;
};

}  // namespace lumora::litra

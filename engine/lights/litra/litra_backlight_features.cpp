/*
 * Finds the indexes at which a device offers its backlight features and reads the brightness
 * through one of them. A feature id goes to the root feature at index 0, and the reply's first
 * parameter is the index later requests must carry. The lookup asks for brightness, then zones,
 * and gives a result only when both exist. A lookup without an answer throws, which keeps silence
 * apart from an absent feature.
 */
#include "engine/lights/litra/litra_backlight_features.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/litra_log_text.h"
#include "engine/net/hid/hid_errors.h"

namespace lumora::litra {

// clock is held by reference and used after the await, so it must outlive the task.
core::Task<std::optional<std::uint8_t>> LitraBacklightFeatures::GetFeatureIndexAsync(
    std::shared_ptr<ILitraLink> link, std::uint16_t feature_id, std::string light_id,
    core::IClock& clock, core::CancellationToken token) {
  if (!link) throw core::ArgumentNullError("link");
  const core::TimePoint started = clock.Now();
  // The id travels high byte first: 0x1234 is sent as 12 34.
  const std::optional<Report> reply = co_await link->QueryReportAsync(
      HidppReport::Build(0x00, 0x0C,
                         {static_cast<std::uint8_t>(feature_id >> 8),
                          static_cast<std::uint8_t>(feature_id & 0xFF)}),
      token);
  // The index is byte 4, so five bytes are needed. An error or busy answer also gives no reply and
  // counts as no answer.
  const bool answered = reply && reply->size() > 4;
  // Index 0 is the root feature itself, so a 0 in the reply can stand for "not present".
  const std::uint8_t index = answered ? (*reply)[4] : 0;
  const std::string outcome = !answered    ? std::string("no answer")
                              : index != 0 ? fmt::format("at index 0x{:02X}", index)
                                           : std::string("not present");
  const std::string elapsed = WholeMilliseconds(clock.Now() - started);
  // Traced before the throw, so an unanswered request is logged with its duration too.
  core::Trace::WriteLine(fmt::format("[litra {}] asked for feature 0x{:04X}: {}, in {} ms",
                                     light_id, feature_id, outcome, elapsed));
  if (!answered) {
    throw hid::HidTimeoutError(fmt::format("Root.getFeature(0x{:04X}) got no answer", feature_id));
  }
  if (index == 0) co_return std::nullopt;
  co_return index;
}

core::Task<std::optional<LitraBacklightFeatures>> LitraBacklightFeatures::ReadAsync(
    std::shared_ptr<ILitraLink> link, std::string light_id, core::IClock& clock,
    core::CancellationToken token) {
  if (!link) throw core::ArgumentNullError("link");
  const std::optional<std::uint8_t> brightness =
      co_await GetFeatureIndexAsync(link, kBrightnessFeature, light_id, clock, token);
  // Zones are not asked for when brightness is absent.
  if (!brightness) co_return std::nullopt;
  const std::optional<std::uint8_t> zones =
      co_await GetFeatureIndexAsync(link, kZonesFeature, light_id, clock, token);
  if (!zones) co_return std::nullopt;
  co_return LitraBacklightFeatures{*brightness, *zones};
}

core::Task<LitraBacklightReadState> LitraBacklightStateReader::ReadAsync(
    std::shared_ptr<ILitraLink> link, LitraBacklightFeatures features,
    core::CancellationToken token, ShouldStop should_stop) {
  if (!link) throw core::ArgumentNullError("link");
  LitraBacklightReadState state;
  // Tested before the request, so stopping costs no exchange; the state then comes back without a
  // reading.
  if (should_stop && should_stop()) co_return state;
  const std::optional<Report> reply =
      co_await link->QueryReportAsync(HidppReport::Build(features.BrightnessIndex, 0x1C), token);
  // Word reads bytes 4 and 5. A missing or shorter reply leaves the brightness unset instead of
  // failing.
  if (reply && reply->size() > 5) {
    // Bytes 00 2A give 42, and 00 C8 (200) is capped at 100; two unsigned bytes cannot go below 0.
    state.BrightnessPercent = std::min(HidppReport::Word(*reply), 100);
  }
  co_return state;
}

}  // namespace lumora::litra

#include "engine/lights/litra/litra_readers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/argument_error.h"

namespace lumora::litra {

double LitraStateReader::LumensToPercent(int lumens, const LitraModel& model) {
  const int span = model.MaxLumen - model.MinLumen;
  if (span <= 0) return 100;
  const double percent =
      std::nearbyint(static_cast<double>(lumens - model.MinLumen) / span * 100.0);
  return std::clamp(percent, 0.0, 100.0);
}

core::Task<LitraReadState> LitraStateReader::ReadAsync(std::shared_ptr<ILitraLink> link,
                                                       LitraModel model,
                                                       core::CancellationToken token,
                                                       ShouldStop should_stop) {
  if (!link) throw core::ArgumentNullError("link");
  LitraReadState state;
  const auto stop = [&] { return should_stop && should_stop(); };
  const std::uint8_t index = model.FeatureIndex;

  if (stop()) co_return state;
  const std::optional<Report> power =
      co_await link->QueryReportAsync(HidppReport::Build(index, 0x0C), token);
  if (power && power->size() > 4) state.On = (*power)[4] != 0;

  if (stop()) co_return state;
  const std::optional<Report> brightness =
      co_await link->QueryReportAsync(HidppReport::Build(index, 0x3C), token);
  if (brightness && brightness->size() > 5) {
    state.BrightnessPercent = LumensToPercent(HidppReport::Word(*brightness), model);
  }

  if (stop()) co_return state;
  const std::optional<Report> kelvin =
      co_await link->QueryReportAsync(HidppReport::Build(index, 0x8C), token);
  if (kelvin && kelvin->size() > 5) {
    state.Kelvin = std::clamp(HidppReport::Word(*kelvin), model.MinKelvin, model.MaxKelvin);
  }
  co_return state;
}

core::Task<std::optional<std::string>> LitraSerialReader::ReadAsync(
    std::shared_ptr<ILitraLink> link, core::CancellationToken token) {
  if (!link) throw core::ArgumentNullError("link");
  const std::optional<Report> lookup = co_await link->QueryReportAsync(
      HidppReport::Build(0x00, 0x0C, {0x00, static_cast<std::uint8_t>(kDeviceInformation)}), token);
  if (!lookup || lookup->size() <= 4 || (*lookup)[4] == 0) co_return std::nullopt;
  const std::optional<Report> reply =
      co_await link->QueryReportAsync(HidppReport::Build((*lookup)[4], 0x2C), token);
  if (!reply || reply->size() < 16) co_return std::nullopt;
  // ASCII: a byte above 0x7F becomes '?'.
  std::string text;
  for (auto it = reply->begin() + 4; it != reply->begin() + 16; ++it) {
    text += *it > 0x7F ? '?' : static_cast<char>(*it);
  }
  const auto trimmed = [](char c) { return c == '\0' || c == ' '; };
  const auto first = std::find_if_not(text.begin(), text.end(), trimmed);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), trimmed).base();
  if (first >= last) co_return std::nullopt;
  co_return std::string(first, last);
}

}  // namespace lumora::litra

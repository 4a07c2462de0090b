#include "engine/lights/tuya/tuya_light_schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/base/text/ascii_case.h"

namespace lumora::tuya {

namespace {

const char* Bool(bool b) { return b ? "True" : "False"; }

bool IsNumberIn(const TuyaDpValue& v, std::int64_t lo, std::int64_t hi) {
  return v.Number() && *v.Number() >= lo && *v.Number() <= hi;
}

// Hexadecimal digits only, either case, no sign, blank or prefix.
std::optional<std::uint32_t> Hex(std::string_view s) {
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

double Mod(double a, double m) { return a - m * std::floor(a / m); }

}  // namespace

std::int64_t TuyaLightSchema::Nearest(double x) {
  return static_cast<std::int64_t>(std::round(x));  // std::round: halves away from zero
}

std::string TuyaLightSchema::BrightnessDp() const {
  if (family_ == 2) return "22";
  return family_ == 3 ? "2" : "3";
}

std::string TuyaLightSchema::TemperatureDp() const {
  if (family_ == 2) return "23";
  return family_ == 3 ? "3" : "4";
}

std::vector<std::string> TuyaLightSchema::Dps() const {
  std::vector<std::string> out{SwitchDp()};
  if (has_mode_) out.push_back(ModeDp());
  if (has_white_) out.push_back(BrightnessDp());
  if (has_temperature_) out.push_back(TemperatureDp());
  if (has_colour_) out.push_back(ColourDp());
  return out;
}

bool TuyaLightSchema::IsSwitch(const TuyaDpValue& value) {
  return value.IsEmpty() || value.Flag().has_value();
}

bool TuyaLightSchema::IsLightMode(const TuyaDpValue& value) {
  if (value.IsEmpty()) return true;
  if (!value.Text()) return false;
  const std::string& t = *value.Text();
  if (t == "white" || t == "colour" || t == "scene" || t == "music") return true;
  constexpr std::string_view kScene = "scene_";
  if (t.size() <= kScene.size() || t.compare(0, kScene.size(), kScene) != 0) return false;
  // Digits only, up to the largest 32-bit number.
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data() + kScene.size(), t.data() + t.size(), n);
  return ec == std::errc() && end == t.data() + t.size();
}

bool TuyaLightSchema::IsLampType(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string lower = text::ToAsciiLower(*text);
  return lower == "incandescent" || lower == "halogen" || lower == "led" || lower == "cfl";
}

std::optional<TuyaLightSchema> TuyaLightSchema::Detect(const TuyaDpMap& points) {
  if (points.Contains("20")) return WithPoints(2, points);
  if (!points.Contains("1")) return std::nullopt;
  if (const TuyaDpValue* p2 = points.Find("2")) {
    if (p2->Text()) return WithPoints(1, points);
    if (p2->Number()) return Basic(*p2->Number(), points);
    return std::nullopt;
  }
  const TuyaDpValue* p3 = points.Find("3");
  if (p3 == nullptr) return std::nullopt;
  if (!p3->IsEmpty() && !IsNumberIn(*p3, 10, 1000)) return std::nullopt;
  if (const TuyaDpValue* p4 = points.Find("4"); p4 != nullptr && (p4->Text() || p4->Flag())) {
    return std::nullopt;
  }
  return WithPoints(1, points);
}

std::optional<TuyaLightSchema> TuyaLightSchema::WithPoints(std::int32_t family,
                                                           const TuyaDpMap& points) {
  TuyaLightSchema s;
  s.family_ = family;
  const TuyaDpValue* mode = points.Find(s.ModeDp());
  s.has_mode_ = mode != nullptr;
  const TuyaDpValue* sw = points.Find(s.SwitchDp());
  if (sw == nullptr || !IsSwitch(*sw)) return std::nullopt;
  if (family == 1 && s.has_mode_ && !IsLightMode(*mode)) return std::nullopt;
  const TuyaDpValue* bright = points.Find(s.BrightnessDp());
  s.has_white_ = bright != nullptr && (bright->IsEmpty() || IsNumberIn(*bright, 10, 1000));
  s.has_temperature_ = points.Contains(s.TemperatureDp());
  const TuyaDpValue* colour = points.Find(s.ColourDp());
  s.has_colour_ = colour != nullptr &&
                  (colour->IsEmpty() ||
                   (colour->Text() && TryParseColour(family, *colour->Text()).has_value()));
  if (family == 2) {
    s.brightness_max_ = 1000;
  } else {
    s.brightness_max_ =
        bright != nullptr && bright->Number() && *bright->Number() >= 256 ? 1000 : 255;
  }
  if (!s.has_white_ && !s.has_colour_) return std::nullopt;
  return s;
}

std::optional<TuyaLightSchema> TuyaLightSchema::Basic(std::int64_t n, const TuyaDpMap& points) {
  const TuyaDpValue* p4 = points.Find("4");
  const bool lamp = p4 != nullptr && IsLampType(p4->Text());
  const TuyaDpValue* sw = points.Find("1");
  if (n < 10 || n > 1000 || sw == nullptr || !IsSwitch(*sw)) return std::nullopt;
  if (p4 != nullptr && p4->Text() && !lamp) return std::nullopt;
  const bool wide = n > 255 || lamp;
  TuyaLightSchema s;
  s.family_ = 3;
  s.brightness_max_ = wide ? 1000 : 255;
  s.has_temperature_ = !wide && points.Contains("3");
  s.has_white_ = true;
  s.has_colour_ = false;
  s.has_mode_ = false;
  return s;
}

TuyaLightSchema TuyaLightSchema::WithWideBrightness() const {
  TuyaLightSchema s = *this;
  s.brightness_max_ = 1000;
  if (family_ == 3) s.has_temperature_ = false;
  return s;
}

bool TuyaLightSchema::LeavesOut(const TuyaDpMap& points) const {
  if (family_ == 3) return false;
  if (!has_white_ && points.Contains(BrightnessDp())) return true;
  if (has_colour_) return false;
  return points.Contains(ColourDp());
}

std::int64_t TuyaLightSchema::BrightnessToWire(double percent) const {
  const std::int64_t n = Nearest(percent * brightness_max_ / 100.0);
  return std::clamp<std::int64_t>(n, BrightnessMin(), brightness_max_);
}

double TuyaLightSchema::BrightnessFromWire(std::int64_t number) const {
  return std::clamp(static_cast<double>(number) * 100.0 / brightness_max_, 0.0, 100.0);
}

std::int64_t TuyaLightSchema::KelvinToWire(double kelvin) const {
  const double scale = family_ == 2 ? 1000.0 : 255.0;
  const double k = std::clamp(kelvin, kMinKelvin, kMaxKelvin);
  return Nearest((k - kMinKelvin) / (kMaxKelvin - kMinKelvin) * scale);
}

double TuyaLightSchema::KelvinFromWire(std::int64_t number) const {
  const double scale = family_ == 2 ? 1000.0 : 255.0;
  const double x = static_cast<double>(number) / scale;
  if (x < 0) return kMinKelvin;
  if (x > 1) return kMaxKelvin;
  return kMinKelvin + (kMaxKelvin - kMinKelvin) * x;
}

std::string TuyaLightSchema::ColourToWire(double hue, double saturation, double value) const {
  const double normalised = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  const std::int64_t h = Nearest(normalised) % 360;
  if (family_ == 2) {
    const std::int64_t s = Nearest(std::clamp(saturation, 0.0, 1.0) * 1000);
    const std::int64_t v = std::clamp<std::int64_t>(Nearest(value * 1000), 10, 1000);
    return fmt::format("{:04x}{:04x}{:04x}", h, s, v);
  }
  const std::int64_t s = Nearest(std::clamp(saturation, 0.0, 1.0) * 255);
  const std::int64_t v = std::clamp<std::int64_t>(Nearest(value * 255), 1, 255);
  const std::uint32_t rgb = HsvToRgb(static_cast<double>(h), s / 255.0, v / 255.0);
  return fmt::format("{:02x}{:02x}{:02x}{:04x}{:02x}{:02x}", rgb & 0xFF, (rgb >> 8) & 0xFF,
                     (rgb >> 16) & 0xFF, h, s, v);
}

std::optional<TuyaHsv> TuyaLightSchema::TryParseColour(std::int32_t family,
                                                       const std::string& text) {
  if (family == 2) {
    if (text.size() != 12) return std::nullopt;
    const auto h = Hex(std::string_view(text).substr(0, 4));
    const auto s = Hex(std::string_view(text).substr(4, 4));
    const auto v = Hex(std::string_view(text).substr(8, 4));
    if (!h || !s || !v) return std::nullopt;
    return TuyaHsv{static_cast<double>(*h % 360), std::clamp(*s / 1000.0, 0.0, 1.0),
                   std::clamp(*v / 1000.0, 0.0, 1.0)};
  }
  if (text.size() != 14) return std::nullopt;
  const auto h = Hex(std::string_view(text).substr(6, 4));
  const auto s = Hex(std::string_view(text).substr(10, 2));
  const auto v = Hex(std::string_view(text).substr(12, 2));
  if (!h || !s || !v) return std::nullopt;
  return TuyaHsv{static_cast<double>(*h % 360), *s / 255.0, *v / 255.0};
}

std::uint32_t TuyaLightSchema::HsvToRgb(double h, double s, double v) {
  const double c = v * s;
  const double x = c * (1 - std::abs(Mod(h / 60.0, 2.0) - 1));
  const double m = v - c;
  const double hue = Mod(h, 360.0);
  double r = 0, g = 0, b = 0;
  if (hue < 60) {
    r = c, g = x;
  } else if (hue < 120) {
    r = x, g = c;
  } else if (hue < 180) {
    g = c, b = x;
  } else if (hue < 240) {
    g = x, b = c;
  } else if (hue < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  auto channel = [&](double ch) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(Nearest((ch + m) * 255), 0, 255));
  };
  return channel(r) | (channel(g) << 8) | (channel(b) << 16);
}

TuyaHsv TuyaLightSchema::RgbToHsv(int red, int green, int blue) {
  const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta != 0) {
    if (max == r) {
      hue = 60 * Mod(Mod((g - b) / delta, 6.0) + 6.0, 6.0);
    } else if (max == g) {
      hue = 60 * ((b - r) / delta + 2);
    } else {
      hue = 60 * ((r - g) / delta + 4);
    }
  }
  return TuyaHsv{hue, max == 0 ? 0 : delta / max, max};
}

std::string TuyaLightSchema::ToString() const {
  return fmt::format(
      "TuyaLightSchema {{ Family = {}, HasWhite = {}, HasTemperature = {}, HasColour = {}, "
      "HasMode = {}, BrightnessMax = {}, BrightnessMin = {}, SwitchDp = {}, ModeDp = {}, "
      "BrightnessDp = {}, TemperatureDp = {}, ColourDp = {}, Dps = [ {} ] }}",
      family_, Bool(has_white_), Bool(has_temperature_), Bool(has_colour_), Bool(has_mode_),
      brightness_max_, BrightnessMin(), SwitchDp(), ModeDp(), BrightnessDp(), TemperatureDp(),
      ColourDp(), fmt::join(Dps(), ", "));
}

}  // namespace lumora::tuya

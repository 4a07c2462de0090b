#include "engine/lights/tuya/tuya_version.h"

#include "engine/base/text/ascii_blank.h"

namespace lumora::tuya {

std::optional<TuyaVersion> TuyaVersions::Parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = text::TrimAsciiSpace(*text);
  if (t == "3.3") return TuyaVersion::V33;
  if (t == "3.4") return TuyaVersion::V34;
  if (t == "3.5") return TuyaVersion::V35;
  return std::nullopt;
}

std::string TuyaVersions::Text(TuyaVersion version) {
  if (version == TuyaVersion::V33) return "3.3";
  return version == TuyaVersion::V34 ? "3.4" : "3.5";
}

}  // namespace lumora::tuya

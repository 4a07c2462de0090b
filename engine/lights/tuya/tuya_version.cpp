#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<TuyaVersion> TuyaVersions::Parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = Trim(*text);
  if (t == "3.3") return TuyaVersion::V33;
  if (t == "3.4") return TuyaVersion::V34;
  if (t == "3.5") return TuyaVersion::V35;
  return std::nullopt;
}

std::string TuyaVersions::Text(TuyaVersion version) {
  switch (version) {
    case TuyaVersion::V33:
      return "3.3";
    case TuyaVersion::V34:
      return "3.4";
    default:
      return "3.5";
  }
}

}  // namespace lumora::tuya

/*
 * Gives this installation a lasting UID and a mesh source address computed from it. The address
 * getter trusts a stored value that is in range; otherwise it hashes the UID, which may first
 * create and store one, so the same UID leads to the same address again.
 */
#include "engine/lights/amaran/amaran_identity.h"

#include "engine/base/json/guid.h"
#include "engine/base/text/utf8.h"

namespace lumora::amaran {
namespace {

constexpr std::int32_t kLowestSource = 1024;
constexpr std::int32_t kHighestSource = 32767;

}  // namespace

std::string AmaranDeviceUid(core::ISettingsService& settings) {
  std::string uid = settings.Get(kDeviceUidKey, "");
  if (!uid.empty()) return uid;
  uid = json::Guid::NewRandom("the amaran device id").ToString();
  settings.Set(kDeviceUidKey, uid);
  return uid;
}

std::uint16_t DeriveSourceAddress(std::string_view device_uid) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](std::uint32_t unit) { h = (h ^ unit) * 16777619u; };
  for (std::size_t i = 0; i < device_uid.size();) {
    const text::Utf8Sequence seq = text::DecodeUtf8(device_uid.substr(i));
    // A zero length still advances one byte, so the loop ends on undecodable input.
    i += seq.length == 0 ? 1 : seq.length;
    const char32_t c = seq.code_point;
    if (c >= 0x10000) {
      // Above U+FFFF the code point is hashed as its surrogate pair: U+1F4A1 gives 0xD83D, then
      // 0xDCA1.
      mix(0xD800 + ((c - 0x10000) >> 10));
      mix(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      mix(c);
    }
  }
  return static_cast<std::uint16_t>(kLowestSource + h % 31744u);
}

std::uint16_t AmaranSourceAddress(core::ISettingsService& settings) {
  const std::int32_t stored = settings.Get(kSourceAddressKey, std::int32_t{0});
  if (stored >= kLowestSource && stored <= kHighestSource)
    return static_cast<std::uint16_t>(stored);
  const std::uint16_t address = DeriveSourceAddress(AmaranDeviceUid(settings));
  settings.Set(kSourceAddressKey, static_cast<std::int32_t>(address));
  return address;
}

}  // namespace lumora::amaran

// This installation's identity towards the amaran vendor cloud and its own mesh address in the
// account's meshes, both made once and kept in the settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/settings/settings_service.h"

namespace lumora::amaran {

inline constexpr char kDeviceUidKey[] = "amaran.deviceUid";
inline constexpr char kSourceAddressKey[] = "amaran.sourceAddress";

// The stored "amaran.deviceUid", or a new random UUID (lower-case 8-4-4-4-12), stored first.
std::string AmaranDeviceUid(core::ISettingsService& settings);
// The stored "amaran.sourceAddress" when it lies in 1024 to 32767, else derived from the device
// UID and stored.
std::uint16_t AmaranSourceAddress(core::ISettingsService& settings);
// 1024 plus the 32-bit FNV-1a hash of the text's UTF-16 code units, modulo 31744.
std::uint16_t DeriveSourceAddress(std::string_view device_uid);

}  // namespace lumora::amaran

// The amaran vendor cloud's wire records, its session record and its failures. Replies are read
// leniently as the cloud writes them (names in any letter case, numbers also as strings, unknown
// members ignored); the sign-in body is written with its absent members left out.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/kit/error_type.h"

namespace lumora::amaran {

enum class SidusRegion : int { UnitedStates = 0, Europe = 1, Global = 2, China = 3 };

struct SidusCredentials {
  std::string Token;
  SidusRegion Region = SidusRegion::UnitedStates;
  std::optional<std::int64_t> ExpiresAtUnix;

  friend bool operator==(const SidusCredentials&, const SidusCredentials&) = default;
};

// A failure of the vendor cloud or of its reply; the message is a user text.
LUMORA_ERROR_TYPE(SidusException, std::runtime_error);

// The sign-in or the session was refused: the user has to sign in again.
LUMORA_ERROR_TYPE(SidusAuthException, SidusException);

struct SidusLoginRequest {
  std::optional<std::string> Email;
  std::optional<std::string> PhoneNumber;
  std::string Password;
  std::string DeviceUid;
  std::string Area;
};

struct SidusUserInfo {
  std::optional<std::string> FirstName;
  std::optional<std::string> LastName;
  std::optional<std::string> Avatar;
};

struct SidusLoginData {
  std::int64_t Id = 0;
  std::string Token;
  std::int64_t ExpireTime = 0;
  std::optional<SidusUserInfo> UserInfo;
};

struct SidusMeshDto {
  std::string MeshUuid;
  std::string NetKey;
  std::string AppKey;
};

struct SidusFixtureDto {
  std::string MeshUuid;
  std::int32_t NodeAddress = 0;
  std::string MacAddress;
  std::string Code;
  std::string NodeName;
  std::string Name;
  std::string DeviceKey;
};

struct SidusMeshSet {
  std::vector<SidusMeshDto> Existing;
};

struct SidusFixtureSet {
  std::vector<SidusFixtureDto> Existing;
};

struct SidusPackData {
  std::optional<SidusMeshSet> Meshs;
  std::optional<SidusFixtureSet> Fixtures;
};

template <class D>
struct SidusEnvelope {
  std::int32_t Code = 0;
  std::optional<std::string> Msg;
  std::optional<D> Data;
};

using SidusLoginResponse = SidusEnvelope<SidusLoginData>;
using SidusPackResponse = SidusEnvelope<SidusPackData>;

// The reading and writing rules of every wire record. A reply body that is the JSON literal null
// reads as none; a body that is not JSON of the record throws json::JsonError.
struct SidusJsonContext {
  static std::string Write(const SidusLoginRequest& request);
  static std::optional<SidusLoginResponse> ReadLoginResponse(std::string_view body);
  static std::optional<SidusPackResponse> ReadPackResponse(std::string_view body);
};

}  // namespace lumora::amaran

// The Tuya cloud import: signs in to the Tuya OpenAPI of the user's own cloud project in every
// region at once and lists the Wi-Fi lights of the linked app accounts that have a usable local
// key. The access id, the secret and the token are credentials: no log line, error text or result
// holds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/tuya/tuya_entry.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::tuya {

// Higher values are the more specific outcomes: several regions' outcomes are ranked by them.
enum class TuyaCloudProblem : int {
  None = 0,
  Unreachable = 1,
  WrongCodes = 2,
  Other = 3,
  NotLinked = 4,
  NoLights = 5,
  NoAccess = 6,
  TrialEnded = 7,
};

std::string_view NameOf(TuyaCloudProblem problem);

struct TuyaCloudResult {
  std::vector<TuyaEntry> Lights;
  TuyaCloudProblem Problem = TuyaCloudProblem::None;
  // For a refusal: the code in decimal, ": " and the cloud's message.
  std::optional<std::string> Detail;

  std::string Message() const;
  friend bool operator==(const TuyaCloudResult&, const TuyaCloudResult&) = default;
};

// The message a result with that problem shows (any unknown value reads as Other).
std::string CloudMessage(int problem, std::size_t light_count,
                         const std::optional<std::string>& detail);

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

class TuyaCloud {
 public:
  static constexpr auto kTimeout = std::chrono::seconds(10);
  static constexpr int kMaxPages = 40;
  static constexpr std::size_t kRegionCount = 7;
  static constexpr char kHostsSetting[] = "Tuya_CloudHosts";

  // Central Europe, Western Europe, Western America, Eastern America, India, Singapore, China.
  static const std::vector<std::string>& DefaultHosts();
  // Seven comma-separated "host[:port]" (blanks around each trimmed), or none when the text is
  // not exactly that.
  static std::optional<std::vector<std::string>> ParseHosts(std::string_view text);
  // The hosts of the setting, or the default list (with a trace line) when it is not seven hosts.
  static std::vector<std::string> HostsFrom(core::ISettingsService& settings);

  // `hosts` are reached over HTTPS, in region order; `clock` gives the local Unix time.
  TuyaCloud(std::shared_ptr<http::IHttpClient> client, core::IClock& clock,
            std::vector<std::string> hosts, std::shared_ptr<core::ILightSightings> sightings);

  // Never fails for network or protocol reasons; only the token's cancellation ends it early.
  core::Task<TuyaCloudResult> FetchLightsAsync(std::string access_id, std::string access_secret,
                                               core::CancellationToken token) const;

  struct RegionResult {
    TuyaCloudResult Result;
    bool Granted = false;  // the region granted an access token
  };
  core::Task<RegionResult> FetchFromAsync(std::string host, std::string access_id,
                                          std::string access_secret,
                                          core::CancellationToken token) const;

  static bool IsLight(std::string_view category);
  // The path with its parameters sorted by key and unescaped, as the signature covers it.
  static std::string SignedPath(std::string_view path, QueryParameters query);
  // HMAC-SHA256 under the secret, upper-case hexadecimal.
  static std::string Sign(std::string_view secret, std::string_view text);

 private:
  class Session;

  const std::shared_ptr<http::IHttpClient> client_;
  core::IClock& clock_;
  const std::vector<std::string> hosts_;
  const std::shared_ptr<core::ILightSightings> sightings_;
};

}  // namespace lumora::tuya

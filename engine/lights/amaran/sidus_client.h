// The engine's client of the amaran vendor cloud: sign-in and token refresh (SidusLoginClient)
// and the account's pack of meshes and fixtures (SidusClient). Each request is sent once, over
// HTTPS, through the HTTP client it is given; nothing is retried or cached. Neither the password
// nor the token reaches a log line or an error text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/amaran/sidus_mapper.h"
#include "engine/lights/amaran/sidus_records.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::amaran {

// The regional base addresses: four "host[:port]" in region order (United States, Europe,
// Global, China), always reached over HTTPS.
class SidusHosts {
 public:
  static constexpr char kSetting[] = "Sidus_CloudHosts";
  static constexpr char kUnavailable[] = "amaran sign-in isn't available in this build.";
  static constexpr std::size_t kRegionCount = 4;

  // None: every request fails with kUnavailable.
  explicit SidusHosts(std::vector<std::string> hosts = {});
  // Four comma-separated "host[:port]" (blanks around each trimmed), or none otherwise.
  static std::optional<std::vector<std::string>> Parse(std::string_view text);
  // The setting when it holds four hosts, else the build's own list (which may be empty).
  static SidusHosts From(core::ISettingsService& settings);
  // The hosts this build was given, as the setting would hold them; empty for none.
  static std::string_view BuildDefault();

  // "https://" and the region's host, no trailing "/"; a value outside 0 to 3 is the United
  // States. Throws SidusException kUnavailable without hosts.
  std::string BaseUrl(SidusRegion region) const;

 private:
  std::vector<std::string> hosts_;
};

// The request headers every call carries, in order, after "token" where a session is sent.
http::HttpHeaders SidusCommonHeaders();
// "Response status code does not indicate success: 500 (Internal Server Error)." and its form
// without a reason phrase. Not a SidusException.
class SidusStatusError : public std::runtime_error {
 public:
  SidusStatusError(int status, std::string_view reason);
  int Status() const { return status_; }

 private:
  int status_;
};

class SidusLoginClient {
 public:
  SidusLoginClient(std::shared_ptr<http::IHttpClient> http, SidusHosts hosts);

  // `name` is an e-mail address when it contains "@", otherwise a phone number.
  core::Task<SidusCredentials> LoginAsync(std::string name, std::string password,
                                          SidusRegion region, std::string area,
                                          std::string device_uid,
                                          core::CancellationToken token = {}) const;
  core::Task<SidusCredentials> RefreshAsync(SidusCredentials credentials,
                                            core::CancellationToken token = {}) const;

 private:
  const std::shared_ptr<http::IHttpClient> http_;
  const SidusHosts hosts_;
};

class SidusClient {
 public:
  static constexpr char kPackPath[] =
      "/amaran/pack/query?mesh_update_time=0&fixture_update_time=0&scene_update_time=0"
      "&group_update_time=0&quickshot_update_time=0&preset_update_time=0"
      "&scene_detail_update_time=0&group_detail_update_time=0&quickshot_detail_update_time=0";

  // `sightings` takes the fixtures the account cannot give the engine; none reports nothing.
  SidusClient(std::shared_ptr<http::IHttpClient> http, SidusHosts hosts,
              std::shared_ptr<core::ILightSightings> sightings);

  core::Task<SidusAccount> FetchAccountAsync(SidusCredentials credentials,
                                             core::CancellationToken token = {}) const;

 private:
  const std::shared_ptr<http::IHttpClient> http_;
  const SidusHosts hosts_;
  const std::shared_ptr<core::ILightSightings> sightings_;
};

}  // namespace lumora::amaran

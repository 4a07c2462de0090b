#include "engine/lights/amaran/sidus_client.h"

#include <fmt/format.h>

#include <utility>

#include "engine/base/text/ascii_blank.h"

namespace lumora::amaran {
namespace {

constexpr std::int32_t kSuccess = 20000;

http::HttpHeaders WithToken(const std::string& token) {
  http::HttpHeaders headers{{"token", token}};
  for (auto& header : SidusCommonHeaders()) headers.push_back(std::move(header));
  return headers;
}

// A refused session is the sign-in error `refused`; any other failure status, a status error.
void ThrowUnlessSuccess(const http::HttpResponse& response, const std::string& refused) {
  if (response.status == 401 || response.status == 403) throw SidusAuthException(refused);
  if (!response.IsSuccess()) throw SidusStatusError(response.status, response.reason);
}

std::optional<std::int64_t> ExpiryOf(std::int64_t expire_time) {
  if (expire_time == 0) return std::nullopt;
  return expire_time;
}

}  // namespace

SidusHosts::SidusHosts(std::vector<std::string> hosts) : hosts_(std::move(hosts)) {
  if (hosts_.size() != kRegionCount) hosts_.clear();
}

std::optional<std::vector<std::string>> SidusHosts::Parse(std::string_view text) {
  std::vector<std::string> hosts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view host = text::TrimAsciiSpace(
        text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (host.empty() || host.find_first_of(" /") != std::string_view::npos) return std::nullopt;
    hosts.emplace_back(host);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (hosts.size() != kRegionCount) return std::nullopt;
  return hosts;
}

std::string_view SidusHosts::BuildDefault() {
#ifdef LUMORA_SIDUS_CLOUD_HOSTS
  return LUMORA_SIDUS_CLOUD_HOSTS;
#else
  return {};
#endif
}

SidusHosts SidusHosts::From(core::ISettingsService& settings) {
  if (const auto text = settings.GetText(kSetting)) {
    if (auto hosts = Parse(*text)) return SidusHosts(std::move(*hosts));
  }
  return SidusHosts(Parse(BuildDefault()).value_or(std::vector<std::string>{}));
}

std::string SidusHosts::BaseUrl(SidusRegion region) const {
  if (hosts_.empty()) throw SidusException(kUnavailable);
  int index = static_cast<int>(region);
  if (index < 0 || index >= static_cast<int>(kRegionCount)) index = 0;
  return "https://" + hosts_[static_cast<std::size_t>(index)];
}

http::HttpHeaders SidusCommonHeaders() {
  return {{"platform", "6"},
          {"product_version", "1.0.41"},
          {"device_language", "en"},
          {"request_source", "4"}};
}

SidusStatusError::SidusStatusError(int status, std::string_view reason)
    : std::runtime_error(
          text::TrimAsciiSpace(reason).empty()
              ? fmt::format("Response status code does not indicate success: {}.", status)
              : fmt::format("Response status code does not indicate success: {} ({}).", status,
                            reason)),
      status_(status) {}

SidusLoginClient::SidusLoginClient(std::shared_ptr<http::IHttpClient> http, SidusHosts hosts)
    : http_(std::move(http)), hosts_(std::move(hosts)) {}

core::Task<SidusCredentials> SidusLoginClient::LoginAsync(std::string name, std::string password,
                                                          SidusRegion region, std::string area,
                                                          std::string device_uid,
                                                          core::CancellationToken token) const {
  http::HttpRequest request{.method = "POST", .url = hosts_.BaseUrl(region) + "/uc/user/login"};
  SidusLoginRequest body{
      .Password = std::move(password), .DeviceUid = std::move(device_uid), .Area = std::move(area)};
  const std::string trimmed(text::TrimAsciiSpace(name));
  if (name.find('@') != std::string::npos) {
    body.Email = trimmed;
  } else {
    body.PhoneNumber = trimmed;
  }
  request.headers = SidusCommonHeaders();
  request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  request.body = SidusJsonContext::Write(body);
  const http::HttpResponse response = co_await http_->SendAsync(std::move(request), token);
  ThrowUnlessSuccess(response, "amaran rejected the sign-in. Check your email and password.");
  const auto reply = SidusJsonContext::ReadLoginResponse(response.body);
  if (!reply) throw SidusException("amaran returned an empty login response.");
  if (reply->Code != kSuccess) {
    throw SidusAuthException(
        fmt::format("amaran sign-in failed: {} (code {}).", reply->Msg.value_or(""), reply->Code));
  }
  if (!reply->Data || reply->Data->Token.empty()) {
    throw SidusException("amaran sign-in succeeded but returned no token.");
  }
  co_return SidusCredentials{.Token = reply->Data->Token,
                             .Region = region,
                             .ExpiresAtUnix = ExpiryOf(reply->Data->ExpireTime)};
}

core::Task<SidusCredentials> SidusLoginClient::RefreshAsync(SidusCredentials credentials,
                                                            core::CancellationToken token) const {
  http::HttpRequest request{.method = "GET",
                            .url = hosts_.BaseUrl(credentials.Region) + "/uc/user/refreshToken",
                            .headers = WithToken(credentials.Token)};
  const http::HttpResponse response = co_await http_->SendAsync(std::move(request), token);
  ThrowUnlessSuccess(response, "amaran could not refresh the session. Sign in again.");
  const auto reply = SidusJsonContext::ReadLoginResponse(response.body);
  if (!reply || reply->Code != kSuccess || !reply->Data || reply->Data->Token.empty()) {
    const std::string code = reply ? std::to_string(reply->Code) : std::string();
    throw SidusAuthException("amaran refresh returned no usable token (code " + code +
                             "). Sign in again.");
  }
  co_return SidusCredentials{.Token = reply->Data->Token,
                             .Region = credentials.Region,
                             .ExpiresAtUnix = ExpiryOf(reply->Data->ExpireTime)};
}

SidusClient::SidusClient(std::shared_ptr<http::IHttpClient> http, SidusHosts hosts,
                         std::shared_ptr<core::ILightSightings> sightings)
    : http_(std::move(http)), hosts_(std::move(hosts)), sightings_(std::move(sightings)) {}

core::Task<SidusAccount> SidusClient::FetchAccountAsync(SidusCredentials credentials,
                                                        core::CancellationToken token) const {
  http::HttpRequest request{.method = "GET",
                            .url = hosts_.BaseUrl(credentials.Region) + kPackPath,
                            .headers = WithToken(credentials.Token)};
  const http::HttpResponse response = co_await http_->SendAsync(std::move(request), token);
  ThrowUnlessSuccess(
      response, fmt::format("amaran rejected the session ({}). Sign in again.", response.status));
  const auto reply = SidusJsonContext::ReadPackResponse(response.body);
  if (!reply) throw SidusException("amaran returned an empty response.");
  if (reply->Code != kSuccess) {
    throw SidusException(fmt::format("Couldn't load amaran lights ({}, code {}).",
                                     reply->Msg.value_or(""), reply->Code));
  }
  co_return SidusMapper::ToAccount(reply->Data, sightings_.get());
}

}  // namespace lumora::amaran

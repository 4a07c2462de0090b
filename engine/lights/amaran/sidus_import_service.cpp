/*
 * Turns a cloud account into light records for the amaran provider and manages the session that
 * this needs. A sign-in logs in, saves the credentials and then imports; a refresh first renews a
 * token close to its end and then imports. The two services meet in the token provider: the import
 * takes its credentials from there and not from its caller, so they must be saved before it runs.
 * Failures travel as exceptions, apart from a refused renewal, which is logged and passed over.
 */
#include "engine/lights/amaran/sidus_import_service.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/trace.h"
#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_network_identity.h"

namespace lumora::amaran {

std::shared_ptr<ISidusImportTarget> ImportTargetOf(std::shared_ptr<void> owner,
                                                   AmaranLightProvider& provider) {
  // The aliasing constructor shares ownership with `owner` but points at `provider`, so the
  // provider must live at least as long as what `owner` holds. With an empty `owner` the result
  // would point at the provider without keeping it alive.
  return std::shared_ptr<ISidusImportTarget>(std::move(owner), &provider);
}

SidusImportService::SidusImportService(std::shared_ptr<const SidusClient> client,
                                       std::shared_ptr<ISidusTokenProvider> tokens,
                                       std::shared_ptr<ISidusImportTarget> provider,
                                       std::function<std::uint16_t()> source_address)
    : client_(std::move(client)),
      tokens_(std::move(tokens)),
      provider_(std::move(provider)),
      source_address_(source_address) {}

// The address is padded to four hex digits: 5 is written as 0x0005.
std::string SidusImportService::DescribeForLog(const SidusMeshLight& light) {
  // The network id is derived one way from the key; the key itself never appears.
  return fmt::format("[amaran] cloud sync: {} '{}' code {} at 0x{:04X}, mesh network id {}",
                     light.Id, light.Name, light.ProductCode, light.Unicast,
                     mesh::HexUtil::ToHex(mesh::MeshNetworkIdentity(light.NetKey).NetworkId()));
}

AmaranLightRecord SidusImportService::RecordOf(const SidusMeshLight& light,
                                               std::uint16_t source_address) {
  // The result is used unchecked, which relies on ForCode answering unknown codes as well; such a
  // light gets the fallback's kelvin range.
  const auto model = AmaranModel::ForCode(light.ProductCode);
  return AmaranLightRecord{.Id = light.Id,
                           .Name = light.Name,
                           .BluetoothAddress = light.BluetoothAddress,
                           .NetKey = light.NetKey,
                           .AppKey = light.AppKey,
                           .DeviceKey = light.DeviceKey,
                           .Unicast = light.Unicast,
                           .MinKelvin = model->MinKelvin,
                           .MaxKelvin = model->MaxKelvin,
                           .SourceAddress = source_address,
                           .DeviceId = std::nullopt,
                           .ProductCode = light.ProductCode};
}

core::Task<std::int32_t> SidusImportService::ImportAsync(core::CancellationToken token) {
  const std::optional<SidusCredentials> credentials = co_await tokens_->GetCredentialsAsync(token);
  // Thrown before any request is sent, and before the provider's list is touched.
  if (!credentials) throw SidusAuthException(kSignInFirst);
  // The whole account is fetched before the sync, so a failed download leaves the lights already
  // imported in place.
  const SidusAccount account = co_await client_->FetchAccountAsync(*credentials, token);
  core::Trace::WriteLine(
      fmt::format("[amaran] cloud sync: the account has {} light(s)", account.Lights.size()));
  // Asked once per import, so all records of one import carry the same source address.
  const std::uint16_t source = source_address_();
  std::vector<AmaranLightRecord> records;
  records.reserve(account.Lights.size());
  for (const SidusMeshLight& light : account.Lights) {
    core::Trace::WriteLine(DescribeForLog(light));
    records.push_back(RecordOf(light, source));
  }
  // Called for an empty account too; otherwise lights deleted from the account would stay in the
  // provider.
  co_await provider_->SyncImportedAsync(std::move(records));
  // The count comes from the provider's list after the sync, not from the number of records sent.
  co_return static_cast<std::int32_t>(provider_->ImportedLights().size());
}

core::Task<void> SidusImportService::RemoveImportedAsync() {
  co_await provider_->SyncImportedAsync({});
}

SidusSignInService::SidusSignInService(std::shared_ptr<const SidusLoginClient> login,
                                       std::shared_ptr<ISidusTokenProvider> tokens,
                                       std::shared_ptr<SidusImportService> import,
                                       std::function<std::string()> device_uid, core::IClock& clock)
    : login_(std::move(login)),
      tokens_(std::move(tokens)),
      import_(std::move(import)),
      device_uid_(std::move(device_uid)),
      clock_(clock) {}

std::string SidusSignInService::AreaFor(SidusRegion region) {
  switch (region) {
    case SidusRegion::Europe:
      return "DE";
    case SidusRegion::China:
      return "CN";
    default:
      return "US";
  }
}

core::Task<std::int32_t> SidusSignInService::SignInAndImportAsync(std::string name,
                                                                  std::string password,
                                                                  SidusRegion region,
                                                                  core::CancellationToken token) {
  // `name` is not moved because it is needed again after the wait; the password is not. A login
  // that throws leaves here with nothing saved.
  const SidusCredentials credentials = co_await login_->LoginAsync(
      name, std::move(password), region, AreaFor(region), device_uid_(), token);
  // Saved before the import, which reads the session back. If the import then fails, the user
  // stays signed in and can refresh.
  tokens_->Save(credentials, std::string(text::TrimAsciiSpace(name)));
  co_return co_await import_->ImportAsync(token);
}

core::Task<std::int32_t> SidusSignInService::RefreshAsync(core::CancellationToken token) {
  co_await EnsureSessionFreshAsync(token);
  co_return co_await import_->ImportAsync(token);
}

core::Task<void> SidusSignInService::EnsureSessionFreshAsync(core::CancellationToken token) {
  const std::optional<SidusCredentials> credentials = co_await tokens_->GetCredentialsAsync(token);
  // Having no session is no error at this point; the import that follows in RefreshAsync reports
  // it.
  if (!credentials || !credentials->ExpiresAtUnix) co_return;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch()).count();
  // With 604801 seconds left the token is kept, with 604800 it is renewed. An expired token gives
  // a negative difference and is renewed as well.
  if (*credentials->ExpiresAtUnix - now > kRefreshWithinSeconds) co_return;
  std::optional<std::string> refused;
  try {
    const SidusCredentials renewed = co_await login_->RefreshAsync(*credentials, token);
    // No name is passed, and the stored one stays.
    tokens_->Save(renewed, std::nullopt);
    core::Trace::WriteLine("[amaran] session token refreshed.");
  } catch (const SidusException& e) {
    // A refusal is not fatal, since the old token may still work for the import. Other exception
    // types, such as the status error for a 500 answer, pass through and end the refresh. The text
    // is copied because the exception ends with the handler.
    refused = e.what();
  }
  if (refused) core::Trace::WriteLine("[amaran] token refresh skipped/failed: " + *refused);
}

core::Task<void> SidusSignInService::SignOutAsync(core::CancellationToken) {
  // Lights go only when the session can then be cleared too.
  tokens_->EnsureReachable();
  co_await import_->RemoveImportedAsync();
  // Last, so that a failed removal keeps the session and the sign-out can be tried again.
  tokens_->Clear();
}

}  // namespace lumora::amaran

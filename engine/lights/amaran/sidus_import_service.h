// Vendor-cloud import and sign-in: fetches the account, logs it (never a key), hands its lights
// to the amaran provider, and keeps the session fresh. The services keep no state of their own;
// the vendor-cloud host runs one of their operations at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/imported_light.h"
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/lights/amaran/sidus_client.h"
#include "engine/lights/amaran/sidus_token_provider.h"

namespace lumora::amaran {

class AmaranLightProvider;

// What the import needs of the amaran provider.
class ISidusImportTarget {
 public:
  virtual ~ISidusImportTarget() = default;
  virtual core::Task<void> SyncImportedAsync(std::vector<AmaranLightRecord> records) = 0;
  virtual std::vector<core::ImportedLight> ImportedLights() = 0;
};

// The provider as an import target; `owner` keeps the provider alive as long as the target.
std::shared_ptr<ISidusImportTarget> ImportTargetOf(std::shared_ptr<void> owner,
                                                   AmaranLightProvider& provider);

class SidusImportService {
 public:
  static constexpr char kSignInFirst[] = "Sign in to your amaran account first.";

  // `source_address` is asked at each import (the facade keeps it in the settings, made on first
  // use).
  SidusImportService(std::shared_ptr<const SidusClient> client,
                     std::shared_ptr<ISidusTokenProvider> tokens,
                     std::shared_ptr<ISidusImportTarget> provider,
                     std::function<std::uint16_t()> source_address);

  // The number of imported lights the provider lists afterwards.
  core::Task<std::int32_t> ImportAsync(core::CancellationToken token = {});
  // Every imported light leaves the provider; lights paired here stay.
  core::Task<void> RemoveImportedAsync();
  static std::string DescribeForLog(const SidusMeshLight& light);
  // The stored record of one account light.
  static AmaranLightRecord RecordOf(const SidusMeshLight& light, std::uint16_t source_address);

 private:
  const std::shared_ptr<const SidusClient> client_;
  const std::shared_ptr<ISidusTokenProvider> tokens_;
  const std::shared_ptr<ISidusImportTarget> provider_;
  const std::function<std::uint16_t()> source_address_;
};

class SidusSignInService {
 public:
  // A token with this long or less to go is renewed.
  static constexpr std::int64_t kRefreshWithinSeconds = 604800;

  // `clock` gives the wall time the expiry is measured against; it must outlive the service.
  // `device_uid` is asked at each sign-in.
  SidusSignInService(std::shared_ptr<const SidusLoginClient> login,
                     std::shared_ptr<ISidusTokenProvider> tokens,
                     std::shared_ptr<SidusImportService> import,
                     std::function<std::string()> device_uid, core::IClock& clock);

  core::Task<std::int32_t> SignInAndImportAsync(std::string name, std::string password,
                                                SidusRegion region,
                                                core::CancellationToken token = {});
  core::Task<std::int32_t> RefreshAsync(core::CancellationToken token = {});
  core::Task<void> EnsureSessionFreshAsync(core::CancellationToken token = {});
  core::Task<void> SignOutAsync(core::CancellationToken token = {});
  static std::string AreaFor(SidusRegion region);

 private:
  const std::shared_ptr<const SidusLoginClient> login_;
  const std::shared_ptr<ISidusTokenProvider> tokens_;
  const std::shared_ptr<SidusImportService> import_;
  const std::function<std::string()> device_uid_;
  core::IClock& clock_;
};

}  // namespace lumora::amaran

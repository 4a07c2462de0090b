// The amaran account page's side of the engine: runs sign-in, refresh and sign-out one at a time
// and keeps the last error and the last message for the app to read. With mock pairing on and no
// real session it signs in to the mock account instead and contacts nothing. Registered in the
// pairing registry, so its Changed is the app's status callback.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/imported_light.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/amaran/sidus_import_service.h"
#include "engine/lights/pairing_flow.h"

namespace lumora::amaran {

// What the vendor-cloud functions read and format.
struct SidusExports {
  // 1 Europe, 2 China, anything else the United States (the app cannot pick Global).
  static SidusRegion RegionFrom(std::int32_t code);
  // "1 light", "0 lights", "3 lights".
  static std::string Lights(std::int32_t count);
  // One line per light: the icon number, a tab and the name with its line endings, tabs and NULs
  // made blanks; lines joined by a line feed.
  static std::string ImportedLightLines(const std::vector<core::ImportedLight>& lights);
};

class SidusHost final : public lights::IPairingFlow {
 public:
  static constexpr char kFamily[] = "amaran cloud";
  static constexpr char kFaultTag[] = "[amaran]";
  static constexpr char kMockEmail[] = "mock.account@example.com";
  static constexpr char kNoLights[] = "Signed in. No lights were imported.";

  // Everything given must outlive the host.
  SidusHost(std::shared_ptr<SidusSignInService> sign_in,
            std::shared_ptr<ISidusTokenProvider> tokens,
            std::shared_ptr<ISidusImportTarget> provider, core::MockPairingMode& mock,
            core::ISettingsService& settings, core::IClock& clock);

  // The real actions, each behind the one-at-a-time gate; a failure becomes the last error.
  core::Task<void> SignInAsync(std::string email, std::string password, SidusRegion region,
                               core::CancellationToken token);
  core::Task<void> RefreshAsync(core::CancellationToken token);
  core::Task<void> SignOutAsync(core::CancellationToken token);

  // The mock account's actions: no gate, no vendor cloud.
  core::Task<void> MockSignInAsync(core::CancellationToken token);
  core::Task<void> MockRefreshAsync(core::CancellationToken token);
  void MockSignOut();

  void Fail(std::string message);
  void ClearMessages();
  bool UsesMock();
  bool IsSignedIn();
  std::optional<std::string> SignedInEmail();
  std::vector<core::ImportedLight> ImportedLights();
  std::string LastError() const;
  std::string LastMessage() const;
  void RaiseStatusChanged() { changed_.Raise(); }

  // Around the engine's switch of mock pairing: texts of the mock account go when it is switched
  // off while that account is signed in; the status is announced after every switch.
  void BeforeMockSwitch(bool on);
  void AfterMockSwitch(bool on);

  // Nothing to cancel: an action that reached the vendor cloud runs to its end.
  void Cancel() override {}
  core::Event<>& Changed() override { return changed_; }

 private:
  core::Task<void> Exclusive(core::Task<std::string> action, core::CancellationToken token);
  core::Task<std::string> SignInAction(std::string email, std::string password, SidusRegion region);
  core::Task<std::string> RefreshAction();
  core::Task<std::string> SignOutAction();
  void SetTexts(std::string error, std::string message);

  const std::shared_ptr<SidusSignInService> sign_in_;
  const std::shared_ptr<ISidusTokenProvider> tokens_;
  const std::shared_ptr<ISidusImportTarget> provider_;
  core::MockPairingMode& mock_;
  core::ISettingsService& settings_;
  core::IClock& clock_;
  core::AsyncGate gate_;
  mutable std::mutex mu_;  // the two texts only
  std::string last_error_;
  std::string last_message_;
  core::Event<> changed_;
};

}  // namespace lumora::amaran

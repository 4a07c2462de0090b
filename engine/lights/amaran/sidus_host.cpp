/*
 * Puts the vendor-cloud sign-in service behind one gate and turns the outcome of each action into
 * two texts the app can read. A public action builds an inner task and hands it to Exclusive,
 * which waits for the gate, clears the texts, awaits the task, stores a message or an error, frees
 * the gate and then raises the status event. The mock actions skip the gate and write the same two
 * texts. Questions about the session ask the real token provider first, so the mock account never
 * hides a real one.
 */
#include "engine/lights/amaran/sidus_host.h"

#include <utility>

#include "engine/base/runtime/delay.h"

namespace lumora::amaran {

// The app's codes are not the enum's own numbers, so a cast would not do: code 2 means China here,
// while the enumerator China has the value 3.
SidusRegion SidusExports::RegionFrom(std::int32_t code) {
  switch (code) {
    case 1:
      return SidusRegion::Europe;
    case 2:
      return SidusRegion::China;
    default:
      return SidusRegion::UnitedStates;
  }
}

std::string SidusExports::Lights(std::int32_t count) {
  return count == 1 ? std::string("1 light") : std::to_string(count) + " lights";
}

// The reader splits on line feeds and tabs, so neither may survive inside a name. Icon 7 with the
// name "A\tB\r\nC" gives "7\tA B C": the tab becomes one blank, and CR LF together become one. An
// empty list gives an empty string, and no line feed follows the last light.
std::string SidusExports::ImportedLightLines(const std::vector<core::ImportedLight>& lights) {
  std::string out;
  for (std::size_t i = 0; i < lights.size(); ++i) {
    if (i != 0) out += '\n';
    out += std::to_string(static_cast<int>(lights[i].Icon));
    out += '\t';
    const std::string& name = lights[i].Name;
    for (std::size_t k = 0; k < name.size(); ++k) {
      const char c = name[k];
      if (c == '\r') {
        if (k + 1 < name.size() && name[k + 1] == '\n') ++k;  // CR LF is one ending
        out += ' ';
      } else if (c == '\n' || c == '\f' || c == '\t' || c == '\0') {
        out += ' ';
      } else if (name.compare(k, 2, "\xC2\x85") == 0) {  // U+0085
        out += ' ';
        // The loop's own ++k steps over the last byte of the sequence, so this adds one less than
        // its length.
        k += 1;
      } else if (name.compare(k, 3, "\xE2\x80\xA8") == 0 ||  // U+2028, U+2029
                 name.compare(k, 3, "\xE2\x80\xA9") == 0) {
        out += ' ';
        k += 2;
      } else {
        out += c;
      }
    }
  }
  return out;
}

SidusHost::SidusHost(std::shared_ptr<SidusSignInService> sign_in,
                     std::shared_ptr<ISidusTokenProvider> tokens,
                     std::shared_ptr<ISidusImportTarget> provider, core::MockPairingMode& mock,
                     core::ISettingsService& settings, core::IClock& clock)
    : sign_in_(std::move(sign_in)),
      tokens_(std::move(tokens)),
      provider_(std::move(provider)),
      mock_(mock),
      settings_(settings),
      clock_(clock) {}

// Both texts change under one lock, so a stored error never stands beside the message of an
// earlier action.
void SidusHost::SetTexts(std::string error, std::string message) {
  std::lock_guard lock(mu_);
  last_error_ = std::move(error);
  last_message_ = std::move(message);
}

void SidusHost::Fail(std::string message) {
  SetTexts(std::move(message), "");
  // Raised after SetTexts has let go of the mutex, so a handler may call LastError without
  // blocking itself.
  RaiseStatusChanged();
}

void SidusHost::ClearMessages() { SetTexts("", ""); }

std::string SidusHost::LastError() const {
  std::lock_guard lock(mu_);
  return last_error_;
}

std::string SidusHost::LastMessage() const {
  std::lock_guard lock(mu_);
  return last_message_;
}

// The setting alone is not enough: a real session turns the mock account off even while mock
// pairing stays on.
bool SidusHost::UsesMock() {
  return settings_.Get(core::MockPairingMode::kSettingKey, false) && !tokens_->IsSignedIn();
}

bool SidusHost::IsSignedIn() {
  if (tokens_->IsSignedIn()) return true;
  return UsesMock() && mock_.CloudSignedIn();
}

std::optional<std::string> SidusHost::SignedInEmail() {
  if (tokens_->IsSignedIn()) return tokens_->Email();
  if (UsesMock() && mock_.CloudSignedIn()) return std::string(kMockEmail);
  return std::nullopt;
}

std::vector<core::ImportedLight> SidusHost::ImportedLights() {
  if (tokens_->IsSignedIn()) return provider_->ImportedLights();
  if (UsesMock()) return mock_.CloudLights();
  return {};
}

// `token` covers the wait for the gate and is not passed on to the action. A wait that throws
// leaves the texts as they were and raises nothing, because it stands outside the try.
core::Task<void> SidusHost::Exclusive(core::Task<std::string> action,
                                      core::CancellationToken token) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  ClearMessages();
  bool cancelled = false;
  try {
    // The action is awaited here, with the lease held; awaiting it earlier would let two actions
    // overlap.
    std::string message = co_await std::move(action);
    SetTexts("", std::move(message));
  } catch (const core::OperationCanceled&) {
    // Noted and thrown again at the end, so that a cancelled action also frees the gate and raises
    // the status, with both texts left empty.
    cancelled = true;
  } catch (const std::exception& e) {
    SetTexts(e.what(), "");
  }
  // The app hears of it only once the next action may run.
  lease.Release();
  RaiseStatusChanged();
  if (cancelled) throw core::OperationCanceled();
}

// The strings are taken by value because the task may wait at the gate long after the caller's own
// copies are gone.
core::Task<std::string> SidusHost::SignInAction(std::string email, std::string password,
                                                SidusRegion region) {
  const std::int32_t count =
      co_await sign_in_->SignInAndImportAsync(std::move(email), std::move(password), region);
  co_return count == 0 ? std::string(kNoLights) : "Imported " + SidusExports::Lights(count);
}

core::Task<std::string> SidusHost::RefreshAction() {
  const std::int32_t count = co_await sign_in_->RefreshAsync();
  co_return "Synced " + SidusExports::Lights(count);
}

core::Task<std::string> SidusHost::SignOutAction() {
  co_await sign_in_->SignOutAsync();
  // An empty message: after a successful sign-out both texts are blank.
  co_return std::string();
}

core::Task<void> SidusHost::SignInAsync(std::string email, std::string password, SidusRegion region,
                                        core::CancellationToken token) {
  co_await Exclusive(SignInAction(std::move(email), std::move(password), region), token);
}

core::Task<void> SidusHost::RefreshAsync(core::CancellationToken token) {
  co_await Exclusive(RefreshAction(), token);
}

core::Task<void> SidusHost::SignOutAsync(core::CancellationToken token) {
  co_await Exclusive(SignOutAction(), token);
}

core::Task<void> SidusHost::MockSignInAsync(core::CancellationToken token) {
  ClearMessages();
  co_await core::Delay(clock_, mock_.StepDelay(), token);
  // When the mock refuses the sign-in the texts stay cleared, but the status is still raised.
  if (mock_.SignInCloud()) {
    SetTexts("", "Imported " + SidusExports::Lights(core::MockPairingMode::kCloudLightCount) +
                     " Mock pairing is on. No light was contacted.");
  }
  RaiseStatusChanged();
}

core::Task<void> SidusHost::MockRefreshAsync(core::CancellationToken token) {
  ClearMessages();
  if (mock_.CloudSignedIn()) {
    co_await core::Delay(clock_, mock_.StepDelay(), token);
    if (mock_.SignInCloud()) {
      SetTexts("", "Synced " + SidusExports::Lights(core::MockPairingMode::kCloudLightCount) +
                       ". Mock pairing is on. No light was contacted.");
    }
  }
  RaiseStatusChanged();
}

void SidusHost::MockSignOut() {
  ClearMessages();
  mock_.SignOutCloud();
  RaiseStatusChanged();
}

void SidusHost::BeforeMockSwitch(bool on) {
  // In the other cases the texts may belong to a real action, so they stay.
  if (!on && mock_.CloudSignedIn()) ClearMessages();
}

void SidusHost::AfterMockSwitch(bool) { RaiseStatusChanged(); }

}  // namespace lumora::amaran

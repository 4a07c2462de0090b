// The engine-wide collector of what drivers learn about devices the engine cannot fully use:
// reports are de-duplicated by a fingerprint, kept for the run, and — only while analytics
// consent is on, and only in the consent window they were collected in — sent once as the
// "lights.sightings" event, at most 20 per event. Fingerprints of sent sightings are remembered
// across runs in "Orvex_LightSightingsSent".
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/telemetry/orvex_service.h"

namespace lumora::telemetry {

struct LightSighting {
  core::LightBrand Brand = core::LightBrand::Screen;
  core::SightingKind Kind = core::SightingKind::Unsupported;
  std::optional<std::string> Model;
  core::SightingStage Stage = core::SightingStage::Discovery;
  std::optional<std::string> Error;
  std::shared_ptr<const core::SightingPayload> Payload;
  bool UsbOnly = false;

  friend bool operator==(const LightSighting&, const LightSighting&) = default;
};

class LightSightings final : public core::ILightSightings,
                             public std::enable_shared_from_this<LightSightings> {
 public:
  static constexpr char kSentKey[] = "Orvex_LightSightingsSent";
  static constexpr std::size_t kMaxPayloadBytes = 4096;
  static constexpr std::size_t kMaxEntries = 500;
  static constexpr std::size_t kMaxPerEvent = 20;
  static constexpr std::size_t kMaxRemembered = 1024;

  // The backend client once configured, else null.
  using Sender = std::function<std::shared_ptr<IOrvexService>()>;

  LightSightings(std::shared_ptr<core::ISettingsService> settings, Sender sender);

  // Never fails towards the reporter; Mock and Group reports are ignored.
  void Add(core::LightBrand brand, core::SightingKind kind, std::optional<std::string> model,
           core::SightingStage stage, std::shared_ptr<const core::SightingPayload> payload,
           std::exception_ptr failure, bool usb_only) override;

  // Each new sighting, and each one upgraded to USB-only; raised on the reporting thread.
  core::Event<LightSighting>& Seen() { return seen_; }
  // Every accepted Failed report, also repeats: brand, sanitised model, stage.
  core::Event<core::LightBrand, std::optional<std::string>, core::SightingStage>& Failed() {
    return failed_;
  }
  std::vector<LightSighting> Sightings() const;
  // Re-reads the consent and opens a new window.
  void ConsentChanged();
  // True when a batch was sent and the backend answered with success. The collector must be
  // held by a shared_ptr.
  core::Task<bool> FlushAsync();

  // 16 upper-case hexadecimal digits: the first 8 bytes of SHA-256 over the brand key, kind,
  // model, stage and error (each followed by NUL) and the payload's bytes.
  static std::string Fingerprint(core::LightBrand brand, core::SightingKind kind,
                                 const std::optional<std::string>& model, core::SightingStage stage,
                                 const std::optional<std::string>& error,
                                 std::string_view payload_bytes);
  // The failure's class name without namespace ("HttpError"); none without a failure.
  static std::optional<std::string> ErrorName(std::exception_ptr failure);

 private:
  struct Entry {
    LightSighting sighting;
    std::string fingerprint;
    std::optional<std::uint64_t> window;
    bool in_flight = false;
    bool sent = false;
    bool refreshed = false;
  };

  std::optional<std::uint64_t> WindowNow();
  void ObserveConsentLocked();
  void LoadSentLocked();
  void RefreshLocked();
  void RememberLocked(const std::vector<std::string>& batch);
  void WriteSentLocked();
  static core::Task<bool> FlushOn(std::shared_ptr<LightSightings> self);

  const std::shared_ptr<core::ISettingsService> settings_;
  const Sender sender_;
  core::Event<LightSighting> seen_;
  core::Event<core::LightBrand, std::optional<std::string>, core::SightingStage> failed_;

  mutable std::mutex mu_;      // guards everything below; settings calls are made under it
  std::deque<Entry> entries_;  // collection order; a deque keeps references stable
  std::map<std::string, Entry*> by_fingerprint_;
  bool consent_ = false;
  std::uint64_t window_ = 0;
  bool sent_loaded_ = false;
  std::vector<std::string> sent_;  // oldest first
  std::set<std::string> sent_set_;
};

}  // namespace lumora::telemetry

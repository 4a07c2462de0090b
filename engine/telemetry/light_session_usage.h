// Measures how the user's lights are used, per brand key and sanitised model: seconds on (from a
// 15-second sample), changes by control and source, and device failures by stage. Counts only
// while analytics consent is on and throws everything away when it goes off. The accumulation
// goes to the backend as one "lights.session" event when a batch is due and wanted: the last lit
// light went dark, an hour of usage was counted, effects stopped, or the engine shuts down.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/light_manager.h"
#include "engine/telemetry/app_event_records.h"
#include "engine/telemetry/light_sightings.h"
#include "engine/telemetry/orvex_service.h"
#include "engine/telemetry/periodic_timer.h"

namespace lumora::telemetry {

class LightSessionUsage final : public core::ILightSessionUsage,
                                public std::enable_shared_from_this<LightSessionUsage> {
 public:
  static constexpr core::Duration kSampleInterval = std::chrono::seconds(15);
  static constexpr core::Duration kLongestGap = std::chrono::seconds(30);
  static constexpr core::Duration kSendInterval = std::chrono::minutes(5);
  static constexpr double kUsageLimitSeconds = 3600;
  static constexpr core::Duration kFlushWait = std::chrono::seconds(2);

  using LightsSource = std::function<std::shared_ptr<const core::LightList>()>;
  // The configured backend client, or null.
  using ClientSource = std::function<std::shared_ptr<IOrvexService>()>;
  using ConsentSource = std::function<bool()>;

  // (brand key, model or none)
  using Key = std::pair<std::string, std::optional<std::string>>;
  struct Usage {
    double SecondsOn = 0;
    std::map<std::pair<core::LightControl, core::LightChangeSource>, std::uint32_t> Changes;
    std::map<core::SightingStage, std::uint32_t> Failures;

    friend bool operator==(const Usage&, const Usage&) = default;
  };
  using Table = std::map<Key, Usage>;

  struct Batch {
    std::shared_ptr<IOrvexService> Orvex;
    Table Usage;
    double Seconds = 0;
    double UsageSeconds = 0;
    std::uint32_t Generation = 0;
  };

  // `sightings` is optional: its failures are counted and every send flushes it.
  static std::shared_ptr<LightSessionUsage> Make(
      LightsSource lights, ClientSource client, ConsentSource consent, core::IClock& clock,
      core::Executor executor, std::shared_ptr<LightSightings> sightings = nullptr);
  // Through Make, which subscribes to the collector's failures once the object is shared.
  LightSessionUsage(LightsSource lights, ClientSource client, ConsentSource consent,
                    core::IClock& clock, core::Executor executor,
                    std::shared_ptr<LightSightings> sightings = nullptr);
  // Dispose first: destroyed with a send running, it fails loudly in debug builds.
  ~LightSessionUsage() override;
  LightSessionUsage(const LightSessionUsage&) = delete;
  LightSessionUsage& operator=(const LightSessionUsage&) = delete;

  // The sampling timer, once: first sample 15 s later, then every 15 s.
  void Start();

  // Under the current change source; an ambient through-control replaces `control`.
  void Record(const core::ILight& light, core::LightControl control) override;
  std::shared_ptr<TimedUse> Begin(const core::ILight& light, core::LightControl control) override;
  void End(std::shared_ptr<TimedUse> use, bool counted) override;

  void Add(const core::ILight& light, core::LightControl control, core::LightChangeSource source);
  std::shared_ptr<TimedUse> BeginChange(const core::ILight& light, core::LightControl control,
                                        core::LightChangeSource source);
  // Counts Connect, Refresh and Write failures of product brands.
  void AddFailure(core::LightBrand brand, const std::optional<std::string>& model,
                  core::SightingStage stage);
  // The app reported a consent change: start over, and the next sample counts when it is on.
  void ConsentChanged();

  // Wants a send; sends at once when a batch is due. True when the backend accepted it.
  core::Task<bool> FlushIfDueAsync();
  // Sends everything, open timed changes that started included, after any send under way.
  core::Task<bool> FlushAsync();
  // No more samples and no more failure counts.
  void Dispose();
  // Dispose, then join the sends.
  core::Task<void> DisposeAsync();

  // One sample, as the timer runs it.
  void Sample();

  // The accumulation now (for tests).
  Table Snapshot() const;
  // The event a batch becomes.
  static LightsSessionEventData Build(const Table& table, double seconds);
  static std::string ControlKey(core::LightControl control);
  static std::string SourceKey(core::LightChangeSource source);
  static std::string StageKey(core::SightingStage stage);

 private:
  class Pending;
  // What a sample reads of the lights, outside the lock: the key of each product light that is
  // on and not unavailable.
  std::vector<Key> LitKeys() const;

  void StartOverLocked();
  bool SampleLocked(core::TimePoint now, bool consent, const std::vector<Key>& lit);
  bool DueLocked(core::TimePoint now) const;
  std::optional<Batch> TakeLocked(core::TimePoint now, bool consent, const std::vector<Key>& lit,
                                  std::shared_ptr<IOrvexService> client, bool with_pending);
  void MergeLocked(Batch batch);
  core::Completion<bool> StartSend(std::optional<Batch> batch, bool remember);
  static core::Task<bool> SendAsync(std::shared_ptr<LightSessionUsage> self,
                                    std::optional<Batch> batch);
  core::Task<bool> SendUsageAsync(Batch batch);
  static core::Task<void> RunSend(std::shared_ptr<LightSessionUsage> self,
                                  std::optional<Batch> batch, core::Completion<bool> done);
  static core::Task<void> RunFlush(std::shared_ptr<LightSightings> sightings,
                                   core::Completion<bool> done);

  const LightsSource lights_;
  const ClientSource client_;
  const ConsentSource consent_;
  core::IClock& clock_;
  core::TaskScope scope_;
  PeriodicTimer timer_;
  const std::shared_ptr<LightSightings> sightings_;
  core::Subscription failed_subscription_;

  mutable std::mutex mu_;  // guards everything below; never held while calling out
  Table usage_;
  std::set<std::shared_ptr<Pending>> pending_;  // by identity
  double seconds_ = 0;
  double usage_seconds_ = 0;
  std::uint32_t generation_ = 0;
  core::TimePoint last_sample_;
  bool consent_at_last_sample_ = false;
  bool lit_at_last_sample_ = false;
  bool send_wanted_ = false;
  bool taken_before_ = false;
  core::TimePoint last_take_;
  std::optional<core::Completion<bool>> last_send_;
};

}  // namespace lumora::telemetry

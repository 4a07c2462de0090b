/*
 * Collects usage in one table under mu_ and hands it over in batches. Record, End and AddFailure
 * add counts, while each sample adds the time since the previous one to the keys of the lit
 * lights. Sample, FlushIfDueAsync and FlushAsync first read lights, consent, client and clock
 * without the lock, then take the table under it and start the send after releasing it. A batch
 * that the backend does not accept is merged back, unless consent is off or the accumulation was
 * started over in the meantime.
 */
#include "engine/telemetry/light_session_usage.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/light_change_context.h"
#include "engine/telemetry/light_inventory.h"

namespace lumora::telemetry {

class LightSessionUsage::Pending final : public core::ILightSessionUsage::TimedUse {
 public:
  // Inside the initialisers' parentheses, key, control and source mean the parameters, not the
  // members of the same name.
  Pending(std::weak_ptr<LightSessionUsage> owner, Key key, core::LightControl control,
          core::LightChangeSource source)
      : owner_(std::move(owner)), key(std::move(key)), control(control), source(source) {}

  void Start() override {
    // The locked pointer keeps the owner, and with it the mutex, alive until the guard has
    // released it. Once the owner is gone, Start does nothing.
    if (const auto owner = owner_.lock()) {
      std::lock_guard lock(owner->mu_);
      started = true;
    }
  }

  // Weak because the owner's pending_ set holds this object strongly; a shared pointer here would
  // form a cycle and keep both alive.
  const std::weak_ptr<LightSessionUsage> owner_;
  const Key key;
  const core::LightControl control;
  const core::LightChangeSource source;
  bool started = false;  // guarded by the owner's lock
};

namespace {

// Sanitising a model text costs far more than counting a change, and a thread changes the same
// few lights again and again: each thread keeps the texts it sanitised, a few dozen at most.
std::optional<std::string> CachedModelKey(const core::ILight& light) {
  // Home Assistant lights are all counted under the brand alone, whatever model they give;
  // AddFailure applies the same rule, so changes and failures share a row.
  if (light.Brand() == core::LightBrand::HomeAssistant) return std::nullopt;
  const std::optional<std::string> model = light.Model();
  if (!model) return LightInventory::DeviceText(std::nullopt);
  constexpr std::size_t kCached = 64;
  thread_local std::unordered_map<std::string, std::optional<std::string>> cache;
  if (const auto it = cache.find(*model); it != cache.end()) return it->second;
  // Clearing before the insert keeps the map at 64 entries or fewer. A model that sanitises to
  // none is cached as well, so it is not worked out again.
  if (cache.size() >= kCached) cache.clear();
  std::optional<std::string> key = LightInventory::DeviceText(*model);
  cache.emplace(*model, key);
  return key;
}

LightSessionUsage::Key KeyOf(const core::ILight& light) {
  return {LightInventory::BrandKey(light.Brand()), CachedModelKey(light)};
}

double Seconds(core::Duration d) { return std::chrono::duration<double>(d).count(); }

// Wraps a value that is already known as a task, for callers that have nothing to wait for.
core::Task<bool> Ready(bool value) { co_return value; }

// Finishes only when both sends have, but returns the outcome of the second alone.
core::Task<bool> AfterBoth(std::optional<core::Completion<bool>> earlier,
                           core::Completion<bool> send) {
  if (earlier) co_await earlier->Wait();
  co_return co_await send.Wait();
}

// Call it only from inside a catch block: it reads the exception being handled.
void TraceFailure(const char* prefix) {
  core::Trace::WriteLine(prefix + core::ExceptionText(std::current_exception()));
}

constexpr char kSampleFailed[] = "[Orvex] lights.session sample failed: ";
constexpr char kFailed[] = "[Orvex] lights.session failed: ";

}  // namespace

std::shared_ptr<LightSessionUsage> LightSessionUsage::Make(
    LightsSource lights, ClientSource client, ConsentSource consent, core::IClock& clock,
    core::Executor executor, std::shared_ptr<LightSightings> sightings) {
  auto usage =
      std::make_shared<LightSessionUsage>(std::move(lights), std::move(client), std::move(consent),
                                          clock, std::move(executor), std::move(sightings));
  if (usage->sightings_) {
    // The handler holds a weak pointer, so the subscription does not keep this object alive, and a
    // failure reported after its end is ignored.
    std::weak_ptr<LightSessionUsage> weak = usage;
    usage->failed_subscription_ = usage->sightings_->Failed().Subscribe(
        [weak](core::LightBrand brand, const std::optional<std::string>& model,
               core::SightingStage stage) {
          if (const auto self = weak.lock()) self->AddFailure(brand, model, stage);
        });
  }
  return usage;
}

LightSessionUsage::LightSessionUsage(LightsSource lights, ClientSource client,
                                     ConsentSource consent, core::IClock& clock,
                                     core::Executor executor,
                                     std::shared_ptr<LightSightings> sightings)
    : lights_(std::move(lights)),
      client_(std::move(client)),
      consent_(std::move(consent)),
      clock_(clock),
      scope_(std::move(executor)),
      sightings_(std::move(sightings)) {
  // Sets the baseline for the first sample, which can then count the time since construction if
  // consent was already on.
  last_sample_ = clock_.Now();
  consent_at_last_sample_ = consent_();
}

LightSessionUsage::~LightSessionUsage() {
  timer_.Stop();
  failed_subscription_.Reset();
}

void LightSessionUsage::Start() {
  // The timer is stopped before any member goes, so the tick may use this.
  timer_.Start(clock_, kSampleInterval, kSampleInterval, [this] { Sample(); });
}

void LightSessionUsage::Record(const core::ILight& light, core::LightControl control) {
  // A through-control set on the current context wins over the control the caller names.
  Add(light, core::LightChangeContext::ThroughControl().value_or(control),
      core::LightChangeContext::Source());
}

void LightSessionUsage::Add(const core::ILight& light, core::LightControl control,
                            core::LightChangeSource source) {
  // Brand and consent are checked first, so nothing is computed or stored for a light that does
  // not count. The key is built before locking because it calls into the light.
  if (!LightInventory::IsProduct(light.Brand()) || !consent_()) return;
  Key key = KeyOf(light);
  std::lock_guard lock(mu_);
  ++usage_[std::move(key)].Changes[{control, source}];
}

std::shared_ptr<core::ILightSessionUsage::TimedUse> LightSessionUsage::Begin(
    const core::ILight& light, core::LightControl control) {
  return BeginChange(light, core::LightChangeContext::ThroughControl().value_or(control),
                     core::LightChangeContext::Source());
}

std::shared_ptr<core::ILightSessionUsage::TimedUse> LightSessionUsage::BeginChange(
    const core::ILight& light, core::LightControl control, core::LightChangeSource source) {
  // Null means that the change is not measured. End accepts null, so a caller can pass the result
  // on unchecked.
  if (!LightInventory::IsProduct(light.Brand()) || !consent_()) return nullptr;
  auto pending = std::make_shared<Pending>(weak_from_this(), KeyOf(light), control, source);
  std::lock_guard lock(mu_);
  pending_.insert(pending);
  return pending;
}

void LightSessionUsage::End(std::shared_ptr<TimedUse> use, bool counted) {
  auto pending = std::dynamic_pointer_cast<Pending>(std::move(use));
  if (!pending) return;
  const bool consent = counted && consent_();
  std::lock_guard lock(mu_);
  // The erase decides who counts a change. If a flush or a start-over has already removed the use,
  // End finds nothing and adds nothing, so a change taken by FlushAsync is not counted twice. An
  // uncounted use is still removed.
  if (pending_.erase(pending) == 0 || !consent) return;
  ++usage_[pending->key].Changes[{pending->control, pending->source}];
}

void LightSessionUsage::AddFailure(core::LightBrand brand, const std::optional<std::string>& model,
                                   core::SightingStage stage) {
  // Failures at other stages, such as Discovery or Pairing, are left out of the usage table.
  if (stage != core::SightingStage::Connect && stage != core::SightingStage::Refresh &&
      stage != core::SightingStage::Write) {
    return;
  }
  if (!LightInventory::IsProduct(brand) || !consent_()) return;
  Key key{LightInventory::BrandKey(brand), brand == core::LightBrand::HomeAssistant
                                               ? std::nullopt
                                               : LightInventory::DeviceText(model)};
  std::lock_guard lock(mu_);
  ++usage_[std::move(key)].Failures[stage];
}

void LightSessionUsage::ConsentChanged() {
  const bool consent = consent_();
  const core::TimePoint now = clock_.Now();
  // Consent and time were read before locking. Moving last_sample_ to now keeps the time before
  // the change out of the next sample.
  std::lock_guard lock(mu_);
  StartOverLocked();
  last_sample_ = now;
  consent_at_last_sample_ = consent;
}

std::vector<LightSessionUsage::Key> LightSessionUsage::LitKeys() const {
  std::vector<Key> lit;
  const std::shared_ptr<const core::LightList> lights = lights_();
  if (!lights) return lit;
  for (const auto& light : *lights) {
    if (!light || !LightInventory::IsProduct(light->Brand())) continue;
    if (!light->IsOn() || light->Availability() == core::LightAvailability::Unavailable) continue;
    // One entry per light, not per key: two lit lights of the same model add their key twice, so a
    // 15-second sample gives that row 30 seconds.
    lit.push_back(KeyOf(*light));
  }
  return lit;
}

void LightSessionUsage::StartOverLocked() {
  usage_.clear();
  pending_.clear();
  seconds_ = 0;
  usage_seconds_ = 0;
  // A batch already on its way carries the old number, so if it fails it is not merged into the
  // new accumulation.
  ++generation_;
}

// Books the time since the last sample and returns true when lights were lit then and none is now.
// The caller must hold mu_.
bool LightSessionUsage::SampleLocked(core::TimePoint now, bool consent,
                                     const std::vector<Key>& lit) {
  const core::Duration elapsed = now - last_sample_;
  last_sample_ = now;
  // An interval counts only if consent was on at both ends and it is longer than zero and at most
  // 30 seconds. After a gap of 40 seconds, say, nothing is added, but last_sample_ has moved on,
  // so the next interval starts fresh.
  const bool counted = consent && consent_at_last_sample_ && elapsed > core::Duration::zero() &&
                       elapsed <= kLongestGap;
  if (!consent && consent_at_last_sample_) StartOverLocked();
  consent_at_last_sample_ = consent;
  const double seconds = Seconds(elapsed);
  if (counted) {
    seconds_ += seconds;
    for (const Key& key : lit) usage_[key].SecondsOn += seconds;
    // Checked after the lit keys are added, so the first interval with a lit light counts towards
    // the one-hour limit. Unlike seconds_, this total stands still while the table is empty.
    if (!usage_.empty()) usage_seconds_ += seconds;
  }
  const bool lit_now = !lit.empty();
  const bool went_dark = lit_at_last_sample_ && !lit_now;
  lit_at_last_sample_ = lit_now;
  return went_dark;
}

bool LightSessionUsage::DueLocked(core::TimePoint now) const {
  // The first batch may go at once; later ones wait until 5 minutes after the last batch was
  // taken.
  return !taken_before_ || now - last_take_ >= kSendInterval;
}

std::optional<LightSessionUsage::Batch> LightSessionUsage::TakeLocked(
    core::TimePoint now, bool consent, const std::vector<Key>& lit,
    std::shared_ptr<IOrvexService> client, bool with_pending) {
  // Without a client everything stays in place, including send_wanted_, for a later attempt.
  if (!client) return std::nullopt;
  // Brings the table up to now. When Sample has just done this with the same time, the elapsed
  // time is zero and nothing is counted twice.
  SampleLocked(now, consent, lit);
  if (with_pending) {
    for (const auto& pending : pending_) {
      // Only uses whose Start ran are counted; afterwards the whole set is emptied, so a later End
      // adds nothing.
      if (pending->started) ++usage_[pending->key].Changes[{pending->control, pending->source}];
    }
    pending_.clear();
  }
  send_wanted_ = false;
  Batch batch{std::move(client), std::exchange(usage_, {}), std::exchange(seconds_, 0),
              std::exchange(usage_seconds_, 0), generation_};
  // With no usage there is no event to send, and the 5-minute wait is not restarted.
  if (batch.Usage.empty()) return std::nullopt;
  taken_before_ = true;
  last_take_ = now;
  return batch;
}

void LightSessionUsage::MergeLocked(Batch batch) {
  seconds_ += batch.Seconds;
  usage_seconds_ += batch.UsageSeconds;
  for (auto& [key, usage] : batch.Usage) {
    // A key missing from the table is copied whole; otherwise the figures are added up. A returned
    // 30 seconds and 15 counted since then make 45.
    const auto [it, inserted] = usage_.try_emplace(key, usage);
    if (inserted) continue;
    it->second.SecondsOn += usage.SecondsOn;
    for (const auto& [change, count] : usage.Changes) it->second.Changes[change] += count;
    for (const auto& [stage, count] : usage.Failures) it->second.Failures[stage] += count;
  }
}

void LightSessionUsage::Sample() {
  try {
    const std::vector<Key> lit = LitKeys();
    const bool consent = consent_();
    std::shared_ptr<IOrvexService> client = client_();
    const core::TimePoint now = clock_.Now();
    std::optional<Batch> batch;
    bool send = false;
    {
      std::lock_guard lock(mu_);
      // The wish to send outlives this sample. If the last light goes dark 2 minutes after a batch
      // was taken, the flag stays set and a sample at 5 minutes or later sends.
      if (SampleLocked(now, consent, lit) || usage_seconds_ >= kUsageLimitSeconds) {
        send_wanted_ = true;
      }
      if (send_wanted_ && DueLocked(now)) {
        send = true;
        try {
          batch = TakeLocked(now, consent, lit, std::move(client), false);
        } catch (const std::exception&) {
          // A failed take leaves the batch empty but send set, so the sightings are still flushed.
          TraceFailure(kFailed);
        }
      }
    }
    // Must run after the lock is released, because StartSend takes mu_ itself to remember the
    // send.
    if (send) StartSend(std::move(batch), true);
  } catch (const std::exception&) {
    TraceFailure(kSampleFailed);
  }
}

core::Task<bool> LightSessionUsage::FlushIfDueAsync() {
  const std::vector<Key> lit = LitKeys();
  const bool consent = consent_();
  std::shared_ptr<IOrvexService> client = client_();
  const core::TimePoint now = clock_.Now();
  std::optional<Batch> batch;
  {
    std::lock_guard lock(mu_);
    // Set before the due check, so a call that comes too early is made good by a later sample.
    send_wanted_ = true;
    if (!DueLocked(now)) return Ready(false);
    try {
      batch = TakeLocked(now, consent, lit, std::move(client), false);
    } catch (const std::exception&) {
      TraceFailure(kFailed);
    }
  }
  return StartSend(std::move(batch), true).Wait();
}

core::Task<bool> LightSessionUsage::FlushAsync() {
  const std::vector<Key> lit = LitKeys();
  const bool consent = consent_();
  std::shared_ptr<IOrvexService> client = client_();
  const core::TimePoint now = clock_.Now();
  std::optional<Batch> batch;
  std::optional<core::Completion<bool>> earlier;
  {
    std::lock_guard lock(mu_);
    try {
      // Does not ask whether a batch is due, and takes the open timed changes along.
      batch = TakeLocked(now, consent, lit, std::move(client), true);
    } catch (const std::exception&) {
      TraceFailure(kFailed);
    }
    earlier = last_send_;
  }
  // This is a plain function, not a coroutine, so the send starts during the call and only the
  // waiting is left to the returned task.
  return AfterBoth(std::move(earlier), StartSend(std::move(batch), false));
}

core::Completion<bool> LightSessionUsage::StartSend(std::optional<Batch> batch, bool remember) {
  core::Completion<bool> done;
  if (!scope_.Start(RunSend(shared_from_this(), std::move(batch), done), "lights.session send")) {
    // If the scope refuses the task, RunSend never completes the result, so it is set here;
    // otherwise a waiter would hang.
    done.TrySetResult(false);
  }
  if (remember) {
    std::lock_guard lock(mu_);
    last_send_ = done;
  }
  return done;
}

// Holding self keeps the object alive while the send runs. Any exception ends here, so done is set
// in every case.
core::Task<void> LightSessionUsage::RunSend(std::shared_ptr<LightSessionUsage> self,
                                            std::optional<Batch> batch,
                                            core::Completion<bool> done) {
  bool sent = false;
  try {
    sent = co_await SendAsync(self, std::move(batch));
  } catch (...) {
    // Cancelled by disposal; the batch is lost with the process.
  }
  done.TrySetResult(sent);
}

core::Task<void> LightSessionUsage::RunFlush(std::shared_ptr<LightSightings> sightings,
                                             core::Completion<bool> done) {
  bool sent = false;
  try {
    sent = co_await sightings->FlushAsync();
  } catch (...) {
  }
  done.TrySetResult(sent);
}

core::Task<bool> LightSessionUsage::SendAsync(std::shared_ptr<LightSessionUsage> self,
                                              std::optional<Batch> batch) {
  // The sightings go out beside the batch, not after it.
  std::optional<core::Completion<bool>> flush;
  // Runs even without a batch, so a send with nothing to report still flushes the sightings.
  if (self->sightings_) {
    flush.emplace();
    if (!self->scope_.Start(RunFlush(self->sightings_, *flush), "lights.sightings flush")) {
      flush->TrySetResult(false);
    }
  }
  bool sent = false;
  if (batch) sent = co_await self->SendUsageAsync(std::move(*batch));
  // The flush is waited for, but its outcome is ignored: the result speaks for the usage batch
  // alone.
  if (flush) co_await flush->Wait();
  co_return sent;
}

core::Task<bool> LightSessionUsage::SendUsageAsync(Batch batch) {
  bool sent = false;
  try {
    const MaybeResponse response =
        co_await batch.Orvex->SendAppEvent(Build(batch.Usage, batch.Seconds));
    // No response and a response without success both count as not sent.
    sent = response && response->IsSuccess();
  } catch (const std::exception&) {
    TraceFailure(kFailed);
  }
  if (!sent) {
    // Consent is asked again because it may have gone off during the send, and before locking
    // because it calls out.
    const bool consent = consent_();
    std::lock_guard lock(mu_);
    if (batch.Generation == generation_ && consent) MergeLocked(std::move(batch));
  }
  co_return sent;
}

void LightSessionUsage::Dispose() {
  failed_subscription_.Reset();
  // Not under the lock: stopping waits for a running sample, which takes it.
  timer_.Stop();
}

core::Task<void> LightSessionUsage::DisposeAsync() {
  // Stopping the timer first means that no sample can start another send while the scope is being
  // joined.
  Dispose();
  co_await scope_.DisposeAsync();
}

LightSessionUsage::Table LightSessionUsage::Snapshot() const {
  std::lock_guard lock(mu_);
  return usage_;
}

LightsSessionEventData LightSessionUsage::Build(const Table& table, double seconds) {
  LightsSessionEventData data;
  data.seconds = {seconds};
  // The table's order is the event's: brand key, then model with none first, both ordinal.
  for (const auto& [key, usage] : table) {
    LightsSessionEvent_Model model{key.first, key.second, {usage.SecondsOn}, {}, {}};
    for (const auto& [change, count] : usage.Changes) {
      model.changes.push_back(
          {ControlKey(change.first), SourceKey(change.second), static_cast<std::int32_t>(count)});
    }
    // The map is ordered by enum value but the event by key text, so "brightness" comes before
    // "power" whatever their enum values are.
    std::sort(model.changes.begin(), model.changes.end(), [](const auto& a, const auto& b) {
      return std::tie(a.control, a.source) < std::tie(b.control, b.source);
    });
    for (const auto& [stage, count] : usage.Failures) {
      model.failures.push_back({StageKey(stage), static_cast<std::int32_t>(count)});
    }
    std::sort(model.failures.begin(), model.failures.end(),
              [](const auto& a, const auto& b) { return a.stage < b.stage; });
    data.lights.push_back(std::move(model));
  }
  return data;
}

std::string LightSessionUsage::ControlKey(core::LightControl control) {
  switch (control) {
    case core::LightControl::Power:
      return "power";
    case core::LightControl::Brightness:
      return "brightness";
    case core::LightControl::Temperature:
      return "temperature";
    case core::LightControl::Colour:
      return "colour";
    case core::LightControl::Settings:
      return "settings";
    case core::LightControl::Effect:
      return "effect";
    case core::LightControl::Preset:
      return "preset";
    case core::LightControl::Scene:
      return "scene";
  }
  // A value outside the named ones becomes its decimal number instead of failing; SourceKey and
  // StageKey do the same.
  return std::to_string(static_cast<int>(control));
}

std::string LightSessionUsage::SourceKey(core::LightChangeSource source) {
  switch (source) {
    case core::LightChangeSource::Ui:
      return "ui";
    case core::LightChangeSource::Tray:
      return "tray";
    case core::LightChangeSource::Shortcut:
      return "shortcut";
    case core::LightChangeSource::Mcp:
      return "mcp";
    case core::LightChangeSource::StreamDeck:
      return "stream_deck";
    case core::LightChangeSource::Automation:
      return "automation";
  }
  return std::to_string(static_cast<int>(source));
}

std::string LightSessionUsage::StageKey(core::SightingStage stage) {
  switch (stage) {
    case core::SightingStage::Discovery:
      return "discovery";
    case core::SightingStage::Pairing:
      return "pairing";
    case core::SightingStage::Connect:
      return "connect";
    case core::SightingStage::Configure:
      return "configure";
    case core::SightingStage::Refresh:
      return "refresh";
    case core::SightingStage::Write:
      return "write";
  }
  return std::to_string(static_cast<int>(stage));
}

}  // namespace lumora::telemetry

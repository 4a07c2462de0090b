/*
 * Collects reports about devices, keeps one entry per fingerprint and uploads unsent entries in
 * batches while analytics consent is on. Add stores an entry together with the consent window it
 * was made in; FlushOn picks entries of the current window, marks them in flight, uploads without
 * holding the lock and then records the result. mu_ guards the entries, the consent state and the
 * list of sent fingerprints, and methods ending in Locked expect the caller to hold it. Each
 * consent change moves the window number on, which shuts out entries and batches from before it.
 */
#include "engine/telemetry/light_sightings.h"

#include <cxxabi.h>
#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/telemetry/app_event_records.h"
#include "engine/telemetry/light_inventory.h"

namespace lumora::telemetry {
namespace {

// Read with a default of false wherever it is used, so a setting that was never stored counts as
// no consent.
constexpr char kAnalyticsKey[] = "Privacy_Analytics";

// The lower-cased names from here and from StageName go into both the event and the fingerprint.
// Renaming one changes the fingerprints, so remembered sightings would no longer match and would
// be sent again.
const char* KindName(core::SightingKind kind) {
  switch (kind) {
    case core::SightingKind::Unsupported:
      return "Unsupported";
    case core::SightingKind::Failed:
      return "Failed";
    case core::SightingKind::Limited:
      return "Limited";
  }
  return "Unsupported";
}

const char* StageName(core::SightingStage stage) {
  switch (stage) {
    case core::SightingStage::Discovery:
      return "Discovery";
    case core::SightingStage::Pairing:
      return "Pairing";
    case core::SightingStage::Connect:
      return "Connect";
    case core::SightingStage::Configure:
      return "Configure";
    case core::SightingStage::Refresh:
      return "Refresh";
    case core::SightingStage::Write:
      return "Write";
  }
  return "Discovery";
}

// Changes ASCII letters only and so does not depend on the locale, which keeps fingerprints equal
// across machines.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The last name of a qualified one, template arguments left as they are.
std::string WithoutNamespace(std::string_view name) {
  // Separators inside template arguments are skipped by counting angle brackets: a::B<c::D>
  // becomes B<c::D>, not D>.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return std::string(name.substr(start));
}

// Filled by position, so the order must follow the event struct's fields. UsbOnly is left out here
// and in the fingerprint, so an upgrade to USB-only does not make a sighting new for the backend.
LightsSightingsEvent_Sighting EventOf(const LightSighting& s) {
  return {LightInventory::BrandKey(s.Brand),
          Lower(KindName(s.Kind)),
          s.Model,
          Lower(StageName(s.Stage)),
          s.Error,
          s.Payload};
}

}  // namespace

LightSightings::LightSightings(std::shared_ptr<core::ISettingsService> settings, Sender sender)
    : settings_(std::move(settings)), sender_(std::move(sender)) {
  // Sets the starting point, so the first observation opens a new window only if the setting has
  // changed since construction.
  consent_ = settings_->Get(kAnalyticsKey, false);
}

std::optional<std::string> LightSightings::ErrorName(std::exception_ptr failure) {
  if (!failure) return std::nullopt;
  std::string name = "Exception";
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    // The current exception type is available only inside a handler, hence the rethrow above. It
    // is the type actually thrown, also for exceptions not derived from std::exception.
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      // Copies the text before the buffer is freed; __cxa_demangle allocates it with malloc, and
      // free accepts the null it returns on failure. In that case the mangled name is used.
      name = status == 0 && demangled != nullptr ? demangled : type->name();
      std::free(demangled);
    }
  }
  return WithoutNamespace(name);
}

std::string LightSightings::Fingerprint(core::LightBrand brand, core::SightingKind kind,
                                        const std::optional<std::string>& model,
                                        core::SightingStage stage,
                                        const std::optional<std::string>& error,
                                        std::string_view payload_bytes) {
  // The NUL after each field keeps neighbours apart, so moving a character from one field to the
  // next changes the hash. A missing model or error hashes like an empty one.
  std::string data = LightInventory::BrandKey(brand);
  data += '\0';
  data += Lower(KindName(kind));
  data += '\0';
  data += model.value_or("");
  data += '\0';
  data += Lower(StageName(stage));
  data += '\0';
  data += error.value_or("");
  data += '\0';
  data += payload_bytes;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string out;
  // Two digits per byte, zero-padded, so 0x0A gives "0A". The result holds no space, which the
  // stored list needs as its separator.
  for (int i = 0; i < 8; ++i) out += fmt::format("{:02X}", digest[i]);
  return out;
}

// Compares with the last value seen: with consent on in window 0, seeing it off opens 1 and seeing
// it on again opens 2, so entries from window 0 stay unsent. A change off and back between two
// calls goes unnoticed here.
void LightSightings::ObserveConsentLocked() {
  const bool consent = settings_->Get(kAnalyticsKey, false);
  if (consent != consent_) {
    consent_ = consent;
    ++window_;
  }
}

std::optional<std::uint64_t> LightSightings::WindowNow() {
  std::lock_guard lock(mu_);
  ObserveConsentLocked();
  // An entry made without consent gets no window and therefore never equals a window number in
  // FlushOn.
  return consent_ ? std::optional<std::uint64_t>(window_) : std::nullopt;
}

void LightSightings::Add(core::LightBrand brand, core::SightingKind kind,
                         std::optional<std::string> model, core::SightingStage stage,
                         std::shared_ptr<const core::SightingPayload> payload,
                         std::exception_ptr failure, bool usb_only) {
  if (!LightInventory::IsProduct(brand)) return;
  std::optional<std::string> kept_model;
  try {
    // Taken before the payload is serialised: if consent changes during the rest of this call, the
    // entry carries the older window and is not sent.
    const std::optional<std::uint64_t> window = WindowNow();
    if (brand != core::LightBrand::HomeAssistant && model) {
      kept_model = LightInventory::DeviceText(*model);
    }
    const std::optional<std::string> error = ErrorName(failure);
    std::string bytes = payload ? payload->ToJson() : std::string();
    bool cut = false;
    // Exactly 4096 bytes still pass. The payload is dropped before hashing, so oversized reports
    // that differ only in their payload become one sighting.
    if (bytes.size() > kMaxPayloadBytes) {
      payload = nullptr;
      bytes.clear();
      cut = true;
    }
    const std::string fingerprint = Fingerprint(brand, kind, kept_model, stage, error, bytes);
    std::optional<LightSighting> raised;
    {
      std::lock_guard lock(mu_);
      if (const auto it = by_fingerprint_.find(fingerprint); it != by_fingerprint_.end()) {
        // A repeat keeps the first report's window and content; only the USB-only mark can be
        // added, and never removed.
        if (usb_only && !it->second->sighting.UsbOnly) {
          it->second->sighting.UsbOnly = true;
          raised = it->second->sighting;
        }
      } else if (usb_only || entries_.size() < kMaxEntries) {
        // At 500 entries new sightings are no longer stored unless they are USB-only.
        LightSighting sighting{brand, kind, kept_model, stage, error, std::move(payload), usb_only};
        entries_.push_back(Entry{sighting, fingerprint, window});
        // Stays valid because entries are only ever appended to the deque, never erased.
        by_fingerprint_[fingerprint] = &entries_.back();
        raised = std::move(sighting);
      }
    }
    if (raised) {
      if (cut) {
        core::Trace::WriteLine(
            fmt::format("[Orvex] A {} {} sighting's payload passed {} bytes and was left out",
                        core::ToString(brand), KindName(kind), kMaxPayloadBytes));
      }
      // Raised after mu_ is released, so a handler may call Sightings, which locks the same
      // non-recursive mutex.
      seen_.Raise(*raised);
    }
  } catch (...) {
    core::Trace::WriteLine(fmt::format("[Orvex] A {} {} sighting was dropped: {}",
                                       core::ToString(brand), KindName(kind),
                                       core::ExceptionText(std::current_exception())));
  }
  // Reached for repeats, for reports beyond the cap and after a caught failure too; the model is
  // empty if the failure came before it was sanitised.
  if (kind == core::SightingKind::Failed) failed_.Raise(brand, kept_model, stage);
}

std::vector<LightSighting> LightSightings::Sightings() const {
  std::lock_guard lock(mu_);
  std::vector<LightSighting> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(entry.sighting);
  return out;
}

void LightSightings::ConsentChanged() {
  std::lock_guard lock(mu_);
  consent_ = settings_->Get(kAnalyticsKey, false);
  // Moves on even if the value read is the same, which covers consent switched off and on again
  // between two observations.
  ++window_;
}

void LightSightings::LoadSentLocked() {
  if (sent_loaded_) return;
  sent_loaded_ = true;
  const std::string text = settings_->Get(kSentKey, "");
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a further space the piece runs to the end of the text. Repeated spaces give no
    // piece, and a duplicate keeps its first place.
    const std::size_t space = std::min(text.find(' ', at), text.size());
    if (space > at) {
      std::string piece = text.substr(at, space - at);
      if (sent_set_.insert(piece).second) sent_.push_back(std::move(piece));
    }
    at = space + 1;
  }
}

void LightSightings::WriteSentLocked() {
  std::string text;
  for (const std::string& fingerprint : sent_) {
    if (!text.empty()) text += ' ';
    text += fingerprint;
  }
  settings_->Set(kSentKey, std::string_view(text));
}

// Moves sent fingerprints seen again in this run to the newest end, so trimming drops devices that
// no longer turn up first. With A B C stored and B seen, the list becomes A C B. Each entry is
// moved once, and nothing is written if the order stays the same.
void LightSightings::RefreshLocked() {
  LoadSentLocked();
  std::vector<std::string> collected;
  for (Entry& entry : entries_) {
    if (!entry.refreshed && sent_set_.count(entry.fingerprint) != 0) {
      entry.refreshed = true;
      collected.push_back(entry.fingerprint);
    }
  }
  if (collected.empty()) return;
  const std::set<std::string> moving(collected.begin(), collected.end());
  std::vector<std::string> fresh;
  fresh.reserve(sent_.size());
  for (const std::string& fingerprint : sent_) {
    if (moving.count(fingerprint) == 0) fresh.push_back(fingerprint);
  }
  fresh.insert(fresh.end(), collected.begin(), collected.end());
  if (fresh == sent_) return;
  sent_ = std::move(fresh);
  WriteSentLocked();
}

void LightSightings::RememberLocked(const std::vector<std::string>& batch) {
  LoadSentLocked();
  for (const std::string& fingerprint : batch) {
    if (const auto it = by_fingerprint_.find(fingerprint); it != by_fingerprint_.end()) {
      // Kept on the entry as well, because trimming may later remove the fingerprint from the set
      // while the entry lives on.
      it->second->sent = true;
      it->second->refreshed = true;
    }
    if (sent_set_.insert(fingerprint).second) sent_.push_back(fingerprint);
  }
  if (sent_.size() > kMaxRemembered) {
    // With 1020 remembered and 20 new ones, the 16 oldest go. The set and the vector must lose the
    // same ones.
    const std::size_t drop = sent_.size() - kMaxRemembered;
    for (std::size_t i = 0; i < drop; ++i) sent_set_.erase(sent_[i]);
    sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  WriteSentLocked();
}

// The shared pointer is passed by value into a static coroutine, so its frame keeps the collector
// alive until the upload ends.
core::Task<bool> LightSightings::FlushAsync() { return FlushOn(shared_from_this()); }

core::Task<bool> LightSightings::FlushOn(std::shared_ptr<LightSightings> self) {
  std::vector<std::string> batch;
  LightsSightingsEventData data;
  std::uint64_t window = 0;
  {
    std::lock_guard lock(self->mu_);
    self->ObserveConsentLocked();
    if (!self->consent_) co_return false;
    window = self->window_;
    // Must come before the selection, since it loads the sent fingerprints that the loop checks.
    self->RefreshLocked();
    for (Entry& entry : self->entries_) {
      // The rest waits for later calls: 45 unsent sightings need three flushes of 20, 20 and 5.
      if (batch.size() == kMaxPerEvent) break;
      if (entry.window != window || entry.in_flight || entry.sent ||
          self->sent_set_.count(entry.fingerprint) != 0) {
        continue;
      }
      // Keeps a second flush from taking the same entry while this one is suspended without the
      // lock.
      entry.in_flight = true;
      batch.push_back(entry.fingerprint);
      data.sightings.push_back(EventOf(entry.sighting));
    }
    if (batch.empty()) co_return false;
  }
  bool success = false;
  try {
    // Without a client the batch counts as failed; its entries are released below and can go out
    // with a later flush.
    if (const std::shared_ptr<IOrvexService> client = self->sender_()) {
      LightSightings* collector = self.get();
      // Starts the upload only while consent is still on and no change was seen since the batch
      // was taken; the request starts under the lock, so a concurrent change waits for it.
      const StillWanted wanted = [collector, window](const StartRequest& start) {
        // start runs with mu_ held, so it must not call back into a method that locks it.
        std::lock_guard lock(collector->mu_);
        collector->ObserveConsentLocked();
        if (collector->consent_ && collector->window_ == window) start();
      };
      const MaybeResponse response = co_await client->SendAppEvent(std::move(data), wanted);
      success = response && response->IsSuccess();
    }
  } catch (const std::exception&) {
    core::Trace::WriteLine("[Orvex] lights.sightings failed: " +
                           core::ExceptionText(std::current_exception()));
  }
  std::lock_guard lock(self->mu_);
  for (const std::string& fingerprint : batch) {
    if (const auto it = self->by_fingerprint_.find(fingerprint);
        it != self->by_fingerprint_.end()) {
      it->second->in_flight = false;
    }
  }
  // Done under the same lock that cleared in_flight, so no other flush can pick these entries in
  // between.
  if (success) self->RememberLocked(batch);
  co_return success;
}

}  // namespace lumora::telemetry

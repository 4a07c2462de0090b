// The Tuya family's exports: the facade's start of the Tuya maker and the pairing page (search,
// pairing by id and key or from a tinytuya devices text). No failure crosses the boundary.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/facade/pairing_registry.h"
#include "engine/lights/tuya/tiny_tuya.h"
#include "engine/lights/tuya/tuya_cloud.h"
#include "engine/lights/tuya/tuya_cloud_import.h"
#include "engine/lights/tuya/tuya_maker.h"
#include "engine/lights/tuya/tuya_pairing_flow.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_tuya.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::Pairing;
using lumora::capi::TextIn;
using lumora::tuya::kPairingFamily;
using lumora::tuya::TinyTuya;
using lumora::tuya::TrimEntryText;
using lumora::tuya::TuyaCloud;
using lumora::tuya::TuyaCloudImport;
using lumora::tuya::TuyaCloudResult;
using lumora::tuya::TuyaDiscoveredDevice;
using lumora::tuya::TuyaEntry;
using lumora::tuya::TuyaMockPairing;
using lumora::tuya::TuyaPairingFlow;
using lumora::tuya::TuyaPairingSnapshot;

// Drives Tuya pairing from C calls over three pieces of engine state: the pairing flow, the
// entries of the last devices text and the cloud import with its client. Starting calls hand work
// to the flow or the import, and the reading exports then poll for the outcome. Each indexed read
// fetches its list again, so a list can change between a count and a read; an index past the end
// gives empty text or 0. Entries and cloud lights lead back to the flow, which supplies their
// address and paired mark and can pair them.
constexpr lumora::capi::PairingFamily<TuyaPairingFlow> kFlow(kPairingFamily,
                                                             "the Tuya pairing flow");

// Works on a local vector, so moving the chosen element out leaves the flow's own list untouched.
// With three candidates, 0 to 2 give a device, while -1 and 3 give nullopt.
std::optional<TuyaDiscoveredDevice> Candidate(const TuyaPairingFlow& flow, int32_t index) {
  std::vector<TuyaDiscoveredDevice> candidates = flow.Snapshot().Candidates;
  if (index < 0 || static_cast<std::size_t>(index) >= candidates.size()) return std::nullopt;
  return std::move(candidates[static_cast<std::size_t>(index)]);
}

// The entries of the last devices text read, replaced whole by the next read; one per engine.
class EntryList {
 public:
  // The facade holds this state per engine, so an index read in one call refers to the list stored
  // by an earlier one.
  static std::shared_ptr<EntryList> Current() {
    return NativeEngine::Process().Facade().FamilyState<EntryList>();
  }
  // The size is taken under the same lock as the store, so it belongs to this list even if another
  // thread replaces it right after.
  std::size_t Replace(std::vector<TuyaEntry> entries) {
    std::lock_guard lock(mu_);
    entries_ = std::move(entries);
    return entries_.size();
  }
  // Returns a copy, which stays valid after the lock is released and the list is replaced. A
  // reference would not.
  std::optional<TuyaEntry> At(int32_t index) const {
    std::lock_guard lock(mu_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(index)];
  }

 private:
  // Mutable because At is const and still has to lock.
  mutable std::mutex mu_;
  std::vector<TuyaEntry> entries_;
};

// The cloud page's import and the engine's one cloud client, built on first use over the
// facade's services; the fetches run in the facade's background scope, which joins them.
class CloudSlot {
 public:
  static std::shared_ptr<CloudSlot> Current() {
    return NativeEngine::Process().Facade().FamilyState<CloudSlot>();
  }
  // Returns a shared pointer, so the caller can use the import after the lock is released.
  std::shared_ptr<TuyaCloudImport> Import() {
    std::lock_guard lock(mu_);
    Build();
    return import_;
  }
  // Client and import are built together, whichever of the two is asked for first.
  std::shared_ptr<const TuyaCloud> Cloud() {
    std::lock_guard lock(mu_);
    Build();
    return cloud_;
  }

 private:
  // The caller must hold mu_. import_ is both the "already built" mark and the last member set, so
  // if a step throws, the next call builds again instead of finding a half-filled slot.
  void Build() {
    if (import_) return;
    auto& facade = NativeEngine::Process().Facade();
    auto& services = facade.Services();
    // Always HTTPS with the system's trust store.
    cloud_ = std::make_shared<const TuyaCloud>(
        services.Http().Make({.timeout = TuyaCloud::kTimeout}), services.Clock(),
        TuyaCloud::HostsFrom(facade.Settings()), services.Sightings());
    // The import raises the change notice of the Tuya pairing family, the same family key under
    // which lm_tuya_pair_set_callback registers its callback.
    import_ = std::make_shared<TuyaCloudImport>(facade.Background(),
                                                [] { Pairing().Changed(kPairingFamily).Raise(); });
  }

  // Covers the build as well as both pointers, so two threads making the first call cannot each
  // create a client.
  std::mutex mu_;
  std::shared_ptr<const TuyaCloud> cloud_;
  std::shared_ptr<TuyaCloudImport> import_;
};

// Keeps the one cloud client alive for as long as the fetch runs.
lumora::core::Task<TuyaCloudResult> CloudFetch(std::shared_ptr<const TuyaCloud> cloud,
                                               std::string id, std::string secret,
                                               lumora::core::CancellationToken token) {
  // The parameters are taken by value because they then live in the coroutine frame. A reference
  // to the caller's pointer or strings could dangle after the first suspension.
  co_return co_await cloud->FetchLightsAsync(std::move(id), std::move(secret), std::move(token));
}

// Reads the import once and checks and indexes that one outcome. Having no outcome yet gives
// nullopt, just as a bad index does.
std::optional<TuyaEntry> CloudLight(int32_t index) {
  const auto outcome = CloudSlot::Current()->Import()->Read().Outcome;
  if (!outcome || index < 0 || static_cast<std::size_t>(index) >= outcome->Lights.size()) {
    return std::nullopt;
  }
  return outcome->Lights[static_cast<std::size_t>(index)];
}

// A text member of a candidate, entry or cloud light; empty for an index past the list.
template <class Item>
char* TextOut(const std::optional<Item>& item, std::string Item::*member) {
  // The member pointer lets one template serve both item types, for example &TuyaEntry::Name or
  // &TuyaDiscoveredDevice::DevId.
  return CopyOut(item ? *item.*member : std::string());
}

// Where an entry or cloud light is: the candidate with its id, else its own address.
char* AddressOut(const std::optional<TuyaEntry>& entry) {
  // Two cases end in empty text: there is no entry, or AddressOf finds no address for it.
  return CopyOut(entry ? kFlow.Current()->AddressOf(*entry).value_or(std::string())
                       : std::string());
}

// && binds tighter than the conditional, so a missing entry stops the test before DevId is read
// and gives 0.
int32_t PairedOut(const std::optional<TuyaEntry>& entry) {
  return entry && kFlow.Current()->IsPaired(entry->DevId) ? 1 : 0;
}

}  // namespace

extern "C" {

LM_API void lm_start_tuya(void) {
  Guard::Run(guard_name::lm_start_tuya,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::tuya::kMakerName); });
}

LM_API void lm_tuya_pair_set_callback(lm_tuya_pair_callback callback) {
  Guard::Run(guard_name::lm_tuya_pair_set_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(kPairingFamily, callback);
  });
}

LM_API void lm_tuya_pair_search(void) {
  Guard::Run(guard_name::lm_tuya_pair_search, [] {
    // Calls that start work take their flow from Pick, while reading and cancelling use Current.
    auto flow = kFlow.Pick();
    kFlow.Run(flow->SearchAsync());
  });
}

// The id and key go through TrimEntryText, while the address and name are passed as given. All
// four become std::string copies because the pairing task can outlast the caller's buffers.
LM_API void lm_tuya_pair_begin(const char* dev_id, const char* local_key, const char* address,
                               const char* name) {
  Guard::Run(guard_name::lm_tuya_pair_begin, [&] {
    auto flow = kFlow.Pick();
    kFlow.Run(flow->PairExactAsync(std::string(TrimEntryText(TextIn(dev_id))),
                                   std::string(TrimEntryText(TextIn(local_key))),
                                   std::string(TextIn(address)), std::string(TextIn(name)),
                                   std::nullopt, false, std::nullopt));
  });
}

LM_API void lm_tuya_pair_cancel(void) {
  Guard::Run(guard_name::lm_tuya_pair_cancel, [] { kFlow.Current()->Cancel(); });
}

// The flow's state enumerator is returned as its number. A failed call gives 0 too.
LM_API int32_t lm_tuya_pair_state(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_state,
      [] { return static_cast<int32_t>(kFlow.Current()->Snapshot().State); }, 0);
}

LM_API char* lm_tuya_pair_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_message, [] { return CopyOut(kFlow.Current()->Snapshot().Message); },
      nullptr);
}

LM_API char* lm_tuya_pair_paired_name(void) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_paired_name,
      [] { return CopyOut(kFlow.Current()->Snapshot().PairedName); }, nullptr);
}

// Counts the candidates of the snapshot taken now. Later indexed calls take their own, so callers
// must expect empty results for an index that was valid a moment ago.
LM_API int32_t lm_tuya_pair_candidate_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_candidate_count,
      [] { return static_cast<int32_t>(kFlow.Current()->Snapshot().Candidates.size()); }, 0);
}

LM_API char* lm_tuya_pair_candidate_dev_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_candidate_dev_id,
      [=] { return TextOut(Candidate(*kFlow.Current(), index), &TuyaDiscoveredDevice::DevId); },
      nullptr);
}

LM_API char* lm_tuya_pair_candidate_address(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_candidate_address,
      [=] {
        const auto candidate = Candidate(*kFlow.Current(), index);
        return CopyOut(candidate ? candidate->Address.to_string() : std::string());
      },
      nullptr);
}

LM_API int32_t lm_tuya_pair_candidate_paired(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_candidate_paired,
      [=] {
        // The same flow serves the lookup and the paired check; asking for the current flow twice
        // could mix two flows.
        const auto flow = kFlow.Current();
        const auto candidate = Candidate(*flow, index);
        return candidate && flow->IsPaired(candidate->DevId) ? 1 : 0;
      },
      0);
}

LM_API int32_t lm_tuya_pair_candidate_unsupported(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_candidate_unsupported,
      [=] {
        const auto candidate = Candidate(*kFlow.Current(), index);
        // A candidate without a Version counts as unsupported. An index past the list gives 0 as
        // well, so 0 does not prove that the candidate exists.
        return candidate && !candidate->Version ? 1 : 0;
      },
      0);
}

// ReadEntries finishes before Replace is called: if it throws, the earlier list stays and 0 is
// returned. A text that yields no entries also returns 0 but does replace the list, so later entry
// reads come back empty.
LM_API int32_t lm_tuya_pair_entries_read(const char* devices_text) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_entries_read,
      [&] {
        return static_cast<int32_t>(
            EntryList::Current()->Replace(TinyTuya::ReadEntries(TextIn(devices_text))));
      },
      0);
}

LM_API char* lm_tuya_pair_entry_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_entry_name,
      [=] { return TextOut(EntryList::Current()->At(index), &TuyaEntry::Name); }, nullptr);
}

LM_API char* lm_tuya_pair_entry_dev_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_entry_dev_id,
      [=] { return TextOut(EntryList::Current()->At(index), &TuyaEntry::DevId); }, nullptr);
}

// Asks the current pairing flow as well as the kept list, so the address of the same entry can
// change as candidates are found.
LM_API char* lm_tuya_pair_entry_address(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_pair_entry_address,
      [=] { return AddressOut(EntryList::Current()->At(index)); }, nullptr);
}

LM_API int32_t lm_tuya_pair_entry_paired(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_pair_entry_paired,
      [=] { return PairedOut(EntryList::Current()->At(index)); }, 0);
}

LM_API void lm_tuya_pair_begin_entry(const char* devices_text, int32_t index, const char* name) {
  Guard::Run(guard_name::lm_tuya_pair_begin_entry, [&] {
    // The text is read again: the kept list may belong to another text.
    std::vector<TuyaEntry> entries = TinyTuya::ReadEntries(TextIn(devices_text));
    // The index is checked against the entries just read, not the kept list. A bad one returns
    // before Pick, so no flow is chosen and nothing starts.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    auto flow = kFlow.Pick();
    // The entry can be moved out because the vector is local to this call.
    kFlow.Run(flow->PairEntryAsync(std::move(entries[static_cast<std::size_t>(index)]),
                                   std::string(TextIn(name))));
  });
}

// Chooses how to fetch first and then gives that function to the import, which handles mock and
// real searches alike. A missing mock setting counts as false, so the real client is the default.
LM_API void lm_tuya_cloud_find(const char* access_id, const char* access_secret) {
  Guard::Run(guard_name::lm_tuya_cloud_find, [&] {
    auto& facade = NativeEngine::Process().Facade();
    const bool mock = facade.Settings().Get(lumora::facade::EngineFacade::kMockPairingKey, false);
    TuyaCloudImport::Fetch fetch;
    if (mock) {
      // The delay is copied now, so a later change does not affect this fetch. The clock is held
      // by reference and must outlive the fetch.
      fetch = [&clock = facade.Services().Clock(), delay = facade.MockPairing().StepDelay()](
                  std::string id, std::string secret, lumora::core::CancellationToken token) {
        return TuyaMockPairing::FetchLightsAsync(clock, delay, std::move(id), std::move(secret),
                                                 std::move(token));
      };
    } else {
      // The lambda holds a shared pointer to the client and passes a copy on to CloudFetch. The
      // coroutine needs its own copy, since this lambda and its captures may be gone before the
      // fetch ends.
      fetch = [cloud = CloudSlot::Current()->Cloud()](std::string id, std::string secret,
                                                      lumora::core::CancellationToken token) {
        return CloudFetch(cloud, std::move(id), std::move(secret), std::move(token));
      };
    }
    // The import comes from the slot in both modes, so a mock search also makes the slot build its
    // real client, though its fetch function does not use it.
    CloudSlot::Current()->Import()->Find(
        std::string(TextIn(access_id)), std::string(TextIn(access_secret)), mock, std::move(fetch));
  });
}

// Asking for the import builds it if needed, so a cancel before any search still has an object to
// act on.
LM_API void lm_tuya_cloud_cancel(void) {
  Guard::Run(guard_name::lm_tuya_cloud_cancel, [] { CloudSlot::Current()->Import()->Cancel(); });
}

LM_API int32_t lm_tuya_cloud_state(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_cloud_state, [] { return CloudSlot::Current()->Import()->Read().State; },
      0);
}

// 0 is returned while there is no outcome and also when the call fails, so read it together with
// the state.
LM_API int32_t lm_tuya_cloud_problem(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_cloud_problem,
      [] {
        const auto outcome = CloudSlot::Current()->Import()->Read().Outcome;
        return outcome ? static_cast<int32_t>(outcome->Problem) : 0;
      },
      0);
}

LM_API char* lm_tuya_cloud_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_cloud_message,
      [] { return CopyOut(CloudSlot::Current()->Import()->Read().Message()); }, nullptr);
}

// With no outcome the count is 0, which matches CloudLight finding nothing at any index.
LM_API int32_t lm_tuya_cloud_light_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_cloud_light_count,
      [] {
        const auto outcome = CloudSlot::Current()->Import()->Read().Outcome;
        return outcome ? static_cast<int32_t>(outcome->Lights.size()) : 0;
      },
      0);
}

// Empty text can mean a light without a name or an index past the list; the count tells them
// apart.
LM_API char* lm_tuya_cloud_light_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_cloud_light_name,
      [=] { return TextOut(CloudLight(index), &TuyaEntry::Name); }, nullptr);
}

LM_API char* lm_tuya_cloud_light_dev_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_cloud_light_dev_id,
      [=] { return TextOut(CloudLight(index), &TuyaEntry::DevId); }, nullptr);
}

LM_API char* lm_tuya_cloud_light_address(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_tuya_cloud_light_address, [=] { return AddressOut(CloudLight(index)); },
      nullptr);
}

// The paired mark comes from the current pairing flow by the light's DevId, not from the cloud
// outcome, so it can change without a new search.
LM_API int32_t lm_tuya_cloud_light_paired(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_tuya_cloud_light_paired, [=] { return PairedOut(CloudLight(index)); }, 0);
}

// The index refers to the import's outcome at this moment, not to a text passed along as in
// lm_tuya_pair_begin_entry. If a newer search has replaced the lights, the same index can name
// another one.
LM_API void lm_tuya_pair_begin_cloud(int32_t index, const char* name) {
  Guard::Run(guard_name::lm_tuya_pair_begin_cloud, [&] {
    std::optional<TuyaEntry> light = CloudLight(index);
    if (!light) return;
    auto flow = kFlow.Pick();
    // light is this call's own copy, so moving it into the task leaves the import's list whole and
    // the same light can be paired again.
    kFlow.Run(flow->PairEntryAsync(std::move(*light), std::string(TextIn(name))));
  });
}

}  // extern "C"

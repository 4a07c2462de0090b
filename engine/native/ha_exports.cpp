// The Home Assistant family's exports: the browse feed forwards to the maker's app-fed
// discovery, the start is the facade's start of the maker, and the pairing functions pick or read
// the family's flow in the facade's pairing registry. Each reading takes the flow's state whole,
// under the flow's lock. No failure crosses the boundary.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lights/homeassistant/ha_maker.h"
#include "engine/lights/homeassistant/ha_pairing_flow.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_ha.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::homeassistant::HaDiscoveredServer;
using lumora::homeassistant::HaPairingFlow;
using lumora::homeassistant::HaPairingSnapshot;
using lumora::homeassistant::kPairingFamily;

// Search and begin call Pick, which chooses the flow for a new run; cancel and the readings use
// Current.
constexpr lumora::capi::PairingFamily<HaPairingFlow> kFlow(kPairingFamily,
                                                           "the Home Assistant pairing flow");

// The feed is looked up at each call, inside Guard, so a failure to reach the engine or the maker
// does not escape to the app.
lumora::net::IAppBrowseFeed& Feed() {
  return NativeEngine::Process().Facade().BrowseFeed(lumora::homeassistant::kMakerName);
}

// The snapshot is returned by value, so its fields belong to one moment. Two calls may see
// different moments.
HaPairingSnapshot Current() { return kFlow.Current()->Snapshot(); }

// Gives the candidate at the index as a copy that stays good when the flow's list changes. With
// three candidates, 0 to 2 give a server, while -1 and 3 give nullopt.
std::optional<HaDiscoveredServer> Candidate(const HaPairingFlow& flow, int32_t index) {
  std::vector<HaDiscoveredServer> candidates = flow.Candidates();
  if (index < 0 || static_cast<std::size_t>(index) >= candidates.size()) return std::nullopt;
  // The vector is this function's own copy, so its element can be moved out; without the move it
  // would be copied a second time.
  return std::move(candidates[static_cast<std::size_t>(index)]);
}

}  // namespace

extern "C" {

// ---- browse feed ----

LM_API void lm_ha_use_native_browser(void) {
  Guard::Run(guard_name::lm_ha_use_native_browser, [] { Feed().Engage(); });
}

LM_API void lm_ha_browse_begin(void) {
  Guard::Run(guard_name::lm_ha_browse_begin, [] { Feed().BeginBrowse(); });
}

LM_API void lm_ha_browse_add(const char* host, int32_t port) {
  // This interface takes no name, so the feed gets an empty one and the host is what tells entries
  // apart.
  Guard::Run(guard_name::lm_ha_browse_add, [&] { Feed().AddBrowsed({}, TextIn(host), port); });
}

LM_API void lm_ha_browse_txt(const char* host, const char* txt) {
  // The record text comes with the host alone, without a port, so the host should be spelled as it
  // was for lm_ha_browse_add.
  Guard::Run(guard_name::lm_ha_browse_txt,
             [&] { Feed().AddBrowsedTxt(TextIn(host), TextIn(txt)); });
}

LM_API void lm_ha_browse_end(void) {
  Guard::Run(guard_name::lm_ha_browse_end, [] { Feed().EndBrowse(); });
}

LM_API void lm_start_ha(void) {
  Guard::Run(guard_name::lm_start_ha, [] {
    NativeEngine::Process().Facade().StartProvider(lumora::homeassistant::kMakerName);
  });
}

// ---- pairing ----

LM_API void lm_ha_pair_set_callback(lm_ha_pair_callback callback) {
  Guard::Run(guard_name::lm_ha_pair_set_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(kPairingFamily, callback);
  });
}

LM_API void lm_ha_pair_search(void) {
  Guard::Run(guard_name::lm_ha_pair_search, [] {
    // The local variable holds the flow while its search is started and handed to Run.
    auto flow = kFlow.Pick();
    kFlow.Run(flow->SearchAsync());
  });
}

LM_API void lm_ha_pair_begin(const char* address, const char* token) {
  Guard::Run(guard_name::lm_ha_pair_begin, [&] {
    auto flow = kFlow.Pick();
    // Address and token are copied into strings first, so the pairing is not handed the app's own
    // pointers.
    kFlow.Run(flow->PairAsync(std::string(TextIn(address)), std::string(TextIn(token))));
  });
}

LM_API void lm_ha_pair_cancel(void) {
  // Cancel acts on the flow already current; picking one here could reach a flow other than the
  // one that is running.
  Guard::Run(guard_name::lm_ha_pair_cancel, [] { kFlow.Current()->Cancel(); });
}

LM_API int32_t lm_ha_pair_state(void) {
  // The app receives the enum's number, so reordering the states would change the interface. 0 is
  // also the value for a failure.
  return Guard::Value<int32_t>(
      guard_name::lm_ha_pair_state, [] { return static_cast<int32_t>(Current().State); }, 0);
}

LM_API char* lm_ha_pair_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_ha_pair_message, [] { return CopyOut(Current().Message); }, nullptr);
}

LM_API char* lm_ha_pair_paired_name(void) {
  return Guard::Value<char*>(
      guard_name::lm_ha_pair_paired_name, [] { return CopyOut(Current().PairedName); }, nullptr);
}

// The count and the later readings by index are separate looks at the flow. If the list shrinks in
// between, an old index gives empty text or 0.
LM_API int32_t lm_ha_pair_candidate_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_ha_pair_candidate_count,
      [] { return static_cast<int32_t>(Current().Candidates.size()); }, 0);
}

LM_API char* lm_ha_pair_candidate_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_ha_pair_candidate_name,
      [=] {
        // The flow is needed only until this statement ends, because the candidate is a copy.
        const auto candidate = Candidate(*kFlow.Current(), index);
        return CopyOut(candidate ? candidate->Name : std::string());
      },
      nullptr);
}

LM_API char* lm_ha_pair_candidate_url(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_ha_pair_candidate_url,
      [=] {
        const auto candidate = Candidate(*kFlow.Current(), index);
        // Empty text means no candidate at that index; null is kept for a failure.
        return CopyOut(candidate ? candidate->Url : std::string());
      },
      nullptr);
}

LM_API int32_t lm_ha_pair_candidate_paired(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_ha_pair_candidate_paired,
      [=] {
        // The flow is held in a variable so that the candidate and the paired question come from
        // the same flow, even if another becomes current between the two calls.
        const auto flow = kFlow.Current();
        const auto candidate = Candidate(*flow, index);
        // A missing candidate gives 0 before IsPaired is asked, so the empty optional is never
        // dereferenced.
        return candidate && flow->IsPaired(*candidate) ? 1 : 0;
      },
      0);
}

LM_API char* lm_ha_token_page(const char* address) {
  // TokenPage is static, so this works from the address alone and needs neither a flow nor the
  // engine's registry. An address that yields no page gives empty text, not null.
  return Guard::Value<char*>(
      guard_name::lm_ha_token_page,
      [&] { return CopyOut(HaPairingFlow::TokenPage(TextIn(address)).value_or(std::string())); },
      nullptr);
}

}  // extern "C"

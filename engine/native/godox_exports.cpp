// The Godox family's exports: the facade's start of the Godox maker, the model list the app shows
// and the questions about a stored Godox light, read from the engine's settings and credential
// store. No failure crosses the boundary.
#include <optional>
#include <string>

#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/godox/godox_model.h"
#include "engine/lights/godox/godox_pairing.h"
#include "engine/lights/godox/settings_godox_light_store.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/pairing_family.h"
#include "lumora/native_godox.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::godox::GodoxLightRecord;
using lumora::godox::GodoxModel;
using lumora::godox::GodoxModelPtr;
using lumora::godox::GodoxPairing;
using lumora::godox::kPairingFamily;
using lumora::godox::SettingsGodoxLightStore;

// Null stands for an index outside the list. With five choices, 4 gives the last model, while 5
// and -1 give null. The sign is tested before the cast, as a negative value would become a huge
// unsigned one.
GodoxModelPtr At(int32_t index) {
  const auto& choices = GodoxModel::Choices();
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return nullptr;
  return choices[static_cast<std::size_t>(index)];
}

// An index outside the list picks the generic model.
GodoxModelPtr ChosenModel(int32_t index) {
  const GodoxModelPtr model = At(index);
  return model ? model : GodoxModel::Fallback();
}

// Pick is called where a scan or a provision starts a flow; readings and model changes use
// Current.
constexpr lumora::capi::PairingFamily<GodoxPairing> kFlow(kPairingFamily, "the Godox pairing flow");

// The state is returned by value, so each call is a reading of its own and two calls may see
// different states.
GodoxPairing::State Current() { return kFlow.Current()->Read(); }

// The pointer leads into the given state and is good only as long as that state lives. Callers
// therefore keep the state in a local variable and never pass the result of Current() straight in.
const lumora::net::MeshAdvertisement* CandidateAt(const GodoxPairing::State& state, int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= state.candidates.size()) return nullptr;
  return &state.candidates[static_cast<std::size_t>(index)];
}

// Begins a flow, tells the app at once on this thread and runs the flow's step; a failure before
// the step runs ends the flow with its message.
template <class Begin, class Step>
void StartFlow(Begin begin, Step step) {
  // This reference keeps one flow for begin, step and FailStart, even if another becomes current
  // meanwhile.
  const std::shared_ptr<GodoxPairing> flow = kFlow.Pick();
  // Begin comes before the notice, so an app that reads the flow from its callback finds the begun
  // state. Both stand outside the try: a failure in either goes to Guard and does not reach
  // FailStart.
  begin(*flow);
  NativeEngine::Process().PairingNotices().NotifyNow(kPairingFamily);
  try {
    // The step is called here, on the calling thread, and its result is handed to Run. The catch
    // covers only what these two calls throw directly.
    kFlow.Run(step(*flow));
  } catch (const std::exception& e) {
    flow->FailStart(e.what());
  }
}

// Loads the stored lights at each call and returns the first whose id is equal, or nullopt.
// Nothing is cached, so a change in the store shows at the next question.
std::optional<GodoxLightRecord> StoredLight(std::string_view id) {
  auto& services = NativeEngine::Process().Facade().Services();
  SettingsGodoxLightStore store(*services.Settings(), services.Credentials());
  for (GodoxLightRecord& r : store.LoadLights()) {
    // r refers to an element of the loaded list, so the move spares a copy of the record.
    if (r.Id() == id) return std::move(r);
  }
  return std::nullopt;
}

}  // namespace

extern "C" {

LM_API void lm_start_godox(void) {
  Guard::Run(guard_name::lm_start_godox,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::godox::kMakerName); });
}

LM_API void lm_godox_set_pairing_callback(lm_godox_pairing_callback callback) {
  Guard::Run(guard_name::lm_godox_set_pairing_callback, [callback] {
    NativeEngine::Process().PairingNotices().Set(kPairingFamily, callback);
  });
}

LM_API void lm_godox_scan(int32_t seconds) {
  Guard::Run(guard_name::lm_godox_scan, [seconds] {
    // Only the step needs the duration; it is passed on unchanged, with no range check here.
    StartFlow([](GodoxPairing& flow) { flow.BeginScan(); },
              [seconds](GodoxPairing& flow) { return flow.ScanStepAsync(seconds); });
  });
}

// The count and the readings by index each take a new state, so the list may change in between. An
// index that has fallen out of range then gives empty text or 0 rather than an error.
LM_API int32_t lm_godox_candidate_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_candidate_count,
      [] { return static_cast<int32_t>(Current().candidates.size()); }, 0);
}

LM_API char* lm_godox_candidate_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_godox_candidate_id,
      [index] {
        // The named local keeps alive the state that c points into until the text has been copied.
        const GodoxPairing::State state = Current();
        const auto* c = CandidateAt(state, index);
        // An index outside the list gives empty text, whereas null is the value for a failure.
        return CopyOut(c ? c->device_id : std::string());
      },
      nullptr);
}

LM_API char* lm_godox_candidate_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_godox_candidate_name,
      [index] {
        const GodoxPairing::State state = Current();
        const auto* c = CandidateAt(state, index);
        // Empty text has two causes here: no candidate at that index, or a candidate without a
        // name.
        return CopyOut(c && c->name ? *c->name : std::string());
      },
      nullptr);
}

LM_API int32_t lm_godox_candidate_rssi(int32_t index) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_candidate_rssi,
      [index] {
        const GodoxPairing::State state = Current();
        const auto* c = CandidateAt(state, index);
        // 0 also stands for a missing candidate, so it is not proof of a measured signal.
        return c ? static_cast<int32_t>(c->rssi_dbm) : 0;
      },
      0);
}

LM_API int32_t lm_godox_candidate_model(int32_t index) {
  // The index goes on unchecked, so CandidateModel must deal with one outside the list. -1 is the
  // value for a failure.
  return Guard::Value<int32_t>(
      guard_name::lm_godox_candidate_model,
      [index] { return GodoxPairing::CandidateModel(Current(), index); }, -1);
}

LM_API void lm_godox_provision(const char* device_id, const char* name, int32_t model) {
  Guard::Run(guard_name::lm_godox_provision, [device_id, name, model] {
    // The texts are copied before the flow begins, so the step receives strings of its own and not
    // the app's pointers.
    std::string id(TextIn(device_id));
    std::string text(TextIn(name));
    StartFlow([](GodoxPairing& flow) { flow.BeginProvision(); },
              [&](GodoxPairing& flow) {
                // Capturing by reference works because StartFlow calls the step before it returns.
                // The moves empty both strings, so the step may be called only once.
                return flow.ProvisionStepAsync(std::move(id), std::move(text), ChosenModel(model));
              });
  });
}

LM_API void lm_godox_change_model(const char* light_id, int32_t model) {
  Guard::Run(guard_name::lm_godox_change_model, [light_id, model] {
    // The change runs on the current flow, without a begin step or an immediate notice. A failure
    // to start it goes to ReportError, where StartFlow would use FailStart.
    const std::shared_ptr<GodoxPairing> flow = kFlow.Current();
    try {
      kFlow.Run(flow->ChangeModelStepAsync(std::string(TextIn(light_id)), ChosenModel(model)));
    } catch (const std::exception& e) {
      flow->ReportError(e.what());
    }
  });
}

LM_API int32_t lm_godox_pairing_busy(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_pairing_busy, [] { return Current().busy ? 1 : 0; }, 0);
}

LM_API char* lm_godox_pairing_error(void) {
  return Guard::Value<char*>(
      guard_name::lm_godox_pairing_error, [] { return CopyOut(Current().error); }, nullptr);
}

// Valid indexes for the name, summary and match questions run from 0 to this count less one.
LM_API int32_t lm_godox_model_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_model_count,
      [] { return static_cast<int32_t>(GodoxModel::Choices().size()); }, 0);
}

LM_API char* lm_godox_model_name(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_godox_model_name,
      [index] {
        const GodoxModelPtr model = At(index);
        return CopyOut(model ? model->Label() : std::string());
      },
      nullptr);
}

LM_API char* lm_godox_model_summary(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_godox_model_summary,
      [index] {
        const GodoxModelPtr model = At(index);
        return CopyOut(model ? model->Summary() : std::string());
      },
      nullptr);
}

LM_API int32_t lm_godox_model_matches(int32_t index, const char* query) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_model_matches,
      [index, query] {
        const GodoxModelPtr model = At(index);
        // An index outside the list matches nothing and gives 0, but a failure gives 1, so a
        // search that breaks hides no model.
        return model && model->Matches(TextIn(query)) ? 1 : 0;
      },
      1);
}

LM_API int32_t lm_godox_owns_light(const char* light_id) {
  // Ownership is decided by the stored records alone, so a candidate that has not been stored
  // gives 0.
  return Guard::Value<int32_t>(
      guard_name::lm_godox_owns_light, [light_id] { return StoredLight(TextIn(light_id)) ? 1 : 0; },
      0);
}

LM_API int32_t lm_godox_model_of(const char* light_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_model_of,
      [light_id] {
        // The optional holds the record while IndexOf works on a bare pointer to its capabilities.
        // An unknown light gives -1, the same value as a failure.
        const std::optional<GodoxLightRecord> r = StoredLight(TextIn(light_id));
        return r ? GodoxModel::IndexOf(r->Capabilities().get()) : -1;
      },
      -1);
}

}  // extern "C"

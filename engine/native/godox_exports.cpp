// The Godox family's exports: the facade's start of the Godox maker, the model list the app shows
// and the questions about a stored Godox light, read from the engine's settings and credential
// store. No failure crosses the boundary.
#include <string>

#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/godox/godox_model.h"
#include "engine/lights/godox/settings_godox_light_store.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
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
using lumora::godox::SettingsGodoxLightStore;

GodoxModelPtr At(int32_t index) {
  const auto& choices = GodoxModel::Choices();
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return nullptr;
  return choices[static_cast<std::size_t>(index)];
}

std::vector<GodoxLightRecord> StoredLights() {
  auto& services = NativeEngine::Process().Facade().Services();
  SettingsGodoxLightStore store(*services.Settings(), services.Credentials());
  return store.LoadLights();
}

}  // namespace

extern "C" {

LM_API void lm_start_godox(void) {
  Guard::Run(guard_name::lm_start_godox,
             [] { NativeEngine::Process().Facade().StartProvider(lumora::godox::kMakerName); });
}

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
        return model && model->Matches(TextIn(query)) ? 1 : 0;
      },
      1);
}

LM_API int32_t lm_godox_owns_light(const char* light_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_owns_light,
      [light_id] {
        const std::string_view id = TextIn(light_id);
        for (const GodoxLightRecord& r : StoredLights()) {
          if (r.Id() == id) return 1;
        }
        return 0;
      },
      0);
}

LM_API int32_t lm_godox_model_of(const char* light_id) {
  return Guard::Value<int32_t>(
      guard_name::lm_godox_model_of,
      [light_id] {
        const std::string_view id = TextIn(light_id);
        for (const GodoxLightRecord& r : StoredLights()) {
          if (r.Id() == id) return GodoxModel::IndexOf(r.Capabilities().get());
        }
        return -1;
      },
      -1);
}

}  // extern "C"

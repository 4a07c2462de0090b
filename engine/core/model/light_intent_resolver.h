// Resolves a LightIntent against a light's capabilities before anything is written: drops what
// the light cannot do, picks the tone the values belong to, clamps to what the light supports, and
// records each decision with a reason that the app and the agent tools show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/resolved_intent.h"

namespace lumora::core {

struct LightIntentResolver {
  // current_mode is the id of the light's active tone, or none. Pure; any thread.
  static ResolvedIntent Resolve(const LightIntent& intent, const LightCapabilities& capabilities,
                                const std::optional<std::string>& current_mode);
  // The same over tones, which must equal capabilities.Tones(): for a caller that keeps that list,
  // so that no list is built per call.
  static ResolvedIntent Resolve(const LightIntent& intent, const LightCapabilities& capabilities,
                                const std::vector<ToneOption>& tones,
                                const std::optional<std::string>& current_mode);
  // Whether a resolve of the intent reads current_mode at all: only an intent about the tone
  // does, so a caller may pass none for the others.
  static bool ReadsCurrentMode(const LightIntent& intent) {
    return intent.Mode || intent.TemperatureK || intent.Colour || intent.Rgbw;
  }
};

}  // namespace lumora::core

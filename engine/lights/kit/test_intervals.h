// The cap a test puts on a provider's pauses through the environment, so that a test against a
// fake device need not wait seconds per pass.
#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/core/model/environment.h"

namespace lumora::lights::kit {

// Caps each of `intervals` at the whole milliseconds from 50 to 5000 that `variable` holds; a cap
// above an interval leaves it. Any other value is ignored with a warning under `log_category`
// that it is no `what` ("whole number") in that range.
void CapTestIntervals(const core::EnvironmentReader& environment, std::string_view variable,
                      std::string_view log_category, std::string_view what,
                      std::initializer_list<core::Duration*> intervals);

}  // namespace lumora::lights::kit

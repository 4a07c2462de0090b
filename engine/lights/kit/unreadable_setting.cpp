/*
 * Holds one text under a lock until a single caller writes it out.
 */
#include "engine/lights/kit/unreadable_setting.h"

#include <utility>

namespace lumora::lights::kit {

void UnreadableSetting::Keep(std::string text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
}

bool UnreadableSetting::WriteAside(core::ISettingsService& settings, std::string_view aside) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(mu_);
    // Taken and cleared in one locked step, so two callers cannot both write it; SetText then runs
    // unlocked.
    text = std::exchange(text_, std::nullopt);
  }
  if (!text) return false;
  settings.SetText(aside, *text);
  return true;
}

}  // namespace lumora::lights::kit

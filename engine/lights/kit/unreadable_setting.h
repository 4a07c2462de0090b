// A saved setting that could not be read (a hub store's records): its text is kept aside, and the
// first save writes it under a key of its own before the new value replaces it, so nothing the
// user saved is lost to a file this version cannot read.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/settings/settings_service.h"

namespace lumora::lights::kit {

class UnreadableSetting {
 public:
  void Keep(std::string text);
  // Writes the text kept aside under `aside` and answers true, once; false with nothing kept.
  bool WriteAside(core::ISettingsService& settings, std::string_view aside);

 private:
  std::mutex mu_;
  std::optional<std::string> text_;
};

}  // namespace lumora::lights::kit

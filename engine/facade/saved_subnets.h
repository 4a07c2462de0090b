// The subnets the user's scans saved, in the setting "lights.networkSubnets": one a line,
// trimmed, each once, in the order first saved. A change raises the scan's Changed.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::facade {

class SavedSubnets {
 public:
  static constexpr char kKey[] = "lights.networkSubnets";

  // Both must outlive the list.
  SavedSubnets(core::ISettingsService& settings, core::Event<>& changed)
      : settings_(settings), changed_(changed) {}

  // The saved subnets: the setting's lines trimmed, blank ones left out.
  std::vector<std::string> List() const;
  // Appends the trimmed text unless saved already; raises Changed when it did.
  void Add(std::string_view text);
  // Removes the trimmed text's first occurrence; raises Changed when it did.
  void Remove(std::string_view text);

 private:
  core::ISettingsService& settings_;
  core::Event<>& changed_;
  std::mutex mu_;  // one change of the list at a time; never held while Changed is raised
};

}  // namespace lumora::facade

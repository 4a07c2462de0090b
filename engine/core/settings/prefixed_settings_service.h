// A view on another settings store that puts a fixed prefix in front of every key. Views stack:
// a key read through prefix B over a view with prefix A reaches the file as A + B + key.
#pragma once

#include <memory>
#include <string>

#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class PrefixedSettingsService final : public ISettingsService {
 public:
  // Throws std::invalid_argument naming "inner" when there is no inner store.
  PrefixedSettingsService(std::shared_ptr<ISettingsService> inner, std::string prefix);

  std::optional<std::string> GetText(std::string_view key) override;
  void SetText(std::string_view key, std::string_view text) override;
  void SetTexts(const std::vector<TextEntry>& entries) override;
  void Apply(const Batch& batch) override;
  void Delete(std::string_view key) override;
  // Without the prefix.
  std::vector<std::string> KeysWithPrefix(std::string_view prefix) override;
  void Flush() override;
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override;

  const std::string& Prefix() const { return prefix_; }

 private:
  std::string Full(std::string_view key) const;

  std::shared_ptr<ISettingsService> inner_;
  std::string prefix_;
};

}  // namespace lumora::core

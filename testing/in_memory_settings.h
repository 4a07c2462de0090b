// An in-memory settings store for tests: the same typed text forms as the file store, no disk,
// and a record of what happened for tests to check.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/settings/settings_service.h"

namespace lumora::testing {

class InMemorySettingsService final : public core::ISettingsService {
 public:
  struct Unconvertible {
    std::string key;
    std::string text;
    std::string type_name;
  };

  InMemorySettingsService() = default;
  explicit InMemorySettingsService(std::map<std::string, std::string> values)
      : values_(values.begin(), values.end()) {}

  std::optional<std::string> GetText(std::string_view key) override;
  void SetText(std::string_view key, std::string_view text) override;
  // One change, as a file store writes the file once.
  void SetTexts(const std::vector<TextEntry>& entries) override;
  // One change when it stores a text or removes a key.
  void Apply(const Batch& batch) override;
  void Delete(std::string_view key) override;
  std::vector<std::string> KeysWithPrefix(std::string_view prefix) override;
  void Flush() override;
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override;

  std::map<std::string, std::string> Values() const;
  // Changes that a file store would have written: every Set, every SetTexts with entries, each
  // Apply that stored or removed something, and each Delete that removed a key.
  int ChangeCount() const;
  // Those of them that were coalesced batches.
  int CoalescedChangeCount() const;
  std::vector<Unconvertible> UnconvertibleReads() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  int changes_ = 0;
  int coalesced_ = 0;
  std::vector<Unconvertible> unconvertible_;
};

}  // namespace lumora::testing

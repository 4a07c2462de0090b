/*
 * Keeps settings as text in a sorted map and counts the changes made to it. Reads, writes and the
 * test's getters take the same mutex, and getters return copies, so a result does not change under
 * the caller. A write raises changes_ once per call, however many keys it touches, and calls that
 * do nothing are mostly left out of the count.
 */
#include "testing/in_memory_settings.h"

namespace lumora::testing {

std::optional<std::string> InMemorySettingsService::GetText(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // A stored empty text is returned as such, distinct from nullopt for a missing key.
  return it->second;
}

void InMemorySettingsService::SetText(std::string_view key, std::string_view text) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::string(text));
  // Counts even when the text equals the one already stored.
  ++changes_;
}

void InMemorySettingsService::SetTexts(const std::vector<TextEntry>& entries) {
  if (entries.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [key, text] : entries) values_.insert_or_assign(key, text);
  ++changes_;
}

void InMemorySettingsService::Apply(const Batch& batch) {
  std::lock_guard lock(mutex_);
  bool changed = !batch.set.empty();
  for (const auto& [key, text] : batch.set) values_.insert_or_assign(key, text);
  // Removal follows the sets, so a key in both ends up absent. erase stands left of the || so that
  // it still runs once changed is true.
  for (const std::string& key : batch.remove) changed = values_.erase(key) > 0 || changed;
  if (!changed) return;
  ++changes_;
  if (batch.coalesce) ++coalesced_;
}

std::vector<std::string> InMemorySettingsService::KeysWithPrefix(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  // Keys sharing a prefix lie next to each other in the sorted map: for "a." over "a.x", "a.y",
  // "b", the walk starts at "a.x" and stops at "b". An empty prefix gives every key.
  for (auto it = values_.lower_bound(prefix);
       it != values_.end() && std::string_view(it->first).starts_with(prefix); ++it) {
    keys.push_back(it->first);
  }
  return keys;
}

void InMemorySettingsService::Delete(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  ++changes_;
}

// Writes reach the map at once, so nothing is pending.
void InMemorySettingsService::Flush() {}

void InMemorySettingsService::ReportUnconvertible(std::string_view key, std::string_view text,
                                                  std::string_view type_name,
                                                  std::string_view /*reason*/) {
  std::lock_guard lock(mutex_);
  unconvertible_.push_back({std::string(key), std::string(text), std::string(type_name)});
}

std::map<std::string, std::string> InMemorySettingsService::Values() const {
  std::lock_guard lock(mutex_);
  return {values_.begin(), values_.end()};
}

int InMemorySettingsService::ChangeCount() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

int InMemorySettingsService::CoalescedChangeCount() const {
  std::lock_guard lock(mutex_);
  return coalesced_;
}

std::vector<InMemorySettingsService::Unconvertible> InMemorySettingsService::UnconvertibleReads()
    const {
  std::lock_guard lock(mutex_);
  return unconvertible_;
}

}  // namespace lumora::testing

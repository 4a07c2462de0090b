/*
 * Passes store operations on to an inner store, putting the prefix on keys going in and taking it
 * off listed keys coming back. It caches nothing: its only state is the prefix and a shared hold
 * on the inner store.
 */
#include "engine/core/settings/prefixed_settings_service.h"

#include <stdexcept>

namespace lumora::core {

PrefixedSettingsService::PrefixedSettingsService(std::shared_ptr<ISettingsService> inner,
                                                 std::string prefix)
    : inner_(std::move(inner)), prefix_(std::move(prefix)) {
  // The test reads the member because the parameter has been moved from and is null by now.
  if (!inner_) throw std::invalid_argument("inner");
}

// No separator is added: prefix "ui" and key "size" give "uisize".
std::string PrefixedSettingsService::Full(std::string_view key) const {
  std::string full;
  full.reserve(prefix_.size() + key.size());
  full += prefix_;
  full += key;
  return full;
}

std::optional<std::string> PrefixedSettingsService::GetText(std::string_view key) {
  return inner_->GetText(Full(key));
}

void PrefixedSettingsService::SetText(std::string_view key, std::string_view text) {
  inner_->SetText(Full(key), text);
}

void PrefixedSettingsService::SetTexts(const std::vector<TextEntry>& entries) {
  std::vector<TextEntry> full;
  full.reserve(entries.size());
  for (const auto& [key, text] : entries) full.emplace_back(Full(key), text);
  inner_->SetTexts(full);
}

// Sets and removals stay in one inner call; a field added to Batch must be copied here too.
void PrefixedSettingsService::Apply(const Batch& batch) {
  Batch full{.coalesce = batch.coalesce};
  full.set.reserve(batch.set.size());
  for (const auto& [key, text] : batch.set) full.set.emplace_back(Full(key), text);
  full.remove.reserve(batch.remove.size());
  for (const std::string& key : batch.remove) full.remove.push_back(Full(key));
  inner_->Apply(full);
}

void PrefixedSettingsService::Delete(std::string_view key) { inner_->Delete(Full(key)); }

std::vector<std::string> PrefixedSettingsService::KeysWithPrefix(std::string_view prefix) {
  std::vector<std::string> keys = inner_->KeysWithPrefix(Full(prefix));
  // Keys match the full query, so they start with the prefix: "ui.size" under "ui." comes back as
  // "size", ready for GetText.
  for (std::string& key : keys) key.erase(0, prefix_.size());
  return keys;
}

void PrefixedSettingsService::Flush() { inner_->Flush(); }

void PrefixedSettingsService::ReportUnconvertible(std::string_view key, std::string_view text,
                                                  std::string_view type_name,
                                                  std::string_view reason) {
  inner_->ReportUnconvertible(Full(key), text, type_name, reason);
}

}  // namespace lumora::core

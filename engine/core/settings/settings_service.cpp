/*
 * Builds the typed reads and writes of settings on a store's raw text operations. A typed read
 * fetches the text, runs the parser for its type and falls back to the caller's default; a write
 * formats the value and passes the text on. Nothing is held here, so all state is the store's.
 */
#include "engine/core/settings/settings_service.h"

#include "engine/core/settings/setting_text.h"

namespace lumora::core {
namespace {

// Both the default and the parser fix T, so a parser of another type does not compile. With "abc"
// stored and an Int32 default of 5, the store gets the report and the caller gets 5. The stored
// text is left alone, so the next read meets it again.
template <class T>
T Typed(ISettingsService& store, std::string_view key, T default_value,
        SettingParse<T> (*parse)(std::string_view), std::string_view type_name) {
  const std::optional<std::string> text = store.GetText(key);
  if (!text) return default_value;
  const SettingParse<T> parsed = parse(*text);
  if (parsed.value) return *parsed.value;
  store.ReportUnconvertible(key, *text, type_name, parsed.error);
  return default_value;
}

}  // namespace

bool ISettingsService::Get(std::string_view key, bool default_value) {
  return Typed(*this, key, default_value, ParseSettingBool, "Boolean");
}

std::int32_t ISettingsService::Get(std::string_view key, std::int32_t default_value) {
  return Typed(*this, key, default_value, ParseSettingInt32, "Int32");
}

std::int64_t ISettingsService::Get(std::string_view key, std::int64_t default_value) {
  return Typed(*this, key, default_value, ParseSettingInt64, "Int64");
}

std::uint32_t ISettingsService::Get(std::string_view key, std::uint32_t default_value) {
  return Typed(*this, key, default_value, ParseSettingUInt32, "UInt32");
}

double ISettingsService::Get(std::string_view key, double default_value) {
  return Typed(*this, key, default_value, ParseSettingDouble, "Double");
}

// Text needs no conversion, so nothing is ever reported. An empty stored text is returned as it
// is; only an absent key gives the default.
std::string ISettingsService::Get(std::string_view key, std::string_view default_value) {
  std::optional<std::string> text = GetText(key);
  return text ? std::move(*text) : std::string(default_value);
}

void ISettingsService::Set(std::string_view key, bool value) {
  SetText(key, FormatSettingBool(value));
}

void ISettingsService::Set(std::string_view key, std::int32_t value) {
  SetText(key, FormatSettingInt(value));
}

void ISettingsService::Set(std::string_view key, std::int64_t value) {
  SetText(key, FormatSettingInt(value));
}

void ISettingsService::Set(std::string_view key, std::uint32_t value) {
  SetText(key, FormatSettingUInt(value));
}

void ISettingsService::Set(std::string_view key, double value) {
  SetText(key, FormatSettingDouble(value));
}

void ISettingsService::Set(std::string_view key, std::string_view value) { SetText(key, value); }

// If SetText throws partway, the entries before it stay stored; a store that needs all or nothing
// has to override this.
void ISettingsService::SetTexts(const std::vector<TextEntry>& entries) {
  for (const auto& [key, text] : entries) SetText(key, text);
}

// A key in both lists ends up deleted, because removal comes second. A batch of removals alone
// skips SetTexts, which a store may have overridden. The coalesce flag has no effect in this
// default.
void ISettingsService::Apply(const Batch& batch) {
  if (!batch.set.empty()) SetTexts(batch.set);
  for (const std::string& key : batch.remove) Delete(key);
}

std::vector<std::string> ISettingsService::KeysWithPrefix(std::string_view /*prefix*/) {
  return {};
}

}  // namespace lumora::core

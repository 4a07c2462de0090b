/*
 * Keeps paired lights as one JSON list in the settings while their mesh keys go to the credential
 * store. Loading turns list elements into records, takes a key from the element if it is still
 * there and from the store otherwise, and skips elements that cannot be read. Saving and removing
 * read the whole list, change it and write it back, so text that does not parse throws before
 * anything is overwritten. Key text is blanked in the list only according to what the store
 * reports about its write.
 */
#include "engine/lights/godox/settings_godox_light_store.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <stdexcept>

#include "engine/base/json/json_form.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/kit/error_type.h"
#include "engine/net/mesh/hex_util.h"

namespace lumora::godox {

namespace {

using net::CredentialState;
using net::CredentialWrite;

// A stored value that does not read as what it stands for.
LUMORA_ERROR_TYPE(StoredFormatError, std::runtime_error);

// Throws StoredFormatError for text that is not plain hex and overflow_error for a number that is
// too large; Unreadable knows both, so either one costs a single light and not the load.
std::uint16_t ReadHex16(const std::string& text, std::string_view what) {
  // At most eight digits, so the value always fits before the range check.
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  // Parsing stops at the first character that is not a hex digit, so "12G4" ends early and fails
  // on stop != end. A "0x" prefix fails the same way.
  if (text.empty() || text.size() > 8 || error != std::errc() || stop != end) {
    throw StoredFormatError(fmt::format("{} '{}' is not a 16-bit hexadecimal number.", what, text));
  }
  // "10000" is valid hex but equals 65536, one more than fits.
  if (value > 0xFFFF) throw std::overflow_error(fmt::format("{} '{}' exceeds FFFF.", what, text));
  return static_cast<std::uint16_t>(value);
}

std::string Hex4(std::uint16_t value) { return fmt::format("{:04X}", value); }

// The order must match KeyText and the key arrays below, which share its index. The names are also
// part of the credential record names, so renaming one would cut stored keys off from their
// lights.
constexpr std::array<std::string_view, 3> kKeyMembers = {"NetKey", "AppKey", "DeviceKey"};

std::optional<std::string>& KeyText(GodoxLightDto& dto, std::size_t i) {
  return i == 0 ? dto.NetKey : i == 1 ? dto.AppKey : dto.DeviceKey;
}

// A key the store cannot give now; the light waits for the next load.
LUMORA_ERROR_TYPE(KeyUnavailable, std::runtime_error);

// The failures that leave one stored light out of a load; anything else is not ours to hide.
bool Unreadable(const std::exception& e) {
  // Three of these types derive from runtime_error, but the base itself is not listed, so a plain
  // runtime_error still ends the load.
  return dynamic_cast<const std::invalid_argument*>(&e) ||
         dynamic_cast<const std::out_of_range*>(&e) ||
         dynamic_cast<const std::overflow_error*>(&e) ||
         dynamic_cast<const StoredFormatError*>(&e) ||
         dynamic_cast<const mesh::HexFormatError*>(&e) || dynamic_cast<const KeyUnavailable*>(&e);
}

}  // namespace

std::vector<GodoxLightDto> GodoxLightDto::ReadList(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  std::vector<GodoxLightDto> list;
  // A stored JSON null counts as an empty list. Anything else must be an array, and one malformed
  // element makes the whole read throw.
  if (root.is_null()) return list;
  for (const boost::json::value& element : json::ReadArray(root, "lights.godox")) {
    list.push_back(
        json::ReadFields<GodoxLightDto>(element, "a stored Godox light", GodoxLightDto::kFields));
  }
  return list;
}

std::string GodoxLightDto::WriteList(const std::vector<GodoxLightDto>& list) {
  json::JsonWriter w;
  w.BeginArray();
  for (const GodoxLightDto& d : list) json::WriteFields(w, d, GodoxLightDto::kFields);
  w.EndArray();
  return w.Take();
}

SettingsGodoxLightStore::SettingsGodoxLightStore(core::ISettingsService& settings,
                                                 std::shared_ptr<net::ICredentialStore> credentials,
                                                 TraceLine trace)
    : settings_(settings), credentials_(std::move(credentials)), trace_(std::move(trace)) {
  if (!credentials_) throw core::ArgumentNullError("credentials");
  if (!trace_) trace_ = [](std::string_view text) { core::Trace::WriteLine(text); };
}

std::string SettingsGodoxLightStore::KeyRecord(std::string_view light_id, std::string_view member) {
  return fmt::format("{}/{}", light_id, member);
}

// A setting that is absent and one that is empty both mean no lights.
std::vector<GodoxLightDto> SettingsGodoxLightStore::ReadStored() {
  const std::string text = settings_.GetText(kKey).value_or("");
  if (text.empty()) return {};
  return GodoxLightDto::ReadList(text);
}

void SettingsGodoxLightStore::Persist(const std::vector<GodoxLightDto>& list) {
  settings_.SetText(kKey, GodoxLightDto::WriteList(list));
}

GodoxLightRecord SettingsGodoxLightStore::ToRecord(GodoxLightDto& dto, bool& moved) {
  const std::string id = dto.Id.value_or("");
  std::array<mesh::Bytes, 3> keys;
  std::array<bool, 3> from_settings{};
  for (std::size_t i = 0; i < kKeyMembers.size(); ++i) {
    // value_or returns a copy whose life this reference extends, so blanking the member later does
    // not touch it. Text found here takes precedence over the store.
    const std::string& legacy = KeyText(dto, i).value_or("");
    if (!legacy.empty()) {
      keys[i] = mesh::HexUtil::ToBytes(legacy);
      from_settings[i] = true;
      continue;
    }
    const net::CredentialLookup found = credentials_->Read(kKey, KeyRecord(id, kKeyMembers[i]));
    // Unavailable is told apart from missing only for the trace message; both leave the light out
    // of this load.
    if (found.state == CredentialState::kUnavailable) {
      throw KeyUnavailable("the credential store cannot give its " + std::string(kKeyMembers[i]) +
                           " now");
    }
    if (!found.Found() || found.secret.empty()) {
      throw core::ArgumentError(std::string(kKeyMembers[i]),
                                "The light's " + std::string(kKeyMembers[i]) + " is missing.");
    }
    keys[i] = mesh::HexUtil::ToBytes(found.secret);
  }
  // An absent Unicast reads as 0, but an empty one throws. SourceAddress falls back to 1 for both.
  const std::uint16_t unicast = dto.Unicast ? ReadHex16(*dto.Unicast, "Unicast") : 0;
  const std::uint16_t source = dto.SourceAddress && !dto.SourceAddress->empty()
                                   ? ReadHex16(*dto.SourceAddress, "SourceAddress")
                                   : 1;
  std::optional<std::uint16_t> radio;
  if (dto.RadioId && !dto.RadioId->empty()) radio = ReadHex16(*dto.RadioId, "RadioId");
  // The record is built before any key moves, because its constructor can still reject the
  // element, for example when the id does not match the MAC address. A rejected element thus keeps
  // its keys in the settings.
  GodoxLightRecord record(id, dto.Name.value_or(""), dto.DeviceId.value_or(""),
                          dto.MacAddress.value_or(""), keys[0], keys[1], keys[2], dto.MinKelvin,
                          dto.MaxKelvin, unicast, dto.SupportsColour, dto.GmMax, dto.RgbDisplay,
                          source, dto.Model.value_or(""), radio);
  // Keys from an earlier version move to the store; the setting forgets them only once the
  // store keeps them beyond this process.
  for (std::size_t i = 0; i < kKeyMembers.size(); ++i) {
    if (!from_settings[i]) continue;
    // The store is written first and the member blanked afterwards, so an interruption leaves the
    // key in both places and not in neither. Each key moves on its own, so one may move while
    // another stays.
    if (credentials_->Store(kKey, KeyRecord(id, kKeyMembers[i]), mesh::HexUtil::ToHex(keys[i])) ==
        CredentialWrite::kPersisted) {
      moved = true;
      // dto refers to an element of LoadLights' list, so this change reaches the settings when
      // that list is persisted.
      KeyText(dto, i) = "";
    }
  }
  return record;
}

std::vector<GodoxLightRecord> SettingsGodoxLightStore::LoadLights() {
  std::vector<GodoxLightDto> stored = ReadStored();
  std::vector<GodoxLightRecord> records;
  bool moved = false;
  for (GodoxLightDto& dto : stored) {
    try {
      records.push_back(ToRecord(dto, moved));
    } catch (const std::exception& e) {
      if (!Unreadable(e)) throw;
      trace_("[godox] ignoring an unreadable stored light ('" + dto.Id.value_or("") +
             "'): " + e.what());
    }
  }
  // The list still holds the skipped elements, so writing it back does not lose them. A load that
  // moved no key writes nothing.
  if (moved) Persist(stored);
  return records;
}

void SettingsGodoxLightStore::Save(const GodoxLightRecord& record) {
  std::vector<GodoxLightDto> list = ReadStored();
  std::array<bool, 3> in_settings{};
  // Drops every element with this id, duplicates included, and notes on the way which keys any of
  // them still carried in the settings.
  std::erase_if(list, [&](GodoxLightDto& d) {
    if (d.Id != record.Id()) return false;
    for (std::size_t i = 0; i < 3; ++i) in_settings[i] |= !KeyText(d, i).value_or("").empty();
    return true;
  });
  GodoxLightDto dto;
  dto.Id = record.Id();
  dto.Name = record.Name;
  dto.DeviceId = record.DeviceId;
  dto.MacAddress = record.MacAddress();
  const std::array<const mesh::Bytes*, 3> keys{&record.NetKey, &record.AppKey, &record.DeviceKey};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string hex = mesh::HexUtil::ToHex(*keys[i]);
    const CredentialWrite written =
        credentials_->Store(kKey, KeyRecord(record.Id(), kKeyMembers[i]), hex);
    // A key the store could not keep beyond this session stays where it already was, and a
    // store that cannot be asked at all must not lose it.
    const bool keep = !hex.empty() && written != CredentialWrite::kPersisted &&
                      (in_settings[i] || written == CredentialWrite::kUnavailable);
    // A persisted key leaves "" here. If the store kept it for this session only, its hex stays
    // only when the old element already had that key in the settings. If the store was
    // unavailable, the hex stays in any case. What is kept is the new record's key, not the old
    // text.
    KeyText(dto, i) = keep ? hex : "";
  }
  dto.Unicast = Hex4(record.Unicast);
  dto.MinKelvin = record.MinKelvin;
  dto.MaxKelvin = record.MaxKelvin;
  dto.SupportsColour = record.SupportsColour;
  dto.GmMax = record.GmMax;
  dto.RgbDisplay = record.RgbDisplay;
  dto.SourceAddress = Hex4(record.SourceAddress);
  dto.Model = record.Model;
  // Loading reads an empty text as no radio id.
  dto.RadioId = record.RadioId ? Hex4(*record.RadioId) : "";
  // A saved light goes to the end of the list, even when it replaces an earlier element.
  list.push_back(std::move(dto));
  Persist(list);
}

void SettingsGodoxLightStore::Remove(std::string_view light_id) {
  std::vector<GodoxLightDto> list = ReadStored();
  const std::size_t removed =
      std::erase_if(list, [&](const GodoxLightDto& d) { return d.Id == light_id; });
  // An id that is not in the list leaves both the settings and the credential store untouched.
  if (removed == 0) return;
  // The list goes first: if removing the keys then fails, some keys are left without a light,
  // rather than a listed light without its keys.
  Persist(list);
  for (std::string_view member : kKeyMembers) {
    credentials_->Remove(kKey, KeyRecord(light_id, member));
  }
}

}  // namespace lumora::godox

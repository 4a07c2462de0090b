/*
 * Keeps saved lights in two places: a JSON list in the settings for the plain members and a
 * credential store for the mesh keys, joined by light id and key name. Loading reads each element
 * on its own, moves key texts still in the list to the credential store and rewrites the list only
 * if one was blanked. Saving and removing edit the parsed list and write it back whole. No copy is
 * cached, so each call starts from the current setting.
 */
#include "engine/lights/amaran/settings_amaran_light_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/json.hpp>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "engine/base/json/guid.h"
#include "engine/base/json/json_form.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/lights/kit/error_type.h"
#include "engine/net/mesh/hex_util.h"

namespace lumora::amaran {
namespace {

using net::CredentialState;
using net::CredentialWrite;

// Each name is both the JSON member and the tail of the credential entry, so renaming one loses
// the way to keys already stored.
constexpr std::pair<std::string_view, mesh::Bytes AmaranLightRecord::*> kKeys[] = {
    {"NetKey", &AmaranLightRecord::NetKey},
    {"AppKey", &AmaranLightRecord::AppKey},
    {"DeviceKey", &AmaranLightRecord::DeviceKey}};
constexpr std::string_view kPrefix = "amaran-";

// A stored key the credential store cannot give now: the light is skipped, not keyless.
LUMORA_ERROR_TYPE(KeyUnavailableError, std::runtime_error);

// Absent, null and empty all give the missing value. The whole text must be hexadecimal digits
// without a 0x prefix and must fit T: "0400" gives 1024, while "10000" is 65536 and is refused for
// 16 bits.
template <class T>
T ReadHex(const boost::json::object& o, std::string_view name, T missing) {
  const boost::json::value* v = o.if_contains(name);
  if (v == nullptr || v->is_null()) return missing;
  const std::string text = json::ReadString(*v, name);
  if (text.empty()) return missing;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size() ||
      value > std::numeric_limits<T>::max()) {
    throw std::invalid_argument(fmt::format("\"{}\" is not a hexadecimal {}-bit number: '{}'.",
                                            name, std::numeric_limits<T>::digits, text));
  }
  return static_cast<T>(value);
}

// Besides what the parser takes as it stands, two more spellings pass: 38 characters are a
// 36-character GUID in braces or parentheses, and 32 are bare digits that get their dashes back in
// groups of 8, 4, 4, 4 and 12.
bool IsGuidText(std::string_view text) {
  if (json::Guid::Parse(text)) return true;
  if (text.size() == 38 && ((text.front() == '{' && text.back() == '}') ||
                            (text.front() == '(' && text.back() == ')'))) {
    return json::Guid::Parse(text.substr(1, 36)).has_value();
  }
  if (text.size() == 32) {
    const std::string dashed = fmt::format("{}-{}-{}-{}-{}", text.substr(0, 8), text.substr(8, 4),
                                           text.substr(12, 4), text.substr(16, 4), text.substr(20));
    return json::Guid::Parse(dashed).has_value();
  }
  return false;
}

boost::json::array ReadList(core::ISettingsService& settings) {
  const std::optional<std::string> text = settings.GetText(SettingsAmaranLightStore::kKey);
  if (!text || text->empty()) return {};
  const boost::json::value root = json::Parse(*text);
  if (root.is_null()) return {};
  boost::json::array list = json::ReadArray(root, "amaran light list");
  // Checked up front so that later as_object calls cannot fail; a wrong element fails the whole
  // read, before Save or Remove has changed anything.
  for (const auto& element : list) json::ReadObject(element, "amaran light");
  return list;
}

void Persist(core::ISettingsService& settings, const boost::json::array& list) {
  json::JsonWriter w;
  w.BeginArray();
  for (const auto& element : list) w.Value(element);
  w.EndArray();
  settings.SetText(SettingsAmaranLightStore::kKey, w.Take());
}

// A missing or non-string Id reads as empty, so such an element survives Save and Remove for any
// non-empty id.
std::string IdOf(const boost::json::value& element) {
  const boost::json::value* v = element.as_object().if_contains("Id");
  return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

boost::json::object ToDto(const AmaranLightRecord& r) {
  boost::json::object o;
  o["Id"] = r.Id;
  o["Name"] = r.Name;
  o["Address"] = fmt::format("{:012X}", r.BluetoothAddress);
  // Written blank, not left out: LoadLights refuses a light whose key member is absent and whose
  // key the credential store does not hold.
  for (const auto& [member, key] : kKeys) o[member] = "";
  o["Unicast"] = fmt::format("{:04X}", r.Unicast);
  o["MinKelvin"] = r.MinKelvin;
  o["MaxKelvin"] = r.MaxKelvin;
  o["SourceAddress"] = fmt::format("{:04X}", r.SourceAddress);
  o["ProductCode"] = r.ProductCode ? boost::json::value(*r.ProductCode) : boost::json::value();
  o["DeviceId"] = r.DeviceId ? boost::json::value(*r.DeviceId) : boost::json::value();
  return o;
}

}  // namespace

SettingsAmaranLightStore::SettingsAmaranLightStore(
    core::ISettingsService& settings, std::shared_ptr<net::ICredentialStore> credentials)
    : settings_(settings), credentials_(std::move(credentials)) {
  if (!credentials_) throw core::ArgumentNullError("credentials");
}

std::string SettingsAmaranLightStore::CredentialName(std::string_view light_id,
                                                     std::string_view key_member) {
  return std::string(light_id) + "/" + std::string(key_member);
}

std::optional<std::string> SettingsAmaranLightStore::RecoverDeviceId(std::string_view id,
                                                                     std::uint64_t address) {
  // "amaran-A4:C1:38:5A:3C:11" with address 0 gives "A4:C1:38:5A:3C:11"; with address 1 it gives
  // none, and "amaran-lamp" gives none either way.
  if (address != 0 || !id.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = id.substr(kPrefix.size());
  std::uint64_t parsed = 0;
  if (AmaranLightRecord::TryParseColonAddress(rest, parsed) || IsGuidText(rest)) {
    return std::string(rest);
  }
  return std::nullopt;
}

std::vector<AmaranLightRecord> SettingsAmaranLightStore::LoadLights() {
  boost::json::array list = ReadList(settings_);
  std::vector<AmaranLightRecord> out;
  bool blanked = false;
  for (auto& element : list) {
    boost::json::object& o = element.as_object();
    const json::ObjectReader reader(element, "amaran light");
    // Declared outside the try so the trace lines can name the light; it is still empty if reading
    // Id itself failed.
    std::string id;
    try {
      AmaranLightRecord r;
      reader.Read("Id", r.Id);
      id = r.Id;
      reader.Read("Name", r.Name);
      r.BluetoothAddress = ReadHex<std::uint64_t>(o, "Address", 0);
      r.Unicast = ReadHex<std::uint16_t>(o, "Unicast", 0);
      reader.Read("MinKelvin", r.MinKelvin);
      reader.Read("MaxKelvin", r.MaxKelvin);
      r.SourceAddress = ReadHex<std::uint16_t>(o, "SourceAddress", 1);
      reader.Read("ProductCode", r.ProductCode);
      reader.Read("DeviceId", r.DeviceId);
      if (!r.DeviceId) r.DeviceId = RecoverDeviceId(r.Id, r.BluetoothAddress);
      if (r.MinKelvin > r.MaxKelvin) {
        throw std::invalid_argument(
            fmt::format("MinKelvin {} is above MaxKelvin {}.", r.MinKelvin, r.MaxKelvin));
      }
      // Every key text is checked before any is handed to the credential store.
      std::array<std::optional<std::string>, std::size(kKeys)> texts;
      // A malformed third key thus throws before the first one is stored. An absent member leaves
      // its text unset, which the next loop tells apart from a blank one.
      for (std::size_t i = 0; i < texts.size(); ++i) {
        reader.Read(kKeys[i].first, texts[i]);
        if (texts[i] && !texts[i]->empty()) r.*kKeys[i].second = mesh::HexUtil::ToBytes(*texts[i]);
      }
      std::vector<std::string_view> persisted;
      for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const auto& [member, key] = kKeys[i];
        const std::optional<std::string>& text = texts[i];
        if (text && !text->empty()) {
          const std::string hex = mesh::HexUtil::ToHex(r.*key);
          // A text in the list wins over an entry the credential store may already hold. If the
          // write is not persisted, the light still loads and the text stays for the next load.
          if (credentials_->Store(kKey, CredentialName(r.Id, member), hex) ==
              CredentialWrite::kPersisted) {
            persisted.push_back(member);
          }
          continue;
        }
        const net::CredentialLookup found = credentials_->Read(kKey, CredentialName(r.Id, member));
        // Asked before Found, since a store that cannot answer must not be taken for one without
        // the key.
        if (found.state == CredentialState::kUnavailable) {
          throw KeyUnavailableError("the credential store cannot give its " + std::string(member) +
                                    " now");
        }
        if (found.Found()) {
          r.*key = mesh::HexUtil::ToBytes(found.secret);
        } else if (!text) {
          // An absent text and no entry make the element unreadable; a blank text and no entry
          // load the light with that key empty.
          throw core::ArgumentError("hex", "The stored light has no " + std::string(member) + ".");
        }
      }
      // Blanking waits until all three keys are settled. If a later key throws, the texts of this
      // element stay, and the next load stores them again.
      for (auto member : persisted) {
        o[member] = "";
        blanked = true;
      }
      out.push_back(std::move(r));
    } catch (const KeyUnavailableError& e) {
      core::Trace::WriteLine("[amaran] skipping stored light ('" + id + "'): " + e.what());
    } catch (const std::exception&) {
      core::Trace::WriteLine("[amaran] ignoring an unreadable stored light ('" + id +
                             "'): " + FailureText(std::current_exception()));
    }
  }
  if (blanked) Persist(settings_, list);
  return out;
}

void SettingsAmaranLightStore::Save(const AmaranLightRecord& record) {
  boost::json::array list = ReadList(settings_);
  boost::json::object dto = ToDto(record);
  // Elements with other ids keep their order; each with this id is dropped and one new element
  // goes to the end, so saving A in the list A, B gives B, A.
  boost::json::array kept;
  for (auto& element : list) {
    if (IdOf(element) != record.Id) {
      kept.push_back(std::move(element));
      continue;
    }
    // An older key text stays until the credential store holds the key for good.
    const json::ObjectReader stored(element, "amaran light");
    for (const auto& [member, key] : kKeys) {
      std::optional<std::string> old;
      stored.Read(member, old);
      if (old && !old->empty()) dto[member] = *old;
    }
  }
  for (const auto& [member, key] : kKeys) {
    if ((record.*key).empty()) continue;
    const CredentialWrite result = credentials_->Store(kKey, CredentialName(record.Id, member),
                                                       mesh::HexUtil::ToHex(record.*key));
    if (result == CredentialWrite::kPersisted) dto[member] = "";
  }
  kept.push_back(std::move(dto));
  Persist(settings_, kept);
}

void SettingsAmaranLightStore::Remove(std::string_view light_id) {
  boost::json::array list = ReadList(settings_);
  const auto end = std::remove_if(list.begin(), list.end(),
                                  [&](const auto& element) { return IdOf(element) == light_id; });
  // Taken before erase, which invalidates the iterator.
  const bool removed = end != list.end();
  list.erase(end, list.end());
  // Runs even when no element matched, so entries without a list element are cleared too.
  for (const auto& [member, key] : kKeys) {
    credentials_->Remove(kKey, CredentialName(light_id, member));
  }
  if (removed) Persist(settings_, list);
}

}  // namespace lumora::amaran

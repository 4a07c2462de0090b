#include "engine/lights/amaran/sidus_mapper.h"

#include <fmt/format.h>

#include <charconv>
#include <map>
#include <stdexcept>

#include "engine/base/text/ascii_blank.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/net/mesh/hex_util.h"

namespace lumora::amaran {
namespace {

constexpr std::size_t kMeshKeyLength = 16;

// The key's bytes; the reader's own message could quote a digit of the key, so it is not passed on.
mesh::Bytes KeyBytes(const std::string& text, const char* what) {
  try {
    return mesh::HexUtil::ToBytes(text);
  } catch (const mesh::HexFormatError&) {
    throw mesh::HexFormatError(fmt::format("amaran sent a {} that is not hexadecimal text.", what));
  }
}

void ReportUnsupported(core::ILightSightings* sightings, const std::string& code) {
  if (sightings == nullptr) return;
  sightings->Report(core::LightBrand::Amaran, core::SightingKind::Unsupported,
                    AmaranModel::ForCode(code)->Name, core::SightingStage::Pairing,
                    amaran::AmaranAdvertPayload::Create(code), nullptr);
}

}  // namespace

std::string SidusMapper::IdOf(std::uint64_t address) {
  return fmt::format("amaran-{:012X}", address);
}

std::uint64_t SidusMapper::ParseAddress(const std::string& mac_address) {
  std::string digits = mac_address;
  std::erase(digits, ':');
  const char* end = digits.data() + digits.size();
  std::uint64_t address = 0;
  const auto [stop, error] = std::from_chars(digits.data(), end, address, 16);
  if (digits.empty() || stop != end) {
    throw std::invalid_argument("amaran listed a light whose Bluetooth address \"" + mac_address +
                                "\" is not hexadecimal.");
  }
  if (digits.size() > 16) {
    throw std::out_of_range("amaran listed a light whose Bluetooth address \"" + mac_address +
                            "\" is too long.");
  }
  return address;
}

SidusAccount SidusMapper::ToAccount(const std::optional<SidusPackData>& data,
                                    core::ILightSightings* sightings) {
  SidusAccount account;
  if (!data) return account;
  std::map<std::string, const SidusMeshDto*, std::less<>> meshes;
  if (data->Meshs) {
    for (const SidusMeshDto& mesh : data->Meshs->Existing) meshes.try_emplace(mesh.MeshUuid, &mesh);
  }
  if (!data->Fixtures) return account;
  for (const SidusFixtureDto& fixture : data->Fixtures->Existing) {
    const auto found = meshes.find(fixture.MeshUuid);
    if (found == meshes.end()) {
      ReportUnsupported(sightings, fixture.Code);
      continue;
    }
    SidusMeshLight light;
    light.BluetoothAddress = ParseAddress(fixture.MacAddress);
    light.Id = IdOf(light.BluetoothAddress);
    light.Name = text::IsAsciiBlank(fixture.Name) ? fixture.NodeName : fixture.Name;
    light.NetKey = KeyBytes(found->second->NetKey, "mesh network key");
    light.AppKey = KeyBytes(found->second->AppKey, "mesh application key");
    light.DeviceKey = KeyBytes(fixture.DeviceKey, "device key");
    light.Unicast = static_cast<std::uint16_t>(fixture.NodeAddress & 0xFFFF);
    light.ProductCode = fixture.Code;
    // A key of another length can never open the mesh, and its link would fail every cycle.
    const bool usable = light.NetKey.size() == kMeshKeyLength &&
                        light.AppKey.size() == kMeshKeyLength &&
                        (light.DeviceKey.empty() || light.DeviceKey.size() == kMeshKeyLength);
    if (!usable) {
      ReportUnsupported(sightings, fixture.Code);
      continue;
    }
    account.Lights.push_back(std::move(light));
  }
  return account;
}

}  // namespace lumora::amaran

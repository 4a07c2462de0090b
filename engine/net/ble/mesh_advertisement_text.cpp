/*
 * Builds the log text for mesh advertisements; the struct overload leans on the enum overload for
 * the kind and on BytesText for both byte fields.
 */
#include <fmt/format.h>

#include "engine/net/ble/mesh_transport.h"

namespace lumora::net {
namespace {

// An absent value gives "none" and a present but empty one gives "", so a log tells them apart;
// {0x0A, 0xFF} gives "0AFF".
std::string BytesText(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return "none";
  std::string out;
  for (std::uint8_t b : *bytes) out += fmt::format("{:02X}", b);
  return out;
}

}  // namespace

const char* ToString(MeshNodeKind kind) {
  switch (kind) {
    case MeshNodeKind::Unprovisioned:
      return "Unprovisioned";
    case MeshNodeKind::Provisioned:
      return "Provisioned";
    case MeshNodeKind::UnknownMeshService:
      return "UnknownMeshService";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

std::string ToString(const MeshAdvertisement& a) {
  return fmt::format(
      "MeshAdvertisement {{ DeviceId = {}, Name = {}, RssiDbm = {}, Kind = {}, ManufacturerData = "
      "{}, ServiceData = {}, IsRestoredLink = {} }}",
      a.device_id, a.name ? *a.name : std::string("none"), a.rssi_dbm, ToString(a.kind),
      BytesText(a.manufacturer_data), BytesText(a.service_data),
      a.is_restored_link ? "True" : "False");
}

}  // namespace lumora::net

// libFuzzer target for mesh advertisements as they reach the mesh drivers: the host's report is
// filtered by the mesh scanner, then its service data is read as an amaran product code, a
// Godox pairing candidate, the brand, and a proxy's network or node identity against a fixed
// network key (as the amaran and Godox connections check their nodes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/ble/ble_mesh_scanner.h"
#include "engine/net/mesh/mesh_advertisements.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora;
using lumora::fuzz::FuzzInput;

const mesh::Bytes kNetKey = {0x7d, 0xd7, 0x36, 0x4c, 0xd8, 0x42, 0xad, 0x18,
                             0xc1, 0x7c, 0x2b, 0x82, 0x0c, 0x84, 0xc3, 0xd6};

void Read(const net::MeshAdvertisement& ad) {
  (void)net::ToString(ad);
  (void)mesh::MeshPairingIdentity::BrandOf(ad);
  const mesh::ByteView service =
      ad.service_data ? mesh::ByteView(*ad.service_data) : mesh::ByteView{};
  const mesh::ByteView maker =
      ad.manufacturer_data ? mesh::ByteView(*ad.manufacturer_data) : mesh::ByteView{};
  (void)mesh::MeshPairingIdentity::ReadAmaranProductCode(service);
  (void)mesh::MeshPairingIdentity::IsGodox(ad.device_id, ad.name, maker);
  if (const auto address = mesh::MeshPairingIdentity::TryParseBluetoothAddress(ad.device_id)) {
    (void)mesh::MeshPairingIdentity::MatchesReversedAddress(maker, *address);
    (void)mesh::MeshDeviceId::FromBluetoothAddress(*address);
  }
  static const mesh::MeshNetworkIdentity identity(kNetKey);
  (void)identity.Classify(service);
  (void)identity.Classify(service, 0x0105);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  net::BleAdvertisement ad;
  const std::uint8_t flags = in.Byte();
  ad.kind = static_cast<std::int8_t>(in.Byte());
  ad.rssi_dbm = static_cast<std::int16_t>(in.U16());
  ad.restored = (flags & 1) != 0;
  ad.device_id = in.PieceText();
  if ((flags & 2) != 0) ad.name = in.PieceText();
  if ((flags & 4) != 0) ad.manufacturer_data = in.Piece();
  if ((flags & 8) != 0) ad.service_data = in.Rest();
  // The scanner never uses its bridge to deliver; only Start and Dispose need one.
  auto scanner = std::make_shared<net::BleMeshScanner>(nullptr);
  int found = 0;
  auto subscription = scanner->Found().Subscribe([&](const net::MeshAdvertisement& m) {
    ++found;
    Read(m);
  });
  scanner->Deliver(ad);
  const bool mesh_kind =
      ad.kind >= net::kBleKindUnprovisioned && ad.kind <= net::kBleKindUnknownMeshService;
  lumora::fuzz::Check(found == (mesh_kind ? 1 : 0));
  return 0;
}

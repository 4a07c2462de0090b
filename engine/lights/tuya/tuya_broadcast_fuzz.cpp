// libFuzzer target for the UDP discovery datagrams of Tuya lights, read as the listener does:
// decrypted under the public broadcast key, then parsed into a device record. Bit 7 of the first
// byte feeds the rest raw; otherwise its low bits pick one of the four forms a light sends
// (55AA plain or encrypted, 6699 sealed, bare encrypted) and the rest is the JSON it carries.
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_broadcast.h"
#include "testing/fuzz/fuzz_kit.h"
#include "testing/tuya/fake_tuya_wire.h"

namespace {

using namespace lumora::tuya;
namespace wire = lumora::testing::tuya_wire;

Bytes Datagram(std::uint8_t form, const std::string& json) {
  const Bytes key = wire::BroadcastKey();
  switch (form & 3) {
    case 0:
      return wire::Frame55AA(0, 0x13, 0, wire::Of(json), {});
    case 1:
      return wire::Frame55AA(0, 0x13, 0, wire::EcbEncrypt(key, wire::Of(json)), {});
    case 2: {
      Bytes plain(4, 0);
      plain.insert(plain.end(), json.begin(), json.end());
      const std::array<std::uint8_t, 12> nonce{};
      return wire::Frame6699(0, 0x44, plain, key, nonce);
    }
    default:
      return wire::EcbEncrypt(key, wire::Of(json));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const Bytes datagram = (mode & 0x80) != 0 ? in.Rest() : Datagram(mode, in.RestText());
  const std::optional<std::string> text = TuyaBroadcast::Decrypt(datagram);
  if (!text) return 0;
  const auto sender = boost::asio::ip::make_address("127.0.0.1");
  if (const auto device = TuyaBroadcast::Parse(*text, sender)) {
    lumora::fuzz::Check(!device->DevId.empty());
  }
  return 0;
}

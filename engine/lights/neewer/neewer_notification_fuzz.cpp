// libFuzzer target for what a Neewer light sends over Bluetooth: its notifications (the power
// reply, plain or addressed to the light's address) and its advertisement (name, manufacturer
// data, device id), read as the driver does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/json/json_writer.h"
#include "engine/lights/neewer/neewer_frames.h"
#include "engine/lights/neewer/neewer_light_provider.h"
#include "engine/lights/neewer/neewer_model.h"
#include "engine/lights/neewer/neewer_sightings.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::neewer;
  lumora::fuzz::FuzzInput in(data, size);
  const auto mac = in.Piece();
  const auto name = in.PieceText();
  const auto device_id = in.PieceText();
  const auto light_type = static_cast<std::int32_t>(in.U32());
  const auto reply = in.RestView();

  (void)NeewerStatusDecoder::ChecksumValid(reply);
  (void)NeewerStatusDecoder::TryDecodePower(reply);
  (void)NeewerStatusDecoder::TryDecodePower(reply, mac);
  NeewerAdvertisement advertisement;
  advertisement.device_id = device_id;
  advertisement.name = name;
  advertisement.manufacturer_data = mac;
  (void)NeewerMac::From(advertisement);
  (void)NeewerLightProvider::LightIdFor(device_id);
  if (const auto advert = NeewerLightProvider::AdvertOf(advertisement)) {
    lumora::json::JsonWriter writer;
    advert->Write(writer);
  }
  (void)NeewerModel::Designation(name);
  (void)NeewerModel::IdentityFor(name);
  (void)NeewerModel::IsNeewerName(name);
  (void)NeewerModel::ForLightType(light_type);
  if (const auto payload = NeewerAdvertPayload::Create(name, std::nullopt, light_type)) {
    lumora::json::JsonWriter writer;
    payload->Write(writer);
  }
  return 0;
}

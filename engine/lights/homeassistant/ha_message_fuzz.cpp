// libFuzzer target for the Home Assistant WebSocket messages the session reads: each text
// message parsed, then read as the answer it stands for: the entity and device registries, an
// entities subscription event (initial, changed and removed lights with their attributes) and the
// server version of the auth messages.
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/lights/homeassistant/ha_protocol.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::homeassistant;
  const std::string_view text = lumora::fuzz::AsText(data, size);
  boost::json::value message;
  try {
    message = lumora::json::Parse(text);
  } catch (const lumora::json::JsonError&) {
    return 0;
  }
  const boost::json::value* result = &message;
  if (message.is_object()) {
    const boost::json::object& o = message.get_object();
    if (const auto* r = o.if_contains("result")) result = r;
    if (const auto* v = o.if_contains("ha_version"); v && v->is_string()) {
      (void)HaProtocol::IsTooOld(HaProtocol::ParseVersion(std::string(v->get_string())));
    }
    if (const auto* e = o.if_contains("event")) {
      try {
        const HaEntitiesEvent event = HaProtocol::ParseEntitiesEvent(*e);
        (void)event;
      } catch (const lumora::json::JsonError&) {
      }
    }
  }
  (void)HaProtocol::ParseEntityRegistry(*result);
  (void)HaProtocol::ParseDeviceRegistry(*result);
  (void)HaLightAttributes::Parse(result);
  return 0;
}

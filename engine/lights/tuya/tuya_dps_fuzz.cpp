// libFuzzer target for the data points a Tuya light reports and the schema read from them: the
// JSON text of a status reply is parsed into points, a schema is detected (or the basic one is
// chosen) and every reading the light makes of a report runs over it. Values that a schema
// accepts must convert to the engine's ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_commands.h"
#include "engine/lights/tuya/tuya_light_schema.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::tuya;
using lumora::fuzz::Check;

void ReadWith(const TuyaLightSchema& schema, const TuyaDpMap& dps) {
  (void)schema.ToString();
  (void)schema.Dps();
  (void)schema.LeavesOut(dps);
  if (const TuyaDpValue* v = dps.Find(schema.BrightnessDp()); v && v->Number()) {
    Check(std::isfinite(schema.BrightnessFromWire(*v->Number())));
  }
  if (const TuyaDpValue* v = dps.Find(schema.TemperatureDp()); v && v->Number()) {
    Check(std::isfinite(schema.KelvinFromWire(*v->Number())));
  }
  if (const TuyaDpValue* v = dps.Find(schema.ColourDp()); v && v->Text()) {
    if (const auto hsv = TuyaLightSchema::TryParseColour(schema.Family(), *v->Text())) {
      Check(std::isfinite(hsv->Hue) && std::isfinite(hsv->Saturation) && std::isfinite(hsv->Value));
      (void)TuyaLightSchema::HsvToRgb(hsv->Hue, hsv->Saturation, hsv->Value);
      // What was read must write back in the same family.
      (void)schema.ColourToWire(hsv->Hue, hsv->Saturation, hsv->Value);
    }
  }
  if (const TuyaDpValue* v = dps.Find(schema.SwitchDp())) (void)TuyaLightSchema::IsSwitch(*v);
  if (const TuyaDpValue* v = dps.Find(schema.ModeDp())) (void)TuyaLightSchema::IsLightMode(*v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(lumora::fuzz::AsText(data, size));
  (void)TuyaCommands::IsDevice22Refusal(text);
  const std::optional<TuyaDpMap> dps = TuyaCommands::ParseDps(text);
  if (!dps) return 0;
  (void)dps->ToString();
  for (const auto& [id, value] : *dps) (void)value.ToString();
  if (const auto schema = TuyaLightSchema::Detect(*dps)) {
    ReadWith(*schema, *dps);
    ReadWith(schema->WithWideBrightness(), *dps);
  }
  for (const std::int32_t family : {1, 2}) {
    if (const auto schema = TuyaLightSchema::WithPoints(family, *dps)) ReadWith(*schema, *dps);
  }
  for (const std::int64_t brightness : {255, 1000}) {
    if (const auto schema = TuyaLightSchema::Basic(brightness, *dps)) ReadWith(*schema, *dps);
  }
  return 0;
}

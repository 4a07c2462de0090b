#include "engine/lights/litra/litra_sightings.h"

#include <fmt/format.h>

namespace lumora::litra {

LitraHidPayload LitraHidPayload::Create(int vendor_id, int product_id,
                                        std::optional<int> output_report_length) {
  return LitraHidPayload{vendor_id, product_id, output_report_length};
}

void LitraHidPayload::Write(json::JsonWriter& writer) const {
  writer.BeginObject();
  writer.Key("vid").String(fmt::format("{:04X}", VendorId));
  writer.Key("pid").String(fmt::format("{:04X}", ProductId));
  if (OutputReportLength) writer.Key("out_len").Integer(*OutputReportLength);
  writer.EndObject();
}

std::string LitraHidPayload::ToJson() const {
  json::JsonWriter writer;
  Write(writer);
  return writer.Take();
}

}  // namespace lumora::litra

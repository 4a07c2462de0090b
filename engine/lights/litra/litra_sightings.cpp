#include "engine/lights/litra/litra_sightings.h"

#include <fmt/format.h>

namespace lumora::litra {

LitraHidPayload LitraHidPayload::Create(int vendor_id, int product_id,
                                        std::optional<int> output_report_length) {
  LitraHidPayload payload;
  payload.VendorId = vendor_id;
  payload.ProductId = product_id;
  payload.OutputReportLength = output_report_length;
  return payload;
}

void LitraHidPayload::Write(json::JsonWriter& writer) const {
  writer.BeginObject();
  writer.Key("vid").String(fmt::format("{:04X}", VendorId));
  writer.Key("pid").String(fmt::format("{:04X}", ProductId));
  if (OutputReportLength) writer.Key("out_len").Integer(*OutputReportLength);
  writer.EndObject();
}

}  // namespace lumora::litra

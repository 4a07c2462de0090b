#include "engine/lights/litra/litra_sighting_payload.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace lumora::litra {
namespace {

using core::PayloadForms;

}  // namespace

std::shared_ptr<const LitraHidPayload> LitraHidPayload::Create(std::int32_t vendor_id,
                                                               std::int32_t product_id,
                                                               MaybeInt output_report_length) {
  LitraHidPayload p;
  p.vid = PayloadForms::Hex(vendor_id);
  p.pid = PayloadForms::Hex(product_id);
  if (output_report_length && *output_report_length > 0) p.out_len = output_report_length;
  return Shared(std::move(p));
}

}  // namespace lumora::litra

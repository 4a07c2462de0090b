/*
 * Turns a product code into a shared, read-only payload, or null when there is no usable code.
 */
#include "engine/lights/amaran/amaran_sighting_payload.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace lumora::amaran {

std::shared_ptr<const AmaranAdvertPayload> AmaranAdvertPayload::Create(
    std::optional<std::string_view> code) {
  using namespace core::payload;
  // The size is checked first: "ab12c" passes and is stored as "AB12C", "ab12" gives null.
  if (!code || code->size() != 5 || !std::all_of(code->begin(), code->end(), AsciiAlnum)) {
    return nullptr;
  }
  AmaranAdvertPayload p;
  p.product_code = Upper(*code);
  return Shared(std::move(p));
}

}  // namespace lumora::amaran

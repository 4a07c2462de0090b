/*
 * Lays out message parameters as little-endian bytes, without their opcodes. AppKeyAddParams puts
 * the three bytes from PackKeyIndexes before the key, while ModelAppBindParams writes four plain
 * 16-bit values and does not pack its key index.
 */
#include "engine/net/mesh/config_messages.h"

#include <stdexcept>

namespace lumora::mesh {

void ConfigMessages::PackKeyIndexes(std::span<std::uint8_t> destination, std::uint16_t first,
                                    std::uint16_t second) {
  if (destination.size() < 3) throw std::invalid_argument("destination needs room for 3 bytes.");
  destination[0] = static_cast<std::uint8_t>(first & 0xFF);
  // The middle byte holds the top four bits of `first` below the low four of `second`: 0x123 and
  // 0x456 pack to 23 61 45. Bits above the twelfth are dropped without an error.
  destination[1] = static_cast<std::uint8_t>(((first >> 8) & 0x0F) | ((second & 0x0F) << 4));
  destination[2] = static_cast<std::uint8_t>((second >> 4) & 0xFF);
}

Bytes ConfigMessages::AppKeyAddParams(std::uint16_t net_key_index, std::uint16_t app_key_index,
                                      ByteView app_key) {
  if (app_key.size() != kKeySize) throw std::invalid_argument("appKey must be 16 bytes.");
  Bytes out(3 + kKeySize);
  PackKeyIndexes(out, net_key_index, app_key_index);
  std::copy(app_key.begin(), app_key.end(), out.begin() + 3);
  return out;
}

Bytes ConfigMessages::ModelAppBindParams(std::uint16_t element_address, std::uint16_t app_key_index,
                                         std::uint16_t company_id, std::uint16_t model_id) {
  Bytes out;
  for (std::uint16_t v : {element_address, app_key_index, company_id, model_id}) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

}  // namespace lumora::mesh

// Parameters of the configuration messages the engine sends (AppKey Add, Model App Bind, Node
// Reset) and their opcodes. Key indexes are 12 bits, packed two to three bytes little-endian.
#pragma once

#include <cstdint>
#include <span>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

class ConfigMessages {
 public:
  static constexpr std::uint32_t kAppKeyAdd = 0x00;
  static constexpr std::uint32_t kAppKeyStatus = 0x8003;
  static constexpr std::uint32_t kModelAppBind = 0x803D;
  static constexpr std::uint32_t kModelAppStatus = 0x803E;
  static constexpr std::uint32_t kNodeReset = 0x8049;
  static constexpr std::uint32_t kNodeResetStatus = 0x804A;

  static Bytes AppKeyAddParams(std::uint16_t net_key_index, std::uint16_t app_key_index,
                               ByteView app_key);
  static Bytes ModelAppBindParams(std::uint16_t element_address, std::uint16_t app_key_index,
                                  std::uint16_t company_id, std::uint16_t model_id);
  static void PackKeyIndexes(std::span<std::uint8_t> destination, std::uint16_t first,
                             std::uint16_t second);
};

}  // namespace lumora::mesh

// What a link needs of the bridge that made it: the host's write and disconnect, and a word when
// its owner released it or it was declared dead.
#pragma once

#include <cstdint>
#include <span>

namespace lumora::net {

class IBleLinkHost {
 public:
  virtual ~IBleLinkHost() = default;
  // True when the host took the bytes; false when it refused them or has no write function.
  virtual bool InvokeWrite(std::int32_t handle, std::span<const std::uint8_t> bytes) = 0;
  virtual void Disconnect(std::int32_t handle) = 0;
  // The link was disposed or declared dead; the host's disconnect report may never come.
  virtual void OnLinkReleased(std::int32_t handle) = 0;
};

}  // namespace lumora::net

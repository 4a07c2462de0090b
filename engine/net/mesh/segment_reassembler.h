// Joins received lower-transport access segments into upper-transport PDUs. Partials are keyed by
// SeqZero and source; SeqZero repeats every 8192 messages, so a segment of another SeqAuth
// replaces a stale partial, and at most 16 partials are kept. Not thread-safe: the owner
// serialises calls.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "engine/net/mesh/mesh_message_codec.h"

namespace lumora::mesh {

class SegmentReassembler {
 public:
  static constexpr std::size_t kMaxPartials = 16;

  struct Partial {
    std::uint8_t seg_n = 0;
    bool akf = false;
    std::uint8_t aid = 0;
    std::uint32_t seq_auth = 0;
    std::map<std::uint8_t, Bytes> segments;
  };

  std::optional<ReassembledPdu> Offer(std::uint16_t source, std::uint16_t destination,
                                      std::uint32_t seq, ByteView lower_pdu);
  static std::uint32_t ComputeSeqAuth(std::uint32_t seq, std::uint16_t seq_zero);
  std::size_t PartialCount() const { return partials_.size(); }

 private:
  using Key = std::uint32_t;  // SeqZero << 16 | source
  std::map<Key, Partial> partials_;
  std::deque<Key> order_;  // oldest first
  void Forget(Key key);
};

}  // namespace lumora::mesh

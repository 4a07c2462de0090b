/*
 * Collects segments until a message is whole. Offer passes unsegmented PDUs straight through;
 * others are filed by key in partials_, while order_ remembers their age for eviction. Both
 * containers must hold the same keys, so removal goes through Forget.
 */
#include "engine/net/mesh/segment_reassembler.h"

#include <algorithm>

namespace lumora::mesh {

std::uint32_t SegmentReassembler::ComputeSeqAuth(std::uint32_t seq, std::uint16_t seq_zero) {
  // Finds the newest number not above seq whose low 13 bits are seq_zero. For seq 0x2005 and
  // seq_zero 0x1FFE the first guess 0x3FFE lies ahead, so one step of 0x2000 back gives 0x1FFE.
  std::uint32_t c = (seq & ~0x1FFFu) | (seq_zero & 0x1FFFu);
  if (c > seq) c -= 0x2000;
  return c;
}

// Takes the key by value, because Offer passes order_.front(), which the erase below removes.
void SegmentReassembler::Forget(Key key) {
  partials_.erase(key);
  order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

std::optional<ReassembledPdu> SegmentReassembler::Offer(std::uint16_t source,
                                                        std::uint16_t destination,
                                                        std::uint32_t seq, ByteView pdu) {
  if (pdu.empty()) return std::nullopt;
  const bool akf = (pdu[0] & 0x40) != 0;
  const std::uint8_t aid = pdu[0] & 0x3F;
  if ((pdu[0] & 0x80) == 0) {
    return ReassembledPdu{Bytes(pdu.begin() + 1, pdu.end()), seq, source, destination, akf, aid};
  }
  // One type byte and three header bytes must be present.
  if (pdu.size() < 4) return std::nullopt;
  const std::uint32_t header = (static_cast<std::uint32_t>(pdu[1]) << 16) |
                               (static_cast<std::uint32_t>(pdu[2]) << 8) | pdu[3];
  const auto seq_zero = static_cast<std::uint16_t>((header >> 10) & 0x1FFF);
  const auto seg_o = static_cast<std::uint8_t>((header >> 5) & 0x1F);
  const auto seg_n = static_cast<std::uint8_t>(header & 0x1F);
  if (seg_o > seg_n) return std::nullopt;
  const std::uint32_t seq_auth = ComputeSeqAuth(seq, seq_zero);
  const Key key = (static_cast<Key>(seq_zero) << 16) | source;

  auto it = partials_.find(key);
  if (it != partials_.end() && it->second.seq_auth != seq_auth) {
    Forget(key);
    it = partials_.end();
  }
  if (it == partials_.end()) {
    if (partials_.size() >= kMaxPartials) Forget(order_.front());
    it = partials_.emplace(key, Partial{seg_n, akf, aid, seq_auth, {}}).first;
    order_.push_back(key);
  }
  Partial& partial = it->second;
  // The first segment received fixed seg_n; a later one may claim a larger count.
  if (seg_o > partial.seg_n) return std::nullopt;
  // A repeated segment overwrites its slot and does not raise the count.
  partial.segments[seg_o] = Bytes(pdu.begin() + 4, pdu.end());
  // Indices are unique and at most seg_n, so seg_n + 1 entries mean none is missing.
  if (partial.segments.size() < static_cast<std::size_t>(partial.seg_n) + 1) return std::nullopt;

  ReassembledPdu out{{}, partial.seq_auth, source, destination, partial.akf, partial.aid};
  // The map iterates by index, so arrival order does not matter.
  for (const auto& [index, bytes] : partial.segments) {
    out.upper_pdu.insert(out.upper_pdu.end(), bytes.begin(), bytes.end());
  }
  Forget(key);
  return out;
}

}  // namespace lumora::mesh

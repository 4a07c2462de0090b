#include "engine/net/discovery/host_sequence.h"

#include <algorithm>

#include "engine/base/text/ascii_blank.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace lumora::net {

namespace {

// Adds r to the sorted, merged union of ranges.
void AddToUnion(std::vector<HostRange>& merged, HostRange r) {
  std::uint64_t first = r.First();
  std::uint64_t last = r.Last();
  std::vector<HostRange> out;
  out.reserve(merged.size() + 1);
  bool placed = false;
  for (const HostRange& m : merged) {
    if (std::uint64_t{m.Last()} + 1 < first) {
      out.push_back(m);
    } else if (m.First() > last + 1) {
      if (!placed) {
        out.push_back(HostRange::Between(static_cast<std::uint32_t>(first),
                                         static_cast<std::uint32_t>(last)));
        placed = true;
      }
      out.push_back(m);
    } else {
      first = std::min<std::uint64_t>(first, m.First());
      last = std::max<std::uint64_t>(last, m.Last());
    }
  }
  if (!placed) {
    out.push_back(
        HostRange::Between(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)));
  }
  merged = std::move(out);
}

}  // namespace

HostSequence::HostSequence(const std::vector<std::string>& subnets) {
  std::vector<HostRange> seen;  // union of the ranges so far, sorted and merged
  for (const std::string& text : subnets) {
    if (text::IsAsciiBlank(text)) continue;
    const HostRange range = SubnetScanner::EnumerateHosts(text);
    if (range.Empty()) continue;
    // What this range adds beyond the earlier ones, ascending.
    std::uint64_t cursor = range.First();
    for (const HostRange& s : seen) {
      if (cursor > range.Last()) break;
      if (s.Last() < cursor) continue;
      if (s.First() > range.Last()) break;
      if (s.First() > cursor) {
        pieces_.push_back(HostRange::Between(static_cast<std::uint32_t>(cursor), s.First() - 1));
      }
      cursor = std::uint64_t{s.Last()} + 1;
    }
    if (cursor <= range.Last()) {
      pieces_.push_back(HostRange::Between(static_cast<std::uint32_t>(cursor), range.Last()));
    }
    AddToUnion(seen, range);
  }
  for (const HostRange& p : pieces_) total_ += p.Size();
}

std::optional<boost::asio::ip::address_v4> HostSequence::Next() {
  while (piece_ < pieces_.size()) {
    const HostRange& p = pieces_[piece_];
    if (offset_ < p.Size()) {
      return boost::asio::ip::address_v4(static_cast<std::uint32_t>(p.First() + offset_++));
    }
    ++piece_;
    offset_ = 0;
  }
  return std::nullopt;
}

}  // namespace lumora::net

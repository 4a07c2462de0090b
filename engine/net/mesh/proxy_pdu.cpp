/*
 * Cuts messages into proxy PDUs that fit the link and joins received ones again. Segment frames
 * the pieces and Reassemble reads a list from its start until a message completes or the list
 * proves broken. The collector adds each arriving PDU to its list, runs Reassemble over the whole
 * list, and on failure prunes what could block later messages. SetFilterType seals a configuration
 * message and sends it through Segment.
 */
#include "engine/net/mesh/proxy_pdu.h"

#include <stdexcept>

#include "engine/net/mesh/mesh_layers.h"

namespace lumora::mesh {
namespace {

// Reads the first byte unchecked, as TypeOf does, so callers rule out an empty PDU first.
ProxySar SarOf(const Bytes& pdu) { return static_cast<ProxySar>(pdu[0] & 0xC0); }
std::uint8_t TypeOf(const Bytes& pdu) { return pdu[0] & 0x3F; }

}  // namespace

Bytes ProxyPdu::Frame(ProxySar sar, std::uint8_t type, ByteView data) {
  Bytes out;
  out.reserve(data.size() + 1);
  // The mask keeps a type above 0x3F from spilling into the two SAR bits.
  out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(sar) | (type & 0x3F)));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<Bytes> ProxyPdu::Segment(ByteView message, std::uint8_t type, std::int32_t mtu) {
  if (mtu < 2) throw std::out_of_range("mtu: MTU must leave room for the framing byte.");
  const auto room = static_cast<std::size_t>(mtu - 1);
  std::vector<Bytes> out;
  // An empty message also lands here and becomes a lone framing byte.
  if (message.size() <= room) {
    out.push_back(Frame(ProxySar::Complete, type, message));
    return out;
  }
  // Rounds up: 29 bytes at MTU 20 leave room for 19, and (29 + 18) / 19 gives 2 segments.
  out.reserve((message.size() + room - 1) / room);
  for (std::size_t from = 0; from < message.size(); from += room) {
    const std::size_t to = std::min(message.size(), from + room);
    // The first piece can never also be the last, since a message that fits was returned above.
    const ProxySar sar = from == 0              ? ProxySar::First
                         : to == message.size() ? ProxySar::Last
                                                : ProxySar::Continuation;
    out.push_back(Frame(sar, type, message.subspan(from, to - from)));
  }
  return out;
}

ProxyMessage ProxyPdu::Reassemble(const std::vector<Bytes>& pdus) {
  Bytes buffer;
  bool open = false;
  std::uint8_t open_type = 0;
  for (const Bytes& pdu : pdus) {
    if (pdu.empty()) return {};
    const std::uint8_t type = TypeOf(pdu);
    switch (SarOf(pdu)) {
      case ProxySar::Complete:
        if (open) return {};
        return ProxyMessage{true, Bytes(pdu.begin() + 1, pdu.end()), type};
      case ProxySar::First:
        // A new first segment drops whatever an unfinished one had gathered.
        buffer.assign(pdu.begin() + 1, pdu.end());
        open = true;
        open_type = type;
        break;
      case ProxySar::Continuation:
      case ProxySar::Last:
        if (!open || type != open_type) return {};
        buffer.insert(buffer.end(), pdu.begin() + 1, pdu.end());
        if (SarOf(pdu) == ProxySar::Last) return ProxyMessage{true, std::move(buffer), open_type};
        break;
    }
  }
  return {};
}

std::optional<ProxyMessage> ProxyPduCollector::Offer(Bytes pdu) {
  bytes_ += pdu.size();
  pdus_.push_back(std::move(pdu));
  ProxyMessage result = ProxyPdu::Reassemble(pdus_);
  if (result.complete) {
    pdus_.clear();
    bytes_ = 0;
    return result;
  }
  TrimToViable();
  if (bytes_ > kMaxBytes) {
    pdus_.clear();
    bytes_ = 0;
  }
  return std::nullopt;
}

// Keeps the list only while it is a first segment followed by continuations of its type: the
// one shape that a later notification can still complete.
void ProxyPduCollector::TrimToViable() {
  std::size_t start = pdus_.size();
  // Searches from the back, because a newer first segment makes everything before it useless.
  for (std::size_t i = pdus_.size(); i-- > 0;) {
    if (!pdus_[i].empty() && SarOf(pdus_[i]) == ProxySar::First) {
      start = i;
      break;
    }
  }
  bool viable = start < pdus_.size();
  for (std::size_t i = start + 1; viable && i < pdus_.size(); ++i) {
    viable = !pdus_[i].empty() && SarOf(pdus_[i]) == ProxySar::Continuation &&
             TypeOf(pdus_[i]) == TypeOf(pdus_[start]);
  }
  if (!viable) {
    pdus_.clear();
    bytes_ = 0;
    return;
  }
  // Bytes are recounted after the cut, so the size limit in Offer applies to what is really held.
  if (start > 0) {
    pdus_.erase(pdus_.begin(), pdus_.begin() + static_cast<std::ptrdiff_t>(start));
    bytes_ = 0;
    for (const Bytes& p : pdus_) bytes_ += p.size();
  }
}

std::vector<Bytes> ProxyConfig::SetFilterType(const NetworkKeys& keys, std::uint16_t source,
                                              std::uint32_t seq, std::uint32_t iv_index,
                                              std::uint8_t filter_type, std::int32_t mtu) {
  const std::uint8_t message[] = {0x00, filter_type};
  // The nonce takes the same seq, source and IV index that are passed to SealCore; a receiver must
  // rebuild it from those values.
  const Bytes nonce = MeshNonce::Proxy(seq, source, iv_index);
  const Bytes pdu =
      NetworkLayer::SealCore(nonce, true, 0, seq, source, 0x0000, message, keys, iv_index, 8);
  return ProxyPdu::Segment(pdu, kProxyTypeConfiguration, mtu);
}

}  // namespace lumora::mesh

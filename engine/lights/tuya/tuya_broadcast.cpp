/*
 * Turns a discovery datagram into a device record and builds the request that asks lights to
 * announce themselves. Decrypt picks the form by the first four bytes and yields text; Parse reads
 * that text as JSON and falls back on the sender's address. Unreadable input ends as nullopt in
 * either step, and the one shared state is the key, computed on first use.
 */
#include "engine/lights/tuya/tuya_broadcast.h"

#include <boost/json.hpp>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_frame_codec.h"
#include "engine/net/discovery/ip_address_text.h"

namespace lumora::tuya {

namespace {

// Looks at the two ends only, so "{x}" passes; Parse finds out whether it is JSON. The size test
// keeps front() and back() off an empty view.
bool Braced(ByteView b) { return b.size() >= 2 && b.front() == '{' && b.back() == '}'; }

// The view stays valid because Key() returns a static.
ByteView KeyView() { return ByteView(TuyaBroadcast::Key().data(), 16); }

// A member of another type counts as missing, so one odd field doesn't cost the whole record.
std::optional<std::string> TextMember(const boost::json::object& o, std::string_view name) {
  const boost::json::value* v = o.if_contains(name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

}  // namespace

std::string TuyaDiscoveredDevice::ToString() const {
  return "TuyaDiscoveredDevice { DevId = " + DevId + ", Address = " + Address.to_string() +
         ", Version = " + (Version ? TuyaVersions::Text(*Version) : std::string()) +
         ", ProductKey = " + ProductKey.value_or("") +
         ", AnnouncedVersion = " + AnnouncedVersion.value_or("") + " }";
}

const Key16& TuyaBroadcast::Key() {
  static const Key16 key = TuyaCrypto::Md5(AsBytes("yGAdlopoPVldABfn"));
  return key;
}

std::optional<std::string> TuyaBroadcast::Decrypt(ByteView d) {
  try {
    if (d.size() > 3 && d[0] == 0 && d[1] == 0 && d[2] == 0x55 && d[3] == 0xAA) {
      const TuyaFrame frame = TuyaFrameCodec::Unpack(d, {}, true);
      if (Braced(frame.Payload)) return std::string(AsText(frame.Payload));
      return std::string(TextWithoutNuls(TuyaCrypto::EcbDecrypt(KeyView(), frame.Payload)));
    }
    if (d.size() > 3 && d[0] == 0 && d[1] == 0 && d[2] == 0x66 && d[3] == 0x99) {
      const TuyaFrame frame = TuyaFrameCodec::Unpack(d, KeyView(), false);
      ByteView plain = frame.Payload;
      // Four bytes may precede the JSON: 00 00 00 00 7B becomes 7B. A payload that already starts
      // with "{" keeps its first bytes.
      if (plain.size() > 4 && plain[0] != '{' && plain[4] == '{') plain = plain.subspan(4);
      return std::string(TextWithoutNuls(plain));
    }
    if (Braced(d)) return std::string(AsText(d));
    return std::string(TextWithoutNuls(TuyaCrypto::EcbDecrypt(KeyView(), d)));
  } catch (const TuyaProtocolException&) {
    return std::nullopt;
  }
}

std::optional<TuyaDiscoveredDevice> TuyaBroadcast::Parse(std::string_view text,
                                                         const boost::asio::ip::address& sender) {
  boost::json::value root;
  try {
    root = json::Parse(text);
  } catch (const json::JsonError&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  const boost::json::object& o = root.get_object();
  std::optional<std::string> id = TextMember(o, "gwId");
  if (!id || id->empty()) return std::nullopt;
  TuyaDiscoveredDevice device;
  device.DevId = std::move(*id);
  device.Address = sender;
  if (std::optional<std::string> ip = TextMember(o, "ip")) {
    // The announced address wins only if it parses; otherwise the sender's stays.
    if (const auto parsed = net::ParseIpAddress(*ip)) device.Address = *parsed;
  }
  device.AnnouncedVersion = TextMember(o, "version");
  device.Version = TuyaVersions::Parse(device.AnnouncedVersion);
  device.ProductKey = TextMember(o, "productKey");
  return device;
}

Bytes TuyaBroadcast::Request(const boost::asio::ip::address_v4& local, ByteView nonce) {
  // An IPv4 address prints as digits and dots, so it needs no JSON escaping.
  const std::string text = R"({"from": "app", "ip": ")" + local.to_string() + "\"}";
  return TuyaFrameCodec::Pack6699(0, TuyaCommand::kDiscovery, AsBytes(text), KeyView(), nonce);
}

}  // namespace lumora::tuya

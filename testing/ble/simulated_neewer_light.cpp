/*
 * Plays the light's side of a framed protocol: 0x78, a tag, a payload length, the payload and a
 * checksum over all bytes before it. The host calls OnWrite through the installed script; it
 * records the write, validates it, updates the state and may answer on the same link. Install,
 * RefuseWrites and Behave each rebuild the whole script from the stored answer and refusal count.
 * State and switches are guarded by mu_, and calls into the host are made after it is released.
 */
#include "testing/ble/simulated_neewer_light.h"

#include <algorithm>

namespace lumora::testing {
namespace {

// Adds the first count bytes modulo 256; the count lets a caller leave out a frame's trailing
// checksum.
std::uint8_t Sum(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return sum;
}

}  // namespace

SimulatedNeewerLight::SimulatedNeewerLight(FakeBleHost& host, std::string device_id,
                                           std::string name, std::optional<Bytes> manufacturer_data,
                                           std::optional<Bytes> mac)
    : host_(host),
      device_id_(std::move(device_id)),
      name_(std::move(name)),
      manufacturer_data_(std::move(manufacturer_data)),
      mac_(std::move(mac)) {}

net::BleAdvertisement SimulatedNeewerLight::Advertisement() const {
  net::BleAdvertisement ad;
  ad.device_id = device_id_;
  ad.name = name_;
  ad.rssi_dbm = -60;
  ad.kind = net::kBleKindNeewer;
  ad.manufacturer_data = manufacturer_data_;
  return ad;
}

void SimulatedNeewerLight::Advertise() { host_.Advertise(Advertisement()); }

// Needs mu_ held, as it reads answer_ and refuse_. The callback captures this, so the light must
// outlive the host's use of the script.
FakeBleHost::DeviceScript SimulatedNeewerLight::ScriptLocked() {
  FakeBleHost::DeviceScript script;
  script.answer = answer_;
  script.refuse_writes = refuse_;
  script.on_write = [this](FakeBleHost& host, std::int32_t link, const Bytes& bytes) {
    OnWrite(host, link, bytes);
  };
  return script;
}

void SimulatedNeewerLight::Install(FakeBleHost::ConnectAnswer answer) {
  FakeBleHost::DeviceScript script;
  {
    std::lock_guard lock(mu_);
    answer_ = answer;
    script = ScriptLocked();
  }
  host_.SetDevice(device_id_, std::move(script));
}

// Keeps the connect answer chosen earlier. The stored count is not lowered here as writes are
// refused, so a later Install hands the host the full count again.
void SimulatedNeewerLight::RefuseWrites(int count) {
  FakeBleHost::DeviceScript script;
  {
    std::lock_guard lock(mu_);
    refuse_ = count;
    script = ScriptLocked();
  }
  host_.SetDevice(device_id_, std::move(script));
}

void SimulatedNeewerLight::Behave(int refuse_writes, FakeBleHost::ConnectAnswer answer) {
  FakeBleHost::DeviceScript script;
  {
    std::lock_guard lock(mu_);
    refuse_ = refuse_writes;
    answer_ = answer;
    script = ScriptLocked();
  }
  host_.SetDevice(device_id_, std::move(script));
}

// Does nothing when the host has no link for this device.
void SimulatedNeewerLight::DropLink() {
  if (auto link = host_.LinkOf(device_id_)) host_.ReportDisconnected(*link);
}

void SimulatedNeewerLight::SetSilent(bool silent) {
  std::lock_guard lock(mu_);
  silent_ = silent;
}

void SimulatedNeewerLight::SetAddressedReplies(bool addressed) {
  std::lock_guard lock(mu_);
  addressed_replies_ = addressed;
}

void SimulatedNeewerLight::SetOn(bool on) {
  std::lock_guard lock(mu_);
  state_.on = on;
}

// For on, the bytes 78 02 01 01 sum to 0x7C, which is appended as the checksum.
SimulatedNeewerLight::Bytes SimulatedNeewerLight::PlainReply(bool on) {
  Bytes reply = {0x78, 0x02, 0x01, static_cast<std::uint8_t>(on ? 0x01 : 0x02)};
  reply.push_back(Sum(reply, reply.size()));
  return reply;
}

SimulatedNeewerLight::Bytes SimulatedNeewerLight::AddressedReply(const Bytes& mac, bool on) {
  // The length byte 8 covers a six-byte MAC, the tag and the power value, so the MAC must have six
  // bytes.
  Bytes reply = {0x78, 0x04, 0x08};
  reply.insert(reply.end(), mac.begin(), mac.end());
  reply.push_back(0x85);
  reply.push_back(on ? 0x01 : 0x02);
  reply.push_back(Sum(reply, reply.size()));
  return reply;
}

// Ignores the silent switch, which only holds back answers to queries. Without a link the reply is
// dropped.
void SimulatedNeewerLight::ReportPower() {
  Bytes reply;
  {
    std::lock_guard lock(mu_);
    reply = addressed_replies_ && mac_ ? AddressedReply(*mac_, state_.on) : PlainReply(state_.on);
  }
  if (auto link = host_.LinkOf(device_id_)) host_.Notify(*link, std::move(reply));
}

void SimulatedNeewerLight::OnWrite(FakeBleHost& host, std::int32_t link, const Bytes& bytes) {
  std::optional<Bytes> reply;
  {
    std::lock_guard lock(mu_);
    frames_.push_back(bytes);
    // The size test comes first so that bytes[2] can be read. Four bytes are framing, so 78 81 01
    // 01 FB passes: five bytes for a payload of one, and the first four sum to 0xFB. A wrong
    // header or length raises the same counter as a wrong checksum.
    if (bytes.size() < 4 || bytes[0] != 0x78 || bytes.size() != std::size_t{bytes[2]} + 4u ||
        Sum(bytes, bytes.size() - 1) != bytes.back()) {
      ++bad_checksums_;
      return;
    }
    std::uint8_t tag = bytes[1];
    std::vector<std::uint8_t> p(bytes.begin() + 3, bytes.end() - 1);
    if (tag >= 0x8D && tag <= 0x90) {
      // Addressed: the light's MAC, the plain command's tag, then its payload.
      if (p.size() < 7 || (mac_ && !std::equal(mac_->begin(), mac_->end(), p.begin()))) return;
      // The inner tag replaces the outer one and the seven prefix bytes go, so the switch handles
      // both forms alike. A frame for another MAC has already returned, recorded but not counted
      // as bad; with no MAC configured, any address is accepted.
      tag = p[6];
      p.erase(p.begin(), p.begin() + 7);
    }
    switch (tag) {
      case 0x81:
        if (!p.empty()) state_.on = p[0] == 0x01;
        break;
      case 0x82:
        if (!p.empty()) state_.brightness = p[0];
        break;
      case 0x83:
        if (!p.empty()) state_.kelvin_hundreds = p[0];
        break;
      case 0x85:
        if (!silent_) {
          // The reply's form follows the switch and the configured MAC, not the form of the query.
          reply =
              addressed_replies_ && mac_ ? AddressedReply(*mac_, state_.on) : PlainReply(state_.on);
        }
        break;
      case 0x86:
        if (p.size() >= 4) {
          // Hue is sent low byte first: 2C 01 gives 44 + 256 = 300.
          state_.hue = p[0] | (p[1] << 8);
          state_.saturation = p[2];
          state_.brightness = p[3];
        }
        break;
      case 0x87:
        // The longer form carries green-magenta before the curve; the shorter one leaves the
        // stored green-magenta as it was. The last payload byte is not read in either, and other
        // lengths change nothing.
        if (p.size() == 5) {
          state_.brightness = p[0];
          state_.kelvin_hundreds = p[1];
          state_.green_magenta = p[2];
          state_.curve = p[3];
        } else if (p.size() == 4) {
          state_.brightness = p[0];
          state_.kelvin_hundreds = p[1];
          state_.curve = p[2];
        }
        break;
      default:
        break;
    }
  }
  // Sent once the lock is released, so a call back into the light during Notify can take mu_.
  if (reply) host.Notify(link, std::move(*reply));
}

SimulatedNeewerLight::State SimulatedNeewerLight::Current() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::vector<SimulatedNeewerLight::Bytes> SimulatedNeewerLight::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

int SimulatedNeewerLight::BadChecksums() const {
  std::lock_guard lock(mu_);
  return bad_checksums_;
}

std::optional<std::int32_t> SimulatedNeewerLight::Link() const { return host_.LinkOf(device_id_); }

}  // namespace lumora::testing

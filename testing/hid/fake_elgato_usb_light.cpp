/*
 * Plays USB lights for tests: written reports are joined into messages, answered as the test's
 * script says, and handed back through blocking reads. A connection's Write goes to Receive, which
 * gathers payloads until the last report and passes the text to Answer; Frame cuts the result into
 * reports, which land in the inbox of the connection that wrote. The device list, each device,
 * connection and light have their own mutex, and no code here holds two of them at once.
 */
#include "testing/hid/fake_elgato_usb_light.h"

#include <boost/json.hpp>
#include <chrono>

#include "engine/net/hid/hid_errors.h"

namespace lumora::testing {
namespace json = boost::json;
namespace {

constexpr std::size_t kReport = 512;
// Six header bytes, the payload and one end byte fill a report: 6 + 505 + 1 = 512.
constexpr std::size_t kMaxPayload = 505;

}  // namespace

std::vector<std::vector<std::uint8_t>> FakeElgatoUsbLight::Frame(std::uint8_t status,
                                                                 const std::string& body) {
  // Rounds up, and gives an empty body one report of length 0 so that a bare status still goes
  // out. A 600-byte body needs (600 + 504) / 505 = 2 reports, carrying 505 and 95 bytes.
  const std::size_t count = std::max<std::size_t>(1, (body.size() + kMaxPayload - 1) / kMaxPayload);
  std::vector<std::vector<std::uint8_t>> reports;
  for (std::size_t i = 0, offset = 0; i < count; ++i) {
    std::vector<std::uint8_t> r(kReport, 0);
    const std::size_t n = std::min(kMaxPayload, body.size() - offset);
    r[0] = 0x02;
    r[1] = static_cast<std::uint8_t>(i);
    r[2] = static_cast<std::uint8_t>(count);
    r[3] = status;
    // The length is little-endian: 505 is 0x01F9, so r[4] is 0xF9 and r[5] is 0x01.
    r[4] = static_cast<std::uint8_t>(n & 0xFF);
    r[5] = static_cast<std::uint8_t>(n >> 8);
    for (std::size_t k = 0; k < n; ++k) r[6 + k] = static_cast<std::uint8_t>(body[offset + k]);
    r[6 + n] = 0x03;
    offset += n;
    reports.push_back(std::move(r));
  }
  return reports;
}

// The layout changes only what the descriptor claims; Receive takes 512-byte reports whichever one
// is used.
std::vector<std::uint8_t> FakeElgatoUsbLight::Descriptor(Layout layout) {
  // Report count 511 (0x01FF) for 512-byte reports with their id, 63 for the 64-byte variant.
  const std::uint8_t low = layout == Layout::AirMk2 ? 0xFF : 0x3F;
  const std::uint8_t high = layout == Layout::AirMk2 ? 0x01 : 0x00;
  return {0x05, 0x0C,              // usage page: consumer
          0x09, 0x01,              // usage: consumer control
          0xA1, 0x01,              // collection: application
          0x85, 0x02,              // report id 2
          0x15, 0x00,              // logical minimum 0
          0x26, 0xFF, 0x00,        // logical maximum 255
          0x75, 0x08,              // report size 8
          0x96, low,  high,        // report count
          0x09, 0x01, 0x81, 0x02,  // input: data, variable, absolute
          0x09, 0x01, 0x91, 0x02,  // output: data, variable, absolute
          0xC0};
}

FakeElgatoUsbLight::State FakeElgatoUsbLight::GetState() const {
  std::lock_guard lock(mu_);
  return state_;
}
void FakeElgatoUsbLight::SetState(State state) {
  std::lock_guard lock(mu_);
  state_ = state;
}
FakeElgatoUsbLight::Info FakeElgatoUsbLight::GetInfo() const {
  std::lock_guard lock(mu_);
  return info_;
}
void FakeElgatoUsbLight::SetInfo(Info info) {
  std::lock_guard lock(mu_);
  info_ = std::move(info);
}
FakeElgatoUsbLight::Script FakeElgatoUsbLight::GetScript() const {
  std::lock_guard lock(mu_);
  return script_;
}
void FakeElgatoUsbLight::SetScript(Script script) {
  std::lock_guard lock(mu_);
  script_ = script;
}

std::vector<FakeElgatoUsbLight::Message> FakeElgatoUsbLight::Messages() const {
  std::lock_guard lock(mu_);
  return messages_;
}

std::vector<FakeElgatoUsbLight::Message> FakeElgatoUsbLight::TextRequests() const {
  std::lock_guard lock(mu_);
  std::vector<Message> out;
  for (const Message& m : messages_) {
    if (m.type == 3) out.push_back(m);
  }
  return out;
}

void FakeElgatoUsbLight::ClearMessages() {
  std::lock_guard lock(mu_);
  messages_.clear();
}

// Reads the state without locking: Answer calls it while Receive holds mu_, and locking again
// would deadlock. InfoJson relies on the same lock.
std::string FakeElgatoUsbLight::LightsJson() const {
  json::array heads;
  if (!script_.empty_light_list) {
    heads.push_back(json::object{
        {"on", state_.on}, {"brightness", state_.brightness}, {"temperature", state_.temperature}});
  }
  return json::serialize(
      json::object{{"numberOfLights", static_cast<int>(heads.size())}, {"lights", heads}});
}

std::string FakeElgatoUsbLight::InfoJson() const {
  json::object o{{"productName", info_.product_name},
                 {"hardwareBoardType", info_.hardware_board_type},
                 {"firmwareBuildNumber", info_.firmware_build_number},
                 {"firmwareVersion", "1.0.3"},
                 {"serialNumber", info_.serial_number},
                 {"displayName", info_.display_name},
                 {"features", json::array{"lights"}}};
  if (info_.maximum_brightness) {
    o["power-info"] = json::object{{"maximumBrightness", *info_.maximum_brightness}};
  }
  return json::serialize(o);
}

std::vector<std::vector<std::uint8_t>> FakeElgatoUsbLight::Receive(
    std::span<const std::uint8_t> report) {
  std::lock_guard lock(mu_);
  // The size is tested first, so the header bytes can be read. Reports refused here get no answer
  // and do not appear in Messages.
  if (report.size() != kReport || report[0] != 0x02) return {};
  const std::uint8_t index = report[1];
  const std::uint8_t count = report[2];
  const std::size_t length = report[4] | (std::size_t{report[5]} << 8);
  if (length > kMaxPayload) return {};
  // The first report of a message discards whatever an unfinished one left behind.
  if (index == 0) incoming_.clear();
  incoming_.insert(incoming_.end(), report.begin() + 6,
                   report.begin() + 6 + static_cast<std::ptrdiff_t>(length));
  // The sum is an int, so index 255 does not wrap. With count 2, index 0 waits for more and index
  // 1 completes the message.
  if (index + 1 < count) return {};
  const std::string text(incoming_.begin(), incoming_.end());
  incoming_.clear();
  messages_.push_back({report[3], text});
  return Answer(report[3], text);
}

std::vector<std::vector<std::uint8_t>> FakeElgatoUsbLight::Answer(std::uint8_t type,
                                                                  const std::string& text) {
  if (type == 4) return Frame(script_.status_command_status, "");
  if (type != 3 || script_.silent) return {};

  std::uint8_t status = 0;
  std::string body;
  // Splits method, path and content at the first two spaces. In "PUT /elgato/lights {...}" they
  // are at 3 and 18, so the path has 18 - 3 - 1 = 14 characters. Without a second space, substr
  // stops at the end of the text; without any, the path is empty and the request gets status 4.
  const auto space = text.find(' ');
  const auto second = text.find(' ', space + 1);
  const std::string method = text.substr(0, space);
  const std::string path =
      space == std::string::npos ? "" : text.substr(space + 1, second - space - 1);
  const std::string content = second == std::string::npos ? "" : text.substr(second + 1);
  if (path == "/elgato/lights" && method == "GET") {
    // The countdown outranks lights_get_status: with 2 set, two GETs answer 6 and the third falls
    // through to the next branch.
    if (script_.failing_lights_gets > 0) {
      --script_.failing_lights_gets;
      status = 6;
    } else if (script_.lights_get_status) {
      status = *script_.lights_get_status;
    } else {
      body = LightsJson();
    }
  } else if (path == "/elgato/lights" && method == "PUT") {
    boost::system::error_code ec;
    const json::value v = json::parse(content, ec);
    const json::object* message = ec ? nullptr : v.if_object();
    const json::value* heads = message ? message->if_contains("lights") : nullptr;
    if (!heads || !heads->is_array() || heads->as_array().empty()) {
      status = 2;
    } else {
      // Only the first entry is applied, and fields it lacks keep their value: {"brightness":50}
      // leaves on and temperature alone.
      const json::object& head = heads->as_array()[0].as_object();
      if (auto* on = head.if_contains("on")) state_.on = static_cast<int>(on->to_number<int>());
      if (auto* b = head.if_contains("brightness")) state_.brightness = b->to_number<int>();
      if (auto* t = head.if_contains("temperature")) state_.temperature = t->to_number<int>();
      body = LightsJson();
    }
  } else if (path == "/elgato/accessory-info" && method == "GET") {
    body = InfoJson();
  } else {
    status = 4;
  }
  // Overrides the result after the request has run, so a PUT has already changed the state and a
  // failing GET has already been counted down.
  if (script_.status) {
    status = *script_.status;
    body.clear();
  }
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
  if (script_.invalid_utf8 && status == 0) body = "{\"a\":\"\xC3\x28\"}";

  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < script_.notifications_before_reply; ++i) {
    for (auto& r : Frame(8, R"({"lights":"changed"})")) out.push_back(std::move(r));
  }
  std::vector<std::vector<std::uint8_t>> reply = Frame(status, body);
  if (script_.malformed) reply.front()[0] = 0x01;
  for (auto& r : reply) out.push_back(std::move(r));
  return out;
}

// A light as the list and its connections share it. mu guards plugged and connections; info is
// filled before the device is listed. The connections are weak because each one owns its device,
// and strong pointers both ways would keep both alive forever.
struct FakeElgatoUsbDevices::Device {
  hid::HidDeviceInfo info;
  std::shared_ptr<FakeElgatoUsbLight> light;
  std::mutex mu;
  bool plugged = true;
  std::vector<std::weak_ptr<Connection>> connections;
};

// One opened connection with its own queue of answers. The open count is shared, so a connection
// that outlives the list can still lower it.
class FakeElgatoUsbDevices::Connection final : public hid::IHidConnection {
 public:
  Connection(std::shared_ptr<Device> device, std::shared_ptr<std::atomic<std::size_t>> open)
      : device_(std::move(device)), open_(std::move(open)) {
    ++*open_;
  }
  ~Connection() override { Close(); }

  void Wake() {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }

  void Write(std::span<const std::uint8_t> report, core::Duration) override {
    ThrowIfUnusable();
    std::vector<std::vector<std::uint8_t>> answers = device_->light->Receive(report);
    {
      std::lock_guard lock(mu_);
      for (auto& a : answers) inbox_.push_back(std::move(a));
    }
    cv_.notify_all();
  }

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, core::Duration timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mu_);
    for (;;) {
      // ThrowIfUnusable locks mu_ itself, so it must be free here. The check comes before the
      // inbox, so queued reports are not delivered once a close or unplug is seen.
      lock.unlock();
      ThrowIfUnusable();
      lock.lock();
      if (!inbox_.empty()) break;
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && inbox_.empty()) {
        lock.unlock();
        // An unplug or close during the wait gives an error here instead of a plain timeout.
        ThrowIfUnusable();
        return std::nullopt;
      }
    }
    std::vector<std::uint8_t> report = std::move(inbox_.front());
    inbox_.pop_front();
    const std::size_t n = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), n, buffer.begin());
    return n;
  }

  void Close() override {
    {
      std::lock_guard lock(mu_);
      // The owner may call Close before the destructor does; returning here keeps the count from
      // dropping twice.
      if (closed_) return;
      closed_ = true;
      cv_.notify_all();
    }
    --*open_;
  }

 private:
  void ThrowIfUnusable() {
    {
      std::lock_guard lock(mu_);
      if (closed_) throw hid::HidIoError(device_->info.Path + " is closed");
    }
    std::lock_guard lock(device_->mu);
    if (!device_->plugged) throw hid::HidIoError(device_->info.Path + " was unplugged");
  }

  std::shared_ptr<Device> device_;
  std::shared_ptr<std::atomic<std::size_t>> open_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<std::uint8_t>> inbox_;
  bool closed_ = false;
};

FakeElgatoUsbDevices::~FakeElgatoUsbDevices() = default;

std::shared_ptr<FakeElgatoUsbLight> FakeElgatoUsbDevices::Plug(const std::string& path,
                                                               std::optional<std::string> serial,
                                                               FakeElgatoUsbLight::Layout layout) {
  auto device = std::make_shared<Device>();
  device->info.VendorId = 0x0FD9;
  device->info.ProductId = 0x00BC;
  device->info.Bus = hid::kBusUsb;
  device->info.Path = path;
  device->info.Serial = std::move(serial);
  device->info.ProductName = "Elgato Key Light Air MK.2";
  device->info.SetReportDescriptor(FakeElgatoUsbLight::Descriptor(layout));
  device->light = std::make_shared<FakeElgatoUsbLight>();
  std::shared_ptr<Device> replaced;
  {
    std::lock_guard lock(mu_);
    replaced = std::exchange(devices_[path], device);
  }
  // Connections to the earlier light hold its Device, so clearing the flag fails them without
  // touching the new light.
  if (replaced) {
    std::lock_guard lock(replaced->mu);
    replaced->plugged = false;
  }
  // Raised with no lock held, so a handler can call Enumerate or Open, which take mu_.
  changed_.Raise();
  return device->light;
}

bool FakeElgatoUsbDevices::Unplug(const std::string& path) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return false;
    device = std::move(it->second);
    devices_.erase(it);
  }
  // Strong references keep the connections alive until they are woken, after device->mu is
  // released, since a woken Read takes that lock again.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(device->mu);
    device->plugged = false;
    for (auto& w : device->connections) {
      if (auto c = w.lock()) open.push_back(std::move(c));
    }
  }
  for (auto& c : open) c->Wake();
  changed_.Raise();
  return true;
}

void FakeElgatoUsbDevices::FailListings(bool fail) {
  std::lock_guard lock(mu_);
  fail_listings_ = fail;
}

// Lists devices in path order, as the map sorts them. The listing failure does not affect Open.
std::vector<hid::HidDeviceInfo> FakeElgatoUsbDevices::Enumerate() {
  std::lock_guard lock(mu_);
  if (fail_listings_) throw hid::HidIoError("the device tree cannot be read");
  std::vector<hid::HidDeviceInfo> out;
  for (const auto& [path, device] : devices_) out.push_back(device->info);
  return out;
}

std::unique_ptr<hid::IHidConnection> FakeElgatoUsbDevices::Open(const std::string& path) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(path);
    if (it == devices_.end()) throw hid::HidIoError("no device at " + path);
    device = it->second;
    // Counted by path rather than by device, so the number carries on through unplugging and
    // replacing.
    ++opens_[path];
  }
  auto shared = std::make_shared<Connection>(device, open_);
  {
    std::lock_guard lock(device->mu);
    std::erase_if(device->connections, [](const auto& w) { return w.expired(); });
    device->connections.push_back(shared);
  }
  // The caller gets sole ownership, while the device needs weak pointers to a shared object;
  // Handle joins the two. Destroying it releases the connection, whose destructor closes it.
  struct Handle final : hid::IHidConnection {
    explicit Handle(std::shared_ptr<Connection> c) : c_(std::move(c)) {}
    void Write(std::span<const std::uint8_t> r, core::Duration t) override { c_->Write(r, t); }
    std::optional<std::size_t> Read(std::span<std::uint8_t> b, core::Duration t) override {
      return c_->Read(b, t);
    }
    void Close() override { c_->Close(); }
    std::shared_ptr<Connection> c_;
  };
  return std::make_unique<Handle>(std::move(shared));
}

std::size_t FakeElgatoUsbDevices::OpensAt(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = opens_.find(path);
  return it == opens_.end() ? 0 : it->second;
}

std::size_t FakeElgatoUsbDevices::OpenConnections() const { return open_->load(); }

}  // namespace lumora::testing

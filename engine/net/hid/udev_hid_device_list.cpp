/*
 * Lists hidraw interfaces through libudev and signals when they may have changed. Enumerate builds
 * its own udev context on each call and shares nothing with the monitor. StartMonitor sets up a
 * udev monitor once and hands it to WatchAsync, which raises changed_ on a strand; the events'
 * contents are dropped, so a listener has to enumerate again. mu_ covers the start state and
 * scope_, through which DisposeAsync ends the watch. The coroutine holds a plain pointer to
 * changed_, so the list must outlive it.
 */
#include "engine/net/hid/udev_hid_device_list.h"

#include <fmt/format.h>
#include <libudev.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/core/log/trace.h"
#include "engine/net/hid/hid_errors.h"
#include "engine/net/hid/hidraw_connection.h"

namespace lumora::hid {
namespace {

// One overload per handle type lets UdevPtr serve all four. unique_ptr skips the deleter for null,
// so a failed udev call leaves nothing to release.
struct UdevUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

std::optional<std::string> Property(udev_device* device, const char* name) {
  const char* value = udev_device_get_property_value(device, name);
  // An empty value counts as absent, so an empty HID_UNIQ leaves Serial unset instead of blank.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The descriptor is binary (it holds NUL bytes), so it is read as a file, not as a sysattr.
std::optional<std::vector<std::uint8_t>> ReadDescriptor(const char* hid_syspath) {
  std::ifstream in(std::string(hid_syspath) + "/report_descriptor", std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The whole text must be hex digits, without a 0x prefix, and `out` stays untouched on failure.
// Parsing into 64 bits first means a value too large for T is refused, not cut: with a 16-bit T,
// "00001234" gives 0x1234 and "00010000" fails.
template <class T>
bool ParseHex(std::string_view text, T& out) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(value);
  return true;
}

}  // namespace

// Keeps together what the watch needs. Members are destroyed in reverse order, so the descriptor
// goes first, then the monitor, then the context it was made from; keep the declaration order.
struct UdevHidDeviceList::Monitor {
  UdevPtr<udev> context;
  UdevPtr<udev_monitor> monitor;
  boost::asio::posix::stream_descriptor descriptor;

  Monitor(UdevPtr<udev> u, UdevPtr<udev_monitor> m, const core::Executor& strand, int fd)
      : context(std::move(u)), monitor(std::move(m)), descriptor(strand, fd) {}
};

UdevHidDeviceList::UdevHidDeviceList() = default;

UdevHidDeviceList::~UdevHidDeviceList() = default;

// Takes bus, vendor and product as hex parts: "0003:00001234:0000ABCD" gives 3, 0x1234 and 0xABCD.
// A third colon ends up in the last part, where ParseHex refuses it.
std::optional<UdevHidDeviceList::HidId> UdevHidDeviceList::ParseHidId(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  HidId id;
  if (!ParseHex(text.substr(0, first), id.Bus) ||
      !ParseHex(text.substr(first + 1, second - first - 1), id.VendorId) ||
      !ParseHex(text.substr(second + 1), id.ProductId)) {
    return std::nullopt;
  }
  return id;
}

std::vector<HidDeviceInfo> UdevHidDeviceList::Enumerate() {
  UdevPtr<udev> context(udev_new());
  if (!context) throw HidIoError(fmt::format("udev is not available (errno {})", errno));
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) throw HidIoError(fmt::format("cannot list udev devices (errno {})", errno));
  // These two calls return a negative errno, hence the -r in the messages.
  if (const int r = udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw"); r < 0) {
    throw HidIoError(fmt::format("cannot list hidraw devices (errno {})", -r));
  }
  if (const int r = udev_enumerate_scan_devices(enumerate.get()); r < 0) {
    throw HidIoError(fmt::format("listing hidraw devices failed (errno {})", -r));
  }
  // Failures up to here throw; from here on a problem with one device only skips that device, so
  // it cannot hide the others.
  std::vector<HidDeviceInfo> devices;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const char* syspath = udev_list_entry_get_name(entry);
    UdevPtr<udev_device> raw(udev_device_new_from_syspath(context.get(), syspath));
    if (!raw) continue;  // gone since the scan
    const char* node = udev_device_get_devnode(raw.get());
    // The parent belongs to the child: it is not unreferenced separately.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw.get(), "hid", nullptr);
    // Without a node there is no path to open, and without a hid parent there are no ids to read.
    if (node == nullptr || hid == nullptr) continue;
    const std::optional<std::string> hid_id = Property(hid, "HID_ID");
    const std::optional<HidId> id = hid_id ? ParseHidId(*hid_id) : std::nullopt;
    if (!id) continue;
    HidDeviceInfo info{.VendorId = id->VendorId,
                       .ProductId = id->ProductId,
                       .Bus = id->Bus,
                       .Path = node,
                       .Serial = Property(hid, "HID_UNIQ"),
                       .ProductName = Property(hid, "HID_NAME")};
    if (const char* hid_syspath = udev_device_get_syspath(hid)) {
      // A device whose descriptor cannot be read is still listed, just without one.
      if (auto descriptor = ReadDescriptor(hid_syspath)) info.SetReportDescriptor(*descriptor);
    }
    devices.push_back(std::move(info));
  }
  return devices;
}

std::unique_ptr<IHidConnection> UdevHidDeviceList::Open(const std::string& path) {
  return HidrawConnection::Open(path);
}

bool UdevHidDeviceList::StartMonitor(core::Executor executor) {
  std::lock_guard lock(mu_);
  if (monitor_started_) return *monitor_started_;
  // Unset means not tried yet. Storing false first makes every early return below record the
  // failure, and later calls get the stored answer without another attempt, whatever executor they
  // pass.
  monitor_started_ = false;
  UdevPtr<udev> context(udev_new());
  // The "udev" group: events arrive after udev's rules ran, so access rights are in place.
  UdevPtr<udev_monitor> monitor(context ? udev_monitor_new_from_netlink(context.get(), "udev")
                                        : nullptr);
  if (!monitor ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor.get()) < 0) {
    core::Trace::WriteLine("[hid] no udev monitor here; devices are found by their sweeps only");
    return false;
  }
  // stream_descriptor closes the number it is given and udev closes its own, so each needs one.
  // Both refer to the same socket, so waiting on the copy sees the monitor's events.
  const int fd = ::dup(udev_monitor_get_fd(monitor.get()));
  if (fd < 0) {
    core::Trace::WriteLine("[hid] no udev monitor here; devices are found by their sweeps only");
    return false;
  }
  // The descriptor and the watching task share one strand, which keeps the wait and its cancel
  // from touching the descriptor at the same time.
  const core::Executor strand = boost::asio::make_strand(executor);
  auto watched = std::make_shared<Monitor>(std::move(context), std::move(monitor), strand, fd);
  scope_ = std::make_unique<core::TaskScope>(strand);
  scope_->Start(WatchAsync(watched, &changed_, scope_->Token()), "hid monitor");
  monitor_started_ = true;
  return true;
}

core::Task<void> UdevHidDeviceList::WatchAsync(std::shared_ptr<Monitor> monitor,
                                               core::Event<>* changed,
                                               core::CancellationToken token) {
  // The cancel runs on the descriptor's strand, after the wait it ends was started there.
  auto registration = token.Register([monitor] {
    // Both lambdas hold the shared pointer, so the descriptor still exists when the posted cancel
    // runs, even if the coroutine has ended by then.
    boost::asio::post(monitor->descriptor.get_executor(), [monitor] {
      boost::system::error_code ignored;
      monitor->descriptor.cancel(ignored);
    });
  });
  while (!token.IsCancellationRequested()) {
    const auto outcome =
        co_await monitor->descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                                boost::asio::as_tuple(boost::asio::use_awaitable));
    // as_tuple hands the error back as a value instead of throwing; a cancelled wait arrives here
    // as one and ends the loop.
    if (std::get<0>(outcome)) break;
    bool any = false;
    // Drains what is queued before waiting again, so three pending events raise Changed once, and
    // a wake-up that yields no device raises nothing. Each received device is owned here and must
    // be unreferenced.
    while (udev_device* device = udev_monitor_receive_device(monitor->monitor.get())) {
      udev_device_unref(device);
      any = true;
    }
    if (any) changed->Raise();
  }
}

core::Task<void> UdevHidDeviceList::DisposeAsync() {
  core::TaskScope* scope = nullptr;
  {
    // The lock covers only the copy of the pointer. Held across the co_await, it could be released
    // on another thread than the one that took it, which std::mutex forbids. When no monitor was
    // started, scope is null and there is nothing to wait for.
    std::lock_guard lock(mu_);
    scope = scope_.get();
  }
  if (scope != nullptr) co_await scope->DisposeAsync();
}

}  // namespace lumora::hid

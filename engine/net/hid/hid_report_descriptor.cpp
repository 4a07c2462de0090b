/*
 * Turns the bytes of a HID report descriptor into a tree of collections and a flat list of
 * reports. The parser walks the items in order: global items change lasting state, local items
 * gather until the next main item, and main items combine both into data fields or collections. An
 * error ends the walk but keeps what was parsed so far, with the message and byte offset in Error.
 */
#include "engine/net/hid/hid_report_descriptor.h"

#include <fmt/format.h>

#include <algorithm>

namespace lumora::hid {
namespace {

// Item types and tags of the HID 1.11 specification, section 6.2.2.
constexpr int kMain = 0;
constexpr int kGlobal = 1;
constexpr int kLocal = 2;

constexpr int kInput = 0x8;
constexpr int kOutput = 0x9;
constexpr int kCollection = 0xA;
constexpr int kFeature = 0xB;
constexpr int kEndCollection = 0xC;

// Tag numbers have meaning only together with the item type: 0x8 is kInput on a main item but
// kReportId on a global one.
constexpr int kUsagePage = 0x0;
constexpr int kReportSize = 0x7;
constexpr int kReportId = 0x8;
constexpr int kReportCount = 0x9;
constexpr int kPush = 0xA;
constexpr int kPop = 0xB;

constexpr int kUsage = 0x0;
constexpr int kUsageMinimum = 0x1;
constexpr int kUsageMaximum = 0x2;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
// A report larger than this many bits is no real device; it stops the parse instead of overflowing.
constexpr long long kMaxReportBits = 8LL * 1024 * 1024;

// State that stays in force across main items until changed; push and pop save and restore it as a
// whole.
struct Globals {
  std::uint32_t usage_page = 0;
  int report_size = 0;
  int report_count = 0;
  std::uint8_t report_id = 0;
};

// State that describes only the next main item and is cleared after it.
struct Locals {
  // A usage keeps whether it carried its own page (4 bytes) or takes the page in force at its
  // main item.
  struct Entry {
    std::uint32_t value;
    bool extended;
  };
  std::vector<Entry> usages;
  std::optional<Entry> minimum;
  std::optional<Entry> maximum;
};

// Joins page and usage into one 32-bit value: page 0x0C with usage 0xCD gives 0x000C00CD. An
// extended entry already has its page in the upper half and is kept as is.
HidUsage Resolve(const Locals::Entry& e, std::uint32_t page) {
  return e.extended ? e.value : (page << 16) | (e.value & 0xFFFF);
}

// Good for one Run only, since finishing moves the result out. It views the descriptor without
// copying it, so the bytes must outlive the parser.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  HidReportDescriptor Run() {
    std::size_t at = 0;
    while (at < bytes_.size()) {
      const std::uint8_t prefix = bytes_[at];
      // Must be tested before the normal decoding, which would read 0xFE as a reserved item with
      // two data bytes.
      if (prefix == kLongItemPrefix) {
        // Long items carry nothing the layer uses; skip them whole.
        const std::size_t size = at + 1 < bytes_.size() ? bytes_[at + 1] : 0;
        // A long item has three bytes ahead of its data: prefix, size and tag. If even the size
        // byte is missing, size is 0 and this check still fails the parse.
        if (at + 3 + size > bytes_.size()) {
          return Fail(fmt::format("long item cut short at byte {}", at));
        }
        at += 3 + size;
        continue;
      }
      static constexpr std::size_t kSizes[] = {0, 1, 2, 4};
      // The low two bits are a code, not a length: 3 means four bytes. Prefix 0x95, for example,
      // splits into size 1, type 1 (global) and tag 9 (report count).
      const std::size_t size = kSizes[prefix & 0x03];
      const int type = (prefix >> 2) & 0x03;
      const int tag = prefix >> 4;
      if (at + 1 + size > bytes_.size()) {
        return Fail(fmt::format("item cut short at byte {}", at));
      }
      std::uint32_t data = 0;
      // Little-endian, so the bytes 34 12 give 0x1234; an item without data reads as 0. The check
      // above keeps these reads inside the span.
      for (std::size_t i = 0; i < size; ++i) data |= std::uint32_t{bytes_[at + 1 + i]} << (8 * i);
      std::optional<std::string> error;
      switch (type) {
        case kMain:
          error = Main(tag, data);
          break;
        case kGlobal:
          error = Global(tag, data, size);
          break;
        case kLocal:
          Local(tag, data, size);
          break;
        default:
          break;  // reserved items are skipped
      }
      if (error) return Fail(fmt::format("{} at byte {}", *error, at));
      at += 1 + size;
    }
    return Finish();
  }

 private:
  std::optional<std::string> Main(int tag, std::uint32_t data) {
    switch (tag) {
      case kInput:
      case kOutput:
      case kFeature: {
        const HidReportKind kind = tag == kInput    ? HidReportKind::Input
                                   : tag == kOutput ? HidReportKind::Output
                                                    : HidReportKind::Feature;
        HidDataItem item{.Kind = kind,
                         .ReportId = globals_.report_id,
                         .Flags = data,
                         .ReportSize = globals_.report_size,
                         .ReportCount = globals_.report_count};
        // Pages are resolved here and not when the usage is read, so a usage page item that
        // follows a usage but precedes the main item still applies to it.
        for (const auto& u : locals_.usages) item.Usages.push_back(Resolve(u, globals_.usage_page));
        if (locals_.minimum) item.UsageMinimum = Resolve(*locals_.minimum, globals_.usage_page);
        if (locals_.maximum) item.UsageMaximum = Resolve(*locals_.maximum, globals_.usage_page);
        // The reference points into a vector that a later ReportFor call may reallocate, so it
        // must not be kept beyond this item.
        HidReport& report = ReportFor(kind, globals_.report_id);
        // Calculated in 64 bits because size and count may each reach 65535, and their product of
        // 4294836225 does not fit an int. The limit below then makes the narrowing cast lossless.
        const long long bits = static_cast<long long>(report.Bits) +
                               static_cast<long long>(item.ReportSize) * item.ReportCount;
        if (bits > kMaxReportBits) return "report too large";
        report.Bits = static_cast<int>(bits);
        report.Items.push_back(std::move(item));
        break;
      }
      case kCollection: {
        HidCollection c{.Type = static_cast<std::uint8_t>(data & 0xFF)};
        for (const auto& u : locals_.usages) c.Usages.push_back(Resolve(u, globals_.usage_page));
        open_.push_back(std::move(c));
        break;
      }
      case kEndCollection: {
        if (open_.empty()) return "end of a collection that was never opened";
        CloseOne();
        break;
      }
      default:
        break;
    }
    // Runs after main items with unknown tags too; otherwise their usages would leak into the next
    // field or collection.
    locals_ = {};
    return std::nullopt;
  }

  std::optional<std::string> Global(int tag, std::uint32_t data, std::size_t size) {
    switch (tag) {
      case kUsagePage:
        globals_.usage_page = data & 0xFFFF;
        break;
      case kReportSize:
        if (data > 0xFFFF) return "report size out of range";
        globals_.report_size = static_cast<int>(data);
        break;
      case kReportCount:
        if (data > 0xFFFF) return "report count out of range";
        globals_.report_count = static_cast<int>(data);
        break;
      case kReportId:
        // Zero is refused because report_id uses it to mean that no id was declared.
        if (size == 0 || data == 0 || data > 0xFF) return "report id out of range";
        globals_.report_id = static_cast<std::uint8_t>(data);
        break;
      case kPush:
        pushed_.push_back(globals_);
        break;
      case kPop:
        if (pushed_.empty()) return "pop without a push";
        // Restores the report id along with the page, size and count.
        globals_ = pushed_.back();
        pushed_.pop_back();
        break;
      default:
        break;  // logical and physical ranges, units: not needed here
    }
    return std::nullopt;
  }

  void Local(int tag, std::uint32_t data, std::size_t size) {
    // Only a four-byte item carries its own usage page. Usages accumulate, while a repeated
    // minimum or maximum replaces the earlier one.
    const Locals::Entry entry{data, size == 4};
    switch (tag) {
      case kUsage:
        locals_.usages.push_back(entry);
        break;
      case kUsageMinimum:
        locals_.minimum = entry;
        break;
      case kUsageMaximum:
        locals_.maximum = entry;
        break;
      default:
        break;
    }
  }

  // Fields with the same kind and id add up in one report even when they lie in different
  // collections; input 1 and output 1 stay separate.
  HidReport& ReportFor(HidReportKind kind, std::uint8_t id) {
    auto it = std::find_if(result_.Reports.begin(), result_.Reports.end(),
                           [&](const HidReport& r) { return r.Kind == kind && r.Id == id; });
    if (it != result_.Reports.end()) return *it;
    result_.Reports.push_back(HidReport{.Kind = kind, .Id = id});
    return result_.Reports.back();
  }

  // Needs at least one open collection. The innermost one moves into its parent, or into the
  // top-level list when it has none.
  void CloseOne() {
    HidCollection done = std::move(open_.back());
    open_.pop_back();
    if (open_.empty()) {
      result_.Collections.push_back(std::move(done));
    } else {
      open_.back().Children.push_back(std::move(done));
    }
  }

  HidReportDescriptor Finish() {
    // A collection left open at the end still counts with what it declared.
    while (!open_.empty()) CloseOne();
    return std::move(result_);
  }

  HidReportDescriptor Fail(std::string error) {
    result_.Error = std::move(error);
    return Finish();
  }

  std::span<const std::uint8_t> bytes_;
  HidReportDescriptor result_;
  Globals globals_;
  std::vector<Globals> pushed_;
  Locals locals_;
  std::vector<HidCollection> open_;
};

}  // namespace

HidReportDescriptor HidReportDescriptor::Parse(std::span<const std::uint8_t> descriptor) {
  return Parser(descriptor).Run();
}

// The pointer refers into Reports, so it is valid only while this descriptor lives and that vector
// is unchanged.
const HidReport* HidReportDescriptor::Find(HidReportKind kind, std::uint8_t id) const {
  for (const HidReport& r : Reports) {
    if (r.Kind == kind && r.Id == id) return &r;
  }
  return nullptr;
}

std::optional<int> HidReportDescriptor::MaxReportLength(HidReportKind kind) const {
  // Stays empty when there is no report of this kind, which keeps that case apart from a length of
  // 0.
  std::optional<int> largest;
  for (const HidReport& r : Reports) {
    if (r.Kind == kind) largest = std::max(largest.value_or(0), r.Length());
  }
  return largest;
}

std::vector<std::uint16_t> HidReportDescriptor::TopLevelUsagePages() const {
  std::vector<std::uint16_t> pages;
  for (const HidCollection& c : Collections) {
    // Nested collections are not visited, and a page appears once per usage, so duplicates are
    // possible.
    for (HidUsage u : c.Usages) pages.push_back(UsagePage(u));
  }
  return pages;
}

}  // namespace lumora::hid

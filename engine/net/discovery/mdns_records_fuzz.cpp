// libFuzzer entry for the mDNS record parser: any input must parse without throwing or reading
// out of bounds, and every record must be well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/base/text/utf8.h"
#include "engine/net/discovery/mdns.h"

namespace {

using lumora::net::Mdns;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsValidUtf8(const std::string& s) { return lumora::text::SanitizeUtf8(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> packet(data, size);
  const auto records = Mdns::ParseRecords(packet);
  for (const auto& r : records) {
    Check(IsValidUtf8(r.Name()));
    Check(r.Name().size() <= 4 * Mdns::kMaxNameLength);
    switch (r.Type()) {
      case Mdns::kTypeA:
        Check(r.Address().has_value() && !r.Target() && !r.Txt() && r.Port() == 0);
        break;
      case Mdns::kTypePtr:
      case Mdns::kTypeSrv:
        Check(r.Target().has_value() && !r.Address() && !r.Txt());
        Check(IsValidUtf8(*r.Target()));
        break;
      case Mdns::kTypeTxt:
        Check(r.Txt().has_value() && !r.Address() && !r.Target());
        for (const auto& s : *r.Txt()) Check(!s.empty() && IsValidUtf8(s));
        break;
      default:
        Check(false);
    }
  }
  // The label helpers must hold on whatever the parser produced.
  (void)Mdns::InstanceLabel(records, "_elg._tcp.local");
  (void)Mdns::ServiceSrv(records, "_wled._tcp.local");
  return 0;
}

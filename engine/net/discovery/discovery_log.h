// Where the discovery helpers write their few diagnostic lines. The engine points the sink at the
// application log; until then nothing is written. Failures that the helpers tolerate by design
// (a broken packet handler, a failed probe) still leave a Debug line here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumora::net {

enum class DiscoveryLogLevel { kDebug, kInfo, kWarning };

// category: "mDNS" or "Subnet".
using DiscoveryLogSink = std::function<void(DiscoveryLogLevel level, std::string_view category,
                                            const std::string& text)>;

// Replaces the sink; an empty function switches logging off (also the reset hook for tests).
void SetDiscoveryLogSink(DiscoveryLogSink sink);
void DiscoveryLog(DiscoveryLogLevel level, std::string_view category, const std::string& text);

}  // namespace lumora::net

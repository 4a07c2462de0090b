// Whether a text is one mailbox of the Internet message address grammar (RFC 5322): an
// addr-spec, or a display name followed by an addr-spec in angle brackets. A domain of one label
// is valid; characters beyond ASCII count as atom text (RFC 6532).
#pragma once

#include <string_view>

namespace lumora::telemetry {

bool IsMailbox(std::string_view text);

}  // namespace lumora::telemetry

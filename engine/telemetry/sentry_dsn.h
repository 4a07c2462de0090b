// An error-report endpoint in its DSN form, "{scheme}://{key}@{host}{path}/{project}", and the
// envelope address and public key it gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::telemetry {

struct SentryDsn {
  std::string text;          // as given
  std::string public_key;    // the user part
  std::string envelope_url;  // "{scheme}://{host}{path}/api/{project}/envelope/"

  // None unless the scheme is http or https, the key is not empty and the last path segment (the
  // project) is not empty.
  static std::optional<SentryDsn> Parse(std::string_view text);
};

}  // namespace lumora::telemetry

/*
 * Splits a DSN step by step at its scheme, '@' and slashes, refuses a malformed one with an empty
 * result, and builds the envelope address from the pieces.
 */
#include "engine/telemetry/sentry_dsn.h"

namespace lumora::telemetry {

std::optional<SentryDsn> SentryDsn::Parse(std::string_view text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = text.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t at = rest.find('@');
  const std::size_t first_slash = rest.find('/');
  // An '@' after the first slash belongs to the path, so the text has no user part.
  if (at == std::string_view::npos || (first_slash != std::string_view::npos && at > first_slash)) {
    return std::nullopt;
  }
  std::string_view key = rest.substr(0, at);
  // An old-style "key:secret" user part: only the public key is used.
  if (const std::size_t colon = key.find(':'); colon != std::string_view::npos) {
    key = key.substr(0, colon);
  }
  const std::string_view location = rest.substr(at + 1);  // host, path and project
  const std::size_t slash = location.find('/');
  const std::size_t last = location.rfind('/');
  // A slash at position 0 means an empty host.
  if (key.empty() || slash == std::string_view::npos || slash == 0) return std::nullopt;
  const std::string_view project = location.substr(last + 1);
  if (project.empty() || project.find_first_of("?#") != std::string_view::npos) {
    return std::nullopt;
  }
  SentryDsn dsn;
  dsn.text = std::string(text);
  dsn.public_key = std::string(key);
  // The project is what follows the last slash; the path before it stays in front of "/api/". For
  // the location "h/base/42", last is 6 and the result ends in "h/base/api/42/envelope/".
  dsn.envelope_url = std::string(scheme) + "://" + std::string(location.substr(0, last)) + "/api/" +
                     std::string(project) + "/envelope/";
  return dsn;
}

}  // namespace lumora::telemetry

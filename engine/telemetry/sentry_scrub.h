// Replaces credential-shaped values in the texts of an error report before it leaves the engine:
// log lines carried as breadcrumbs may quote a request, a URL or a settings value.
#pragma once

#include <string>
#include <string_view>

#include "engine/telemetry/sentry_event.h"

namespace lumora::telemetry {

inline constexpr char kRedacted[] = "[redacted]";

// Every value of these shapes becomes "[redacted]": name=value and "name":"value" where the name
// names a credential (as the settings trace decides), a URL's user info, an Authorization
// header's value and a Bearer token.
std::string ScrubCredentials(std::string_view text);

// The message, the exception values, the breadcrumbs' messages and the extras.
void ScrubEvent(SentryEvent& event);

}  // namespace lumora::telemetry

// The integrations' diagnostics: one line "[<component>] <text>" on standard error, for
// developers; the stores alone choose what the user reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumora::app {

void integrationLog(std::string_view component, std::string_view text);

// Tests only: every line goes to `sink` instead of standard error until it is reset (an empty
// function). Any thread.
void setIntegrationLogSinkForTests(std::function<void(const std::string& line)> sink);

}  // namespace lumora::app

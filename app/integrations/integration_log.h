// The integrations' diagnostics: why an install, a configuration write or a registration was
// refused or failed, into the app's log (category "integrations", so the Logs pane and a
// feedback report hold it) as "[<component>] <text>", stray bytes shown as \xNN; the stores
// alone choose what the user reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumora::app {

enum class IntegrationLogLevel { info, error };

void integrationLog(IntegrationLogLevel level, std::string_view component, std::string_view text);

// `text` with each byte that is not part of a UTF-8 sequence as \xNN: a path that is not UTF-8
// as the bytes it is, where the log would show replacement characters.
std::string withStrayBytesShown(std::string_view text);

// One component's lines.
struct IntegrationLog {
  std::string_view component;
  void error(std::string_view text) const {
    integrationLog(IntegrationLogLevel::error, component, text);
  }
  void info(std::string_view text) const {
    integrationLog(IntegrationLogLevel::info, component, text);
  }
};

// Tests only: every line goes to `sink` instead of standard error until it is reset (an empty
// function). Any thread.
void setIntegrationLogSinkForTests(std::function<void(const std::string& line)> sink);

}  // namespace lumora::app

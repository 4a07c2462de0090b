// What one run of the bridge is configured with: the program uses the defaults, tests shorten the
// limits and point the scan and the launcher elsewhere.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "bridge/app_client.h"
#include "bridge/app_launcher.h"

namespace lumora::bridge {

struct BridgeOptions {
  AppClient::ScanOptions scan;
  AppClient::Backoff backoff = AppClient::DefaultBackoff;
  // One tool call, from handing it to the engine client until the answer.
  std::chrono::steady_clock::duration call_limit = std::chrono::seconds(30);
  // One tool-list request after a connection is made.
  std::chrono::steady_clock::duration tools_limit = std::chrono::seconds(5);
  // The app to launch; none means the "lumora" beside the bridge, else the one on the PATH.
  std::optional<std::string> app_path;
  std::chrono::milliseconds launch_interval = AppLauncher::kMinInterval;
  std::size_t max_line_bytes = 16 * 1024 * 1024;
};

}  // namespace lumora::bridge

// The nine agent tools: dispatch by tool id, the listing tools and the JSON fragments the results
// share. The service keeps no state of its own; every result is built afresh from the directory
// and the services.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/agent/agent_services.h"
#include "engine/agent/light_controller_directory.h"
#include "engine/base/json/json_value.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/resolved_intent.h"

namespace lumora::agent {

struct ToolResult {
  std::string Text;  // a JSON object on success, a one-line message otherwise
  bool Success = false;

  friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

class LightMcpToolService {
 public:
  // Each is required; a missing one is an argument error naming "directory", "scenes",
  // "presets" or "effects".
  LightMcpToolService(LightControllerDirectory* directory, IAgentScenes* scenes,
                      IAgentPresets* presets, IAgentEffects* effects);
  LightMcpToolService(const LightMcpToolService&) = delete;
  LightMcpToolService& operator=(const LightMcpToolService&) = delete;

  core::Event<>& LightsChanged() { return lights_changed_; }

  core::Task<ToolResult> InvokeAsync(std::string tool_id, std::optional<json::JsonValue> arguments,
                                     core::CancellationToken cancellation);

  std::string BuildLightsListJson() const;
  std::string BuildScenesListJson() const;
  ToolResult BuildPresetsListJson(const json::JsonValue* arguments) const;
  ToolResult BuildEffectsListJson(const json::JsonValue* arguments) const;

  struct StringArgument {
    bool ok = true;
    std::optional<std::string> value;
    std::optional<std::string> message;
  };
  static StringArgument TryReadString(const json::JsonValue& arguments, std::string_view name);
  static std::optional<util::Color> ParseHexColour(const std::optional<std::string>& text);

  static void WriteState(json::JsonWriter& w, std::string_view key,
                         const core::LightControlState& state,
                         const core::LightCapabilities& capabilities);
  static void WriteIntent(json::JsonWriter& w, std::string_view key,
                          const core::LightIntent& intent);
  static void WriteRgbw(json::JsonWriter& w, const core::RgbwLevels& levels);
  static void WriteAdjustments(json::JsonWriter& w,
                               const std::vector<core::IntentAdjustment>& adjustments);
  core::Task<ToolResult> InvokeSetAsync(const json::JsonValue* arguments,
                                        core::CancellationToken cancellation);
  core::Task<ToolResult> InvokePresetsApplyAsync(const json::JsonValue* arguments,
                                                 core::CancellationToken cancellation);
  core::Task<ToolResult> InvokeScenesApplyAsync(const json::JsonValue* arguments,
                                                core::CancellationToken cancellation, bool toggle);
  core::Task<ToolResult> InvokeEffectsPlayAsync(const json::JsonValue* arguments,
                                                core::CancellationToken cancellation);
  std::string BuildSetResultJson(const LightDirectoryEntry& entry,
                                 const core::ApplyResult& result) const;
  std::string BuildScenesApplyResultJson(const scenes::SceneDefinition& scene,
                                         const scenes::SceneApplyReport& report) const;
  static std::string OutcomeString(scenes::EffectPlayback outcome);

  static std::string ToHex(util::Color colour);
  static std::string AvailabilityString(core::LightAvailability availability);
  // One decimal and whole numbers, ties to the even neighbour.
  static double OneDecimal(double value);
  static double Whole(double value);

 private:
  void WriteEntry(json::JsonWriter& w, const LightDirectoryEntry& entry) const;

  LightControllerDirectory* const directory_;
  IAgentScenes* const scenes_;
  IAgentPresets* const presets_;
  IAgentEffects* const effects_;
  core::Event<> lights_changed_;
  core::Subscription directory_changed_;
  core::Subscription directory_state_changed_;
  core::Subscription active_changed_;
};

}  // namespace lumora::agent

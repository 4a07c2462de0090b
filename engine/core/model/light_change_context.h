// Who caused a light change and through which control, carried ambiently along one flow of work
// so that usage accounting can attribute a change without every call passing it along.
#pragma once

#include <optional>

namespace lumora::core {

enum class LightChangeSource {
  Ui = 0,
  Tray = 1,
  Shortcut = 2,
  Mcp = 3,
  StreamDeck = 4,
  Automation = 5
};

enum class LightControl {
  Power = 0,
  Brightness = 1,
  Temperature = 2,
  Colour = 3,
  Settings = 4,
  Effect = 5,
  Preset = 6,
  Scene = 7
};

class LightChangeContext {
 public:
  // Restores the values that were current when it opened. Close scopes in reverse order.
  class Scope {
   public:
    Scope() = default;
    Scope(Scope&& o) noexcept;
    Scope& operator=(Scope&& o) noexcept;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { Dispose(); }
    void Dispose();

   private:
    friend class LightChangeContext;
    Scope(std::optional<LightChangeSource> source, std::optional<LightControl> control)
        : active_(true), previous_source_(source), previous_control_(control) {}
    bool active_ = false;
    std::optional<LightChangeSource> previous_source_;
    std::optional<LightControl> previous_control_;
  };

  // The current source; Ui when no scope set one.
  static LightChangeSource Source();
  static std::optional<LightChangeSource> SourceIfSet();
  static std::optional<LightControl> ThroughControl();

  [[nodiscard]] static Scope From(LightChangeSource source);
  [[nodiscard]] static Scope Through(LightControl control);

  // A source number from outside (0 to 5); anything else is Ui.
  static LightChangeSource SourceFromInt(int value);
};

}  // namespace lumora::core

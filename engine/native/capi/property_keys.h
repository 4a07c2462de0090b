// Every property key of the C interface in one table: its number, its type, how it is read and
// written, the state fields it follows and when it is announced. The handle tables read and
// write through it, and every announcer (a reported state change, an adjusted apply, a change of
// capabilities, a view model's change, a preset or scene) walks it in its order, so a new key is
// one row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/hue_saturation.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_view_model.h"
#include "engine/core/model/light_view_model.h"

namespace lumora::capi {

// The keys that code names by number.
namespace prop {
inline constexpr std::int32_t kId = 0;
inline constexpr std::int32_t kName = 1;
inline constexpr std::int32_t kConnectivity = 2;
inline constexpr std::int32_t kAvailability = 4;
inline constexpr std::int32_t kSerial = 5;
inline constexpr std::int32_t kSupportsShape = 10;
inline constexpr std::int32_t kSupportsHdr = 12;
inline constexpr std::int32_t kSupportsBacklight = 13;
inline constexpr std::int32_t kCanRename = 17;
inline constexpr std::int32_t kCanRemove = 18;
inline constexpr std::int32_t kHasReadback = 19;
inline constexpr std::int32_t kIsOn = 20;
inline constexpr std::int32_t kPowerState = 21;
inline constexpr std::int32_t kBrightness = 22;
inline constexpr std::int32_t kShape = 23;
inline constexpr std::int32_t kSize = 24;
inline constexpr std::int32_t kTemperature = 26;
inline constexpr std::int32_t kHue = 27;
inline constexpr std::int32_t kColour = 28;
inline constexpr std::int32_t kTone = 29;
inline constexpr std::int32_t kTonesChanged = 30;
inline constexpr std::int32_t kMinKelvin = 31;
inline constexpr std::int32_t kMaxKelvin = 32;
inline constexpr std::int32_t kHasTint = 33;
inline constexpr std::int32_t kTint = 34;
inline constexpr std::int32_t kHasRgbw = 35;
inline constexpr std::int32_t kRgbwRed = 36;
inline constexpr std::int32_t kRgbwGreen = 37;
inline constexpr std::int32_t kRgbwBlue = 38;
inline constexpr std::int32_t kRgbwWhite = 39;
inline constexpr std::int32_t kModel = 40;
inline constexpr std::int32_t kSwatch = 41;
inline constexpr std::int32_t kIcon = 42;
inline constexpr std::int32_t kSaturation = 43;
inline constexpr std::int32_t kHasSaturation = 44;
}  // namespace prop

enum class PropertyType { kString, kInt, kDouble, kColor };

// The fields of a control state a key follows, as bits.
using StateFields = std::uint32_t;
namespace field {
inline constexpr StateFields kIsOn = 1u << 0;
inline constexpr StateFields kBrightness = 1u << 1;
inline constexpr StateFields kMode = 1u << 2;
inline constexpr StateFields kTemperature = 1u << 3;
inline constexpr StateFields kTint = 1u << 4;
inline constexpr StateFields kRgbw = 1u << 5;
inline constexpr StateFields kShape = 1u << 6;
inline constexpr StateFields kSize = 1u << 7;
inline constexpr StateFields kAvailability = 1u << 8;
inline constexpr StateFields kColour = 1u << 9;
}  // namespace field

// When a key is announced, as bits.
namespace announce {
// A reported change of a field it follows.
inline constexpr std::uint32_t kStateChange = 1u << 0;
// An apply the resolver adjusted, for the fields the request asked.
inline constexpr std::uint32_t kAdjustedApply = 1u << 1;
// A change of the light's or group's capabilities.
inline constexpr std::uint32_t kCapabilities = 1u << 2;
// A preset or scene was applied to the light or group.
inline constexpr std::uint32_t kOutput = 1u << 3;
}  // namespace announce

// What the handle tables hold of a state to tell its changes: only the fields some key follows,
// the numbers first, so that a member of a group write reads a line or two of it.
struct HeldState {
  bool is_on = false;
  bool has_mode = false;
  core::LightAvailability availability = core::LightAvailability::Unavailable;
  util::Color colour{};
  double brightness = 0;
  double temperature = 0;
  double tint = 0;
  // The light's tone `mode` was taken from (alive as long as its controller), or null: the same
  // tone again is told by its address, without reading the text.
  const std::string* tone = nullptr;
  core::RgbwLevels rgbw{};
  std::string mode;  // empty unless has_mode
  // Only a screen light and a group report these.
  std::optional<std::string> shape{};
  std::optional<double> size{};
};

// What a reader reads: one light or group entry of the handle tables.
struct PropertySource {
  const core::ILight* light = nullptr;  // null for a group
  const std::shared_ptr<core::ILightController>& controller;
  const core::LightViewModel* light_view = nullptr;       // for a light
  const core::LightGroupViewModel* group_view = nullptr;  // for a group
  core::HueSaturation& hue_saturation;

  const core::IScreenLight* Screen() const {
    return dynamic_cast<const core::IScreenLight*>(light);
  }
};

// What a writer acts through: the entry's apply path.
class PropertyWriter {
 public:
  virtual const PropertySource& Source() const = 0;
  // Applies the intent on the app's apply strand, announcing what the resolver adjusted.
  virtual void Apply(core::LightIntent intent) = 0;
  // Applies a colour chosen by hue or saturation; hue and saturation are re-read even when the
  // colour does not change.
  virtual void ApplyHueSaturation(util::Color colour) = 0;
  // The light's or group's own power switch.
  virtual void SetPowerState(bool on) = 0;

 protected:
  ~PropertyWriter() = default;
};

struct PropertyKey {
  std::int32_t key = 0;
  PropertyType type = PropertyType::kInt;
  // The reader of the key's type.
  std::optional<std::string> (*read_string)(const PropertySource&) = nullptr;
  std::int32_t (*read_int)(const PropertySource&) = nullptr;
  double (*read_double)(const PropertySource&) = nullptr;
  std::uint32_t (*read_color)(const PropertySource&) = nullptr;
  // The writer of the key's type; none for a read-only key.
  void (*write_string)(PropertyWriter&, std::string_view) = nullptr;
  void (*write_int)(PropertyWriter&, std::int32_t) = nullptr;
  void (*write_double)(PropertyWriter&, double) = nullptr;
  void (*write_color)(PropertyWriter&, std::uint32_t) = nullptr;
  StateFields follows = 0;
  std::uint32_t announced = 0;
  // The view model's property it follows ("Name"), or empty.
  std::string_view view_property;
};

class PropertyKeys {
 public:
  // Every key, in the order announcements are made.
  static std::span<const PropertyKey> All();
  // Null for a number that is no key.
  static const PropertyKey* Find(std::int32_t key);

  // The fields that differ between two states.
  static StateFields Changed(const core::LightControlState& before,
                             const core::LightControlState& after);
  // Makes `held` equal to `next` field by field and answers the fields in which they differed:
  // no state is built or moved, and a text that did not change keeps its buffer (every member of
  // a group write comes here with new numbers only).
  static StateFields Take(core::LightControlState& held, const core::LightControlState& next);
  // The same into what the handle tables hold.
  static StateFields Take(HeldState& held, const core::LightControlState& next);
  // The same from a light's shared reading, for a light whose shape and size never change (no
  // screen): they are left as held.
  static StateFields Take(HeldState& held, const core::LightController::ShareReading& next);
  // The fields an intent asks to change.
  static StateFields Asked(const core::LightIntent& intent);

  // The keys announced on that occasion, in table order: those announced on `occasion` that
  // follow one of `fields` (every one of them for the capabilities and the output).
  static std::vector<std::int32_t> Announced(std::uint32_t occasion, StateFields fields = 0);
  // The same into `out`, without an allocation: every light of a group write announces.
  using KeyBuffer = std::array<std::int32_t, 64>;
  static std::span<const std::int32_t> AnnouncedInto(KeyBuffer& out, std::uint32_t occasion,
                                                     StateFields fields = 0);
  // The key that follows the view model's property.
  static std::optional<std::int32_t> ForViewProperty(std::string_view property);
};

}  // namespace lumora::capi

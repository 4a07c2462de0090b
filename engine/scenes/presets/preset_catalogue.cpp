/*
 * Reads the preset catalogue from JSON bytes compiled into the library and refuses it unless every
 * preset passes the checks. Load fetches the bytes and hands them to Parse, which builds the
 * records leniently and then runs Validate over the whole list. Most missing members become blanks
 * or empty optionals while reading, so that Validate can report them with the preset's id. The
 * list is published as shared and const, and nothing is cached between calls.
 */
#include "engine/scenes/presets/preset_catalogue.h"

#include <boost/json.hpp>
#include <cstddef>
#include <optional>
#include <set>
#include <unordered_set>

#include "engine/base/json/json_reader.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/number_text.h"

namespace lumora::scenes {
namespace resource {
// Declared without a bound, so sizeof cannot give the length here; kPresetsJsonSize has to travel
// with it.
extern const unsigned char kPresetsJson[];
extern const std::size_t kPresetsJsonSize;
}  // namespace resource

namespace {

// Treats a null member like an absent one, so "Look":null and no Look at all end in the same
// message. The pointer aims into the object and is valid only while the parsed document lives.
const boost::json::value* Member(const boost::json::object& object, std::string_view name) {
  const auto it = object.find(name);
  if (it == object.end() || it->value().is_null()) return nullptr;
  return &it->value();
}

std::optional<std::string> Text(const boost::json::object& object, std::string_view name) {
  const boost::json::value* value = Member(object, name);
  if (!value) return std::nullopt;
  return json::ReadString(*value, name);
}

std::optional<double> Number(const boost::json::object& object, std::string_view name) {
  const boost::json::value* value = Member(object, name);
  if (!value) return std::nullopt;
  return json::ReadDouble(*value, name);
}

PresetLook ReadLook(const boost::json::object& object) {
  PresetLook look;
  look.ToneId = Text(object, "ToneId");
  look.TemperatureK = Number(object, "TemperatureK");
  look.HueDegrees = Number(object, "HueDegrees");
  look.Brightness = Number(object, "Brightness");
  look.Tint = Number(object, "Tint");
  return look;
}

// Absent text turns into "", which Validate reports for Id, Name and Asset; a blank Description is
// accepted. An absent AnalyticsId keeps the record's default and still takes part in the duplicate
// check. Members not asked for here are ignored.
PresetDefinition ReadPreset(const boost::json::value& value) {
  const boost::json::object& object = json::ReadObject(value, "preset");
  PresetDefinition preset;
  preset.Id = Text(object, "Id").value_or("");
  if (const boost::json::value* id = Member(object, "AnalyticsId")) {
    preset.AnalyticsId = json::ReadInteger<std::int32_t>(*id, "AnalyticsId");
  }
  preset.Name = Text(object, "Name").value_or("");
  preset.Description = Text(object, "Description").value_or("");
  preset.Asset = Text(object, "Asset").value_or("");
  if (const boost::json::value* look = Member(object, "Look")) {
    preset.Look = ReadLook(json::ReadObject(*look, "Look"));
  }
  if (const boost::json::value* screen = Member(object, "Screen")) {
    const boost::json::object& extras = json::ReadObject(*screen, "Screen");
    // An absent Shape or Size becomes "" or 0, and Validate rejects both, so a Screen has to carry
    // the two together.
    preset.Screen =
        ScreenExtras{Text(extras, "Shape").value_or(""), Number(extras, "Size").value_or(0)};
  }
  return preset;
}

// True for empty text as well, since the loop then finds nothing to object to.
bool Blank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

std::string Whole(double value) { return core::FormatDecimals(value, 0); }
std::string Two(double value) { return core::FormatDecimals(value, 2); }

[[noreturn]] void Fail(const std::string& message) { throw PresetCatalogueError(message); }

}  // namespace

std::string_view PresetCatalogue::Resource(std::string_view name) {
  if (name == kResourceName) {
    // The view covers a static array, so it stays valid after the call without a copy.
    return {reinterpret_cast<const char*>(resource::kPresetsJson), resource::kPresetsJsonSize};
  }
  throw std::logic_error("The engine has no resource named '" + std::string(name) + "'.");
}

PresetList PresetCatalogue::Load() { return Parse(Resource(kResourceName)); }

PresetList PresetCatalogue::Parse(std::string_view text) {
  const boost::json::value document = json::Parse(text);
  // A JSON null gets its own message here, before ReadArray would see something that is not an
  // array.
  if (document.is_null()) {
    Fail(std::string("The preset catalogue '") + kResourceName + "' deserialised to null.");
  }
  auto presets = std::make_shared<std::vector<PresetDefinition>>();
  for (const boost::json::value& entry : json::ReadArray(document, "presets")) {
    presets->push_back(ReadPreset(entry));
  }
  // Checked before returning, so a caller never holds a list that failed.
  Validate(presets.get());
  return presets;
}

void PresetCatalogue::Validate(const std::vector<PresetDefinition>* presets) {
  if (presets == nullptr) throw core::ArgumentNullError("presets");
  if (presets->empty()) Fail("The preset catalogue is empty.");
  std::set<std::string> ids;
  std::unordered_set<std::int32_t> analytics;
  for (const PresetDefinition& preset : *presets) {
    const std::string& id = preset.Id;
    const std::string named = "Preset '" + id + "' ";
    if (Blank(id)) Fail("A preset has a blank Id.");
    // insert reports false in second when the value is already there. Ids compare exactly, so
    // "Daylight" and "daylight" are two presets.
    if (!ids.insert(id).second) Fail("Two presets share the id '" + id + "'.");
    if (!analytics.insert(preset.AnalyticsId).second) {
      Fail(named + "reuses AnalyticsId " + std::to_string(preset.AnalyticsId) +
           ", which another preset already claims.");
    }
    if (Blank(preset.Name)) Fail(named + "has a blank Name.");
    if (Blank(preset.Asset)) Fail(named + "has a blank Asset.");
    if (!preset.Look) Fail(named + "has no Look.");
    const PresetLook& look = *preset.Look;
    if (look.IsEmpty()) Fail(named + "has an empty Look, so it would change nothing.");
    // These three checks keep a look on one tone channel: first the values against each other,
    // then each value against the tone it names. They come before the range checks, so a
    // contradictory look is reported as such even when a number is also out of range.
    if (look.TemperatureK && look.HueDegrees) {
      Fail(named +
           "sets both TemperatureK and HueDegrees; a look must set at most one tone channel.");
    }
    if (look.ToneId == "white" && look.HueDegrees) {
      Fail(named + "sets a hue but names the white tone.");
    }
    if (look.ToneId == "colour" && look.TemperatureK) {
      Fail(named + "sets a temperature but names the colour tone.");
    }
    // Both ends are allowed. The message rounds to whole kelvin, so 20000.5 fails and is shown as
    // 20001.
    if (look.TemperatureK && (*look.TemperatureK < 1000 || *look.TemperatureK > 20000)) {
      Fail(named + "has TemperatureK " + Whole(*look.TemperatureK) +
           ", outside the sane authoring range " + Whole(1000) + "\u2013" + Whole(20000) + "K.");
    }
    if (look.HueDegrees && (*look.HueDegrees < 0 || *look.HueDegrees > 360)) {
      Fail(named + "has HueDegrees " + Two(*look.HueDegrees) + ", outside 0\u2013360.");
    }
    if (look.Brightness && (*look.Brightness < 0 || *look.Brightness > 100)) {
      Fail(named + "has Brightness " + Two(*look.Brightness) + ", outside 0\u2013100.");
    }
    if (look.Tint && (*look.Tint < -100 || *look.Tint > 100)) {
      Fail(named + "has Tint " + Two(*look.Tint) + ", outside " + Whole(-100) + "\u2013" +
           Whole(100) + ".");
    }
    // A preset without a Screen is finished here, so a new check that concerns every preset
    // belongs above this line.
    if (!preset.Screen) continue;
    if (Blank(preset.Screen->Shape)) Fail(named + "has an empty screen Shape key.");
    // Unlike Brightness, zero is refused while 100 passes. The negated comparison also turns away
    // a NaN.
    if (!(preset.Screen->Size > 0) || preset.Screen->Size > 100) {
      Fail(named + "has screen Size " + Two(preset.Screen->Size) +
           ", outside the shared 0\u2013100 scale.");
    }
  }
}

}  // namespace lumora::scenes

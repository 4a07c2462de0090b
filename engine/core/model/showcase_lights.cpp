/*
 * Turns a JSON description into simulated lights and scenes, then puts them into the running
 * program. FromEnvironment fetches the text and hands it to Parse, which builds each light through
 * CreateLight and checks scenes against the lights already built. Seed is a separate, later step
 * that takes the finished fixture, so a faulty document throws before the manager or the scene
 * store is touched.
 */
#include "engine/core/model/showcase_lights.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/array.hpp>

#include "engine/base/json/json_reader.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/showcase_light_kinds.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

// Only absence is refused here. A property that is present but null is returned, and the typed
// reader that receives it decides.
const boost::json::value& Required(const boost::json::object& object, std::string_view name) {
  const boost::json::value* value = object.if_contains(name);
  if (value == nullptr) {
    throw ShowcaseError("The showcase property '" + std::string(name) + "' is missing.");
  }
  return *value;
}

std::string RequiredString(const boost::json::object& object, std::string_view name) {
  return json::ReadString(Required(object, name), name);
}

double RequiredNumber(const boost::json::object& object, std::string_view name) {
  return json::ReadDouble(Required(object, name), name);
}

// The enumeration member named exactly `text`.
template <class Enum>
Enum Member(std::string_view text, int last, std::string_view type_name) {
  // The bound `last` is inclusive and must be the highest value of the enumeration: with 12, the
  // values 0 to 12 are tried, and a member added beyond it would be refused as unknown.
  for (int n = 0; n <= last; ++n) {
    if (ToString(static_cast<Enum>(n)) == text) return static_cast<Enum>(n);
  }
  throw ShowcaseError("'" + std::string(text) + "' is not a " + std::string(type_name) +
                      " member.");
}

// The mock lights answer their writes without suspending; run one to its end here.
void RunNow(Task<void> task) {
  boost::asio::io_context context;
  auto done = Spawn(context.get_executor(), std::move(task), boost::asio::use_future);
  context.run();
  // Waiting on the future rethrows an exception that ended the task, so a failed write reaches the
  // caller of CreateLight.
  done.get();
}

std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + ids[i];
  return out + "]";
}

}  // namespace

std::string ShowcaseLights::Scene::ToString() const {
  return "Scene { Name = " + Name + ", LightIds = " + JoinIds(LightIds) + " }";
}

std::string ShowcaseLights::Fixture::ToString() const {
  std::vector<std::string> ids;
  // A null entry is printed as "null" instead of being dereferenced.
  for (const auto& l : Lights) ids.push_back(l ? l->Id() : "null");
  std::string scenes = "[";
  for (std::size_t i = 0; i < Scenes.size(); ++i) {
    scenes += (i ? ", " : "") + Scenes[i].ToString();
  }
  return "Fixture { Lights = " + JoinIds(ids) + ", Scenes = " + scenes + "] }";
}

std::shared_ptr<ILight> ShowcaseLights::CreateLight(const boost::json::object& object) {
  // Properties are read in a fixed order and the first fault wins, so this order decides which
  // error a document with several faults reports.
  const std::string id = RequiredString(object, "id");
  const std::string name = RequiredString(object, "name");
  const std::string kind = RequiredString(object, "kind");
  const auto brand = Member<LightBrand>(RequiredString(object, "brand"), 12, "LightBrand");
  const auto icon = Member<LightIcon>(RequiredString(object, "icon"), 10, "LightIcon");
  const auto connectivity =
      Member<Connectivity>(RequiredString(object, "connectivity"), 3, "Connectivity");

  std::shared_ptr<MockLightBase> light;
  // A second, non-owning view of the same light, since the base pointer offers no temperature
  // write. It stays null for a dimmer, and `light` keeps the object alive while it is used.
  ITunableWhiteLight* tunable = nullptr;
  if (kind == "dimmer") {
    light = std::make_shared<ShowcaseDimmerLight>(id, name);
  } else {
    // The range is read before the kind is known to be valid, so an unknown kind without
    // "minKelvin" reports the missing property, not the kind.
    const KelvinRange range{RequiredNumber(object, "minKelvin"),
                            RequiredNumber(object, "maxKelvin")};
    // The midpoint is only a starting temperature: 2700 to 6500 gives 4600, which the "kelvin"
    // write below then replaces.
    const double middle = (range.Minimum + range.Maximum) / 2;
    if (kind == "white") {
      auto white = std::make_shared<ShowcaseWhiteLight>(id, name, range, middle);
      tunable = white.get();
      light = white;
    } else if (kind == "colour") {
      auto colour = std::make_shared<ShowcaseColourLight>(id, name, range, 5000);
      tunable = colour.get();
      light = colour;
    } else if (kind == "mixer") {
      auto mixer = std::make_shared<ShowcaseMixerLight>(id, name, range, middle);
      tunable = mixer.get();
      light = mixer;
    } else {
      throw ShowcaseError("Unknown showcase light kind '" + kind + "' for '" + id + "'.");
    }
  }
  light->SetBrand(brand);
  light->SetConnectivity(connectivity);
  light->SetIcon(icon);

  // The state goes in through the lights' ordinary writes instead of the constructors, so their
  // limits apply: a brightness of 140 ends as 100, and 9000 kelvin on a light that reaches 6500
  // ends as 6500.
  RunNow(light->SetIsOnAsync(json::ReadBool(Required(object, "on"), "on"), {}));
  RunNow(light->SetBrightnessAsync(RequiredNumber(object, "brightness"), {}));
  // "kelvin" is required for each kind except the dimmer, where it is not read at all.
  if (tunable != nullptr)
    RunNow(tunable->SetTemperatureAsync(RequiredNumber(object, "kelvin"), {}));
  return light;
}

ShowcaseLights::Fixture ShowcaseLights::Parse(std::string_view document) {
  const boost::json::value root = json::Parse(document);
  const boost::json::object& top = json::ReadObject(root, "showcase document");
  Fixture fixture;
  // Lights are built before scenes, whatever the order of the two keys in the document, because
  // each scene id is checked against them. Either key may be absent and then leaves its list
  // empty.
  if (const boost::json::value* lights = top.if_contains("lights")) {
    for (const auto& element : json::ReadArray(*lights, "lights")) {
      fixture.Lights.push_back(CreateLight(json::ReadObject(element, "light")));
    }
  }
  if (const boost::json::value* scenes = top.if_contains("scenes")) {
    for (const auto& element : json::ReadArray(*scenes, "scenes")) {
      const boost::json::object& object = json::ReadObject(element, "scene");
      Scene scene;
      scene.Name = RequiredString(object, "name");
      for (const auto& id_value : json::ReadArray(Required(object, "lights"), "lights")) {
        std::string id = json::ReadString(id_value, "light id");
        const bool known =
            std::any_of(fixture.Lights.begin(), fixture.Lights.end(),
                        [&](const std::shared_ptr<ILight>& l) { return l->Id() == id; });
        if (!known) {
          throw ShowcaseError("Showcase scene '" + scene.Name + "' names '" + id +
                              "', which the shot lacks.");
        }
        scene.LightIds.push_back(std::move(id));
      }
      fixture.Scenes.push_back(std::move(scene));
    }
  }
  return fixture;
}

std::optional<ShowcaseLights::Fixture> ShowcaseLights::FromEnvironment(
    const EnvironmentReader& environment) {
  // An empty reader falls back to the process environment. The conditional yields a temporary, and
  // binding it to this const reference keeps it alive until the function returns.
  const EnvironmentReader& read = environment ? environment : EnvironmentReader(ProcessEnvironment);
  const std::optional<std::string> document = read(kVariable);
  if (!document || IsUnicodeBlank(*document)) return std::nullopt;
  return Parse(*document);
}

void ShowcaseLights::Seed(const Fixture& fixture, LightManager& lights, ISceneCapture& scenes,
                          LightGroupService& groups) {
  lights.AddRange(fixture.Lights);
  for (const Scene& scene : fixture.Scenes) {
    if (scenes.HasSceneNamed(scene.Name)) continue;
    std::vector<std::shared_ptr<ILightController>> controllers;
    // Walking the fixture's lights, not the scene's ids, gives fixture order and keeps an id
    // listed twice from adding a second controller. For lights a, b, c and ids [c, a] the
    // controllers are those of a and c.
    for (const auto& light : fixture.Lights) {
      if (std::find(scene.LightIds.begin(), scene.LightIds.end(), light->Id()) !=
          scene.LightIds.end()) {
        controllers.push_back(groups.ControllerFor(light));
      }
    }
    // A scene that lists no lights is still captured, with an empty controller list.
    scenes.Capture(scene.Name, std::move(controllers));
  }
}

}  // namespace lumora::core

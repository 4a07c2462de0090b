// The stub's saved scenes and scene links. Once a test clears or fills the scene table, the scene
// functions answer from it instead of the scripted answers; the link functions answer from the
// sources a test set (the others answer as scripted). Changes a test makes through the engine's
// own functions (capture, rename, delete, apply, toggle, link toggle) announce themselves through
// the registered callback on the calling thread, as the engine does; the firing control calls a
// callback from a thread of its own.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

// Serves saved scenes and scene links from one mutex-guarded state, with a separate switch for
// each half. While a half is switched off, its getters fall through to the scripted answers and
// its changing functions do nothing beyond recording. Test controls switch the halves on and fill
// them; getters then go through helpers that look up a scene or source under the lock and return
// copies. Changing functions edit the state under the lock, copy the registered callback, and call
// it once the lock is released.
struct StubSceneLight {
  int32_t icon = 0;
  uint32_t swatch = 0;
};

// The id is the key for lookups, but nothing enforces that it is unique; the order in the vector
// is the index order of lm_scene_id.
struct StubScene {
  std::string id;
  std::string name;
  int32_t column = 0;
  std::vector<StubSceneLight> lights;
};

struct StubChoice {
  std::string id;
  std::string name;
  std::vector<std::string> linkedTo;  // light scene ids
};

// Created on first mention by whichever link control names its number, so a source that was given
// only choices has supported 0 and empty texts.
struct StubSource {
  int32_t supported = 0;
  std::string status;
  std::string action;
  // Raw choices JSON; when set it is answered as is, otherwise built from `choices`.
  std::string rawChoices;
  // Kept apart from the text so that an empty raw answer still overrides the built list. Only
  // clearing the table drops it.
  bool hasRaw = false;
  std::vector<StubChoice> choices;
  std::map<std::string, std::string> prompts;  // action id -> JSON answer
};

// mu guards all the other members, for scenes and links alike. Callbacks are called after it is
// released.
struct ScenesState {
  std::mutex mu;
  // Set by lumora_stub_scenes_clear and lumora_stub_scene_add; nothing here sets it back to false.
  bool on = false;
  std::vector<StubScene> scenes;
  // Empty means no scene is active. The id is not checked against the table, so it may name a
  // scene that is not there.
  std::string active;
  uint32_t nextId = 1;
  void (*scenesChanged)(void) = nullptr;
  void (*linksChanged)(void) = nullptr;
  // Set by clearing and by each of the link controls, so links can be served from the sources
  // while scenes are still scripted.
  bool linksOn = false;
  std::map<int32_t, StubSource> sources;
};

ScenesState& State() {
  static ScenesState state;
  return state;
}

// Allocated by strdup; the caller owns the copy and releases it with free.
char* Dup(const std::string& text) { return ::strdup(text.c_str()); }
// Null and empty become the same text here, in recorded arguments as well as in lookups.
std::string Str(const char* text) { return text != nullptr ? text : ""; }

// Gives the first scene with that id, or null. The pointer refers into the vector, so it holds
// only while the lock is held and the table is unchanged.
const StubScene* Find(const ScenesState& s, const std::string& id) {
  for (const auto& scene : s.scenes) {
    if (scene.id == id) return &scene;
  }
  return nullptr;
}

void Announce(void (*cb)(void)) {
  if (cb != nullptr) cb();
}

std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Changes one scene of the table and announces it; nothing while the table is off.
template <class Change>
void ChangeScenes(Change change) {
  // The callback is announced whether or not the change matched a scene: renaming an unknown id
  // still notifies. It runs outside the lock, since it may call getters that take the same
  // non-recursive mutex.
  void (*cb)(void) = nullptr;
  {
    auto& s = State();
    std::lock_guard lock(s.mu);
    if (!s.on) return;
    change(s);
    cb = s.scenesChanged;
  }
  Announce(cb);
}

// Answers a text of a set source; "" for an unknown one.
template <class Read>
char* SourceText(const char* name, int32_t source, Read read) {
  // The reader runs under the lock and returns its own string, which is then copied for the
  // caller. Lookup uses find, not the map's [], so asking about an unknown source does not create
  // it.
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    if (s.linksOn) {
      const auto it = s.sources.find(source);
      return Dup(it != s.sources.end() ? read(it->second) : std::string());
    }
  }
  // Reached only with links switched off, after the inner scope has released the lock.
  return lumora::stub::Answer<char*>(name);
}

// Answers from the scene `scene_id` names (null when none) while the table is on.
template <class R, class Read>
R FromScene(const char* name, const char* scene_id, Read read) {
  // R cannot be deduced from the arguments, so callers spell it out. The reader must cope with
  // null for an unknown id and must not keep the pointer, because the lock ends when this returns.
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    if (s.on) return read(Find(s, Str(scene_id)));
  }
  return lumora::stub::Answer<R>(name);
}

// The entry's light of a scene, null when there is none.
const StubSceneLight* Entry(const StubScene* scene, int32_t entry) {
  if (scene == nullptr || entry < 0 || entry >= static_cast<int32_t>(scene->lights.size()))
    return nullptr;
  return &scene->lights[static_cast<size_t>(entry)];
}

}  // namespace

using lumora::stub::Record;

extern "C" {

// These declarations carry the default visibility, and the plain definitions further down inherit
// it, so the controls stay exported even in a build that hides symbols by default.
__attribute__((visibility("default"))) void lumora_stub_scenes_clear(void);
__attribute__((visibility("default"))) void lumora_stub_scene_add(const char* id, const char* name,
                                                                  int32_t column,
                                                                  const char* lights);
__attribute__((visibility("default"))) void lumora_stub_scene_set_active(const char* id);
__attribute__((visibility("default"))) void lumora_stub_scenes_fire(int32_t which, int32_t times);
__attribute__((visibility("default"))) void lumora_stub_scene_link_source(int32_t source,
                                                                          int32_t supported,
                                                                          const char* status,
                                                                          const char* action);
__attribute__((visibility("default"))) void lumora_stub_scene_link_choice(int32_t source,
                                                                          const char* id,
                                                                          const char* name,
                                                                          const char* linkedTo);
__attribute__((visibility("default"))) void lumora_stub_scene_link_raw_choices(int32_t source,
                                                                               const char* json);
__attribute__((visibility("default"))) void lumora_stub_scene_link_prompt(int32_t source,
                                                                          const char* actionId,
                                                                          const char* json);

// A test can call this first to get a known start: both halves on, empty, and with captured ids
// counting from 1 again. The two callbacks stay registered and are not called.
void lumora_stub_scenes_clear(void) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.on = true;
  s.scenes.clear();
  s.active.clear();
  s.nextId = 1;
  s.linksOn = true;
  s.sources.clear();
}

// lights: "icon:swatch,icon:swatch" (swatch in any base strtoul reads); empty for none.
void lumora_stub_scene_add(const char* id, const char* name, int32_t column, const char* lights) {
  // For "3:0xff8000,5" the first light gets icon 3 and swatch 0xff8000, the second icon 5 and
  // swatch 0. Base 0 means a 0x prefix is hexadecimal and a leading zero octal, so "010" reads as
  // 8.
  StubScene scene{Str(id), Str(name), column, {}};
  const std::string text = Str(lights);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    // The last item has no comma after it; using the text length as its end also makes the next
    // start pass the end and stops the loop. A trailing comma therefore adds no light, while an
    // empty item between two commas adds one with zeros.
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t colon = item.find(':');
    StubSceneLight light;
    // Without a colon, colon is npos and substr takes the whole item as the icon.
    light.icon = static_cast<int32_t>(std::strtol(item.substr(0, colon).c_str(), nullptr, 0));
    if (colon != std::string::npos) {
      light.swatch =
          static_cast<uint32_t>(std::strtoul(item.substr(colon + 1).c_str(), nullptr, 0));
    }
    scene.lights.push_back(light);
    start = end + 1;
  }
  auto& s = State();
  std::lock_guard lock(s.mu);
  // Adding a scene is enough to switch the table on; scenes already there are kept, and a repeated
  // id is appended as a second scene.
  s.on = true;
  s.scenes.push_back(std::move(scene));
}

// Neither switches the table on nor announces, unlike lm_scene_apply, so a test can set the
// starting point silently. Null or empty means none active.
void lumora_stub_scene_set_active(const char* id) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.active = Str(id);
}

// which: 0 the scenes-changed callback, 1 the scene-links-changed one.
void lumora_stub_scenes_fire(int32_t which, int32_t times) {
  void (*cb)(void) = nullptr;
  {
    auto& s = State();
    std::lock_guard lock(s.mu);
    // Any value other than 0 selects the links callback.
    cb = which == 0 ? s.scenesChanged : s.linksChanged;
  }
  if (cb == nullptr) return;
  // The join makes this wait until all calls are done, and the lock is already free, so the
  // callback may query scenes. A count of zero or less calls nothing.
  std::thread([cb, times] {
    for (int32_t i = 0; i < times; ++i) cb();
  }).join();
}

void lumora_stub_scene_link_source(int32_t source, int32_t supported, const char* status,
                                   const char* action) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.linksOn = true;
  // Creates the source on first use; on a later call the texts and support value are replaced
  // while its choices, raw answer and prompts stay.
  StubSource& src = s.sources[source];
  src.supported = supported;
  src.status = Str(status);
  src.action = Str(action);
}

// linkedTo: the light scene id the outside scene is linked to, empty for none.
void lumora_stub_scene_link_choice(int32_t source, const char* id, const char* name,
                                   const char* linkedTo) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.linksOn = true;
  StubChoice choice{Str(id), Str(name), {}};
  // Linking starts with at most one scene here; lm_scene_link_toggle can add more to the same
  // choice.
  if (!Str(linkedTo).empty()) choice.linkedTo.push_back(Str(linkedTo));
  s.sources[source].choices.push_back(std::move(choice));
}

void lumora_stub_scene_link_raw_choices(int32_t source, const char* json) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.linksOn = true;
  s.sources[source].rawChoices = Str(json);
  s.sources[source].hasRaw = true;
}

// The answer of lm_scene_link_run_action for that action id ("" for the fix-it button).
void lumora_stub_scene_link_prompt(int32_t source, const char* actionId, const char* json) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.linksOn = true;
  // A null action id is stored under the empty key, and setting the same id again replaces its
  // answer.
  s.sources[source].prompts[Str(actionId)] = Str(json);
}

// ---- scenes ----

void lm_set_scenes_changed_callback(lm_scenes_changed_callback callback) {
  Record("lm_set_scenes_changed_callback", callback == nullptr ? "null" : "set");
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.scenesChanged = callback;
}

int32_t lm_scene_count(void) {
  Record("lm_scene_count", {});
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    if (s.on) return static_cast<int32_t>(s.scenes.size());
  }
  return lumora::stub::Answer<int32_t>("lm_scene_count");
}

char* lm_scene_id(int32_t index) {
  Record("lm_scene_id", std::to_string(index));
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    if (s.on) {
      // Past the end or below zero the answer is an allocated empty string, not null, so the
      // caller has something to release in both cases.
      if (index < 0 || index >= static_cast<int32_t>(s.scenes.size())) return Dup("");
      return Dup(s.scenes[static_cast<size_t>(index)].id);
    }
  }
  return lumora::stub::Answer<char*>("lm_scene_id");
}

char* lm_scene_name(const char* scene_id) {
  Record("lm_scene_name", Str(scene_id));
  return FromScene<char*>("lm_scene_name", scene_id, [](const StubScene* scene) {
    return Dup(scene != nullptr ? scene->name : "");
  });
}

int32_t lm_scene_light_count(const char* scene_id) {
  Record("lm_scene_light_count", Str(scene_id));
  return FromScene<int32_t>("lm_scene_light_count", scene_id, [](const StubScene* scene) {
    return scene != nullptr ? static_cast<int32_t>(scene->lights.size()) : 0;
  });
}

int32_t lm_scene_light_icon(const char* scene_id, int32_t entry) {
  // Neither the scene id nor the entry is recorded here, unlike in lm_scene_light_count.
  Record("lm_scene_light_icon", {});
  return FromScene<int32_t>("lm_scene_light_icon", scene_id, [entry](const StubScene* scene) {
    const StubSceneLight* light = Entry(scene, entry);
    return light != nullptr ? light->icon : 0;
  });
}

uint32_t lm_scene_light_swatch(const char* scene_id, int32_t entry) {
  Record("lm_scene_light_swatch", {});
  return FromScene<uint32_t>("lm_scene_light_swatch", scene_id, [entry](const StubScene* scene) {
    const StubSceneLight* light = Entry(scene, entry);
    return light != nullptr ? light->swatch : 0u;
  });
}

int32_t lm_scene_column(const char* scene_id) {
  Record("lm_scene_column", Str(scene_id));
  return FromScene<int32_t>("lm_scene_column", scene_id, [](const StubScene* scene) {
    return scene != nullptr ? scene->column : 0;
  });
}

int32_t lm_scene_is_active(const char* scene_id) {
  Record("lm_scene_is_active", Str(scene_id));
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    // The check for an empty active id comes first because a null or empty scene_id would
    // otherwise match it and report 1 with no scene active.
    if (s.on) return !s.active.empty() && s.active == Str(scene_id) ? 1 : 0;
  }
  return lumora::stub::Answer<int32_t>("lm_scene_is_active");
}

// Adds a scene without lights and leaves the active scene as it is. The callback runs before this
// returns, so a listener can already find the new scene in the table while the caller does not yet
// have its id.
char* lm_scene_capture(const char* name) {
  Record("lm_scene_capture", Str(name));
  void (*cb)(void) = nullptr;
  std::string id;
  {
    auto& s = State();
    std::lock_guard lock(s.mu);
    if (!s.on) return lumora::stub::Answer<char*>("lm_scene_capture");
    char text[24];
    // The number is printed in hexadecimal: after clearing, the first id is scene-00000001 and the
    // tenth scene-0000000a. Six letters, eight digits and the terminator take 15 of the 24 bytes.
    std::snprintf(text, sizeof text, "scene-%08x", s.nextId++);
    id = text;
    // Taken before the scene is added, so columns alternate with the table size: 0 for the first
    // scene, 1 for the second, 0 for the third.
    const int32_t column = static_cast<int32_t>(s.scenes.size() % 2);
    s.scenes.push_back({id, Str(name), column, {}});
    cb = s.scenesChanged;
  }
  Announce(cb);
  return Dup(id);
}

void lm_scene_recapture(const char* scene_id) {
  Record("lm_scene_recapture", Str(scene_id));
  // The empty change alters no scene but still sends the notification when the table is on.
  ChangeScenes([](ScenesState&) {});
}

void lm_scene_rename(const char* scene_id, const char* name) {
  Record("lm_scene_rename", Str(scene_id) + "|" + Str(name));
  ChangeScenes([&](ScenesState& s) {
    for (auto& scene : s.scenes) {
      // The loop does not stop at the first match, so scenes sharing an id are all renamed.
      if (scene.id == Str(scene_id)) scene.name = Str(name);
    }
  });
}

void lm_scene_delete(const char* scene_id) {
  Record("lm_scene_delete", Str(scene_id));
  ChangeScenes([&](ScenesState& s) {
    std::erase_if(s.scenes, [&](const StubScene& scene) { return scene.id == Str(scene_id); });
    // A deleted scene must not remain active, or lm_scene_is_active would go on answering 1 for an
    // id no longer in the table.
    if (s.active == Str(scene_id)) s.active.clear();
  });
}

void lm_scene_apply(const char* scene_id) {
  Record("lm_scene_apply", Str(scene_id));
  // Any id is accepted, including one not in the table; the earlier active scene is simply
  // replaced, since only one id is stored.
  ChangeScenes([&](ScenesState& s) { s.active = Str(scene_id); });
}

void lm_scene_toggle(const char* scene_id) {
  Record("lm_scene_toggle", Str(scene_id));
  ChangeScenes([&](ScenesState& s) {
    // With "a" active, toggling "a" leaves none active, while toggling "b" moves straight from "a"
    // to "b".
    s.active = s.active == Str(scene_id) ? std::string() : Str(scene_id);
  });
}

// ---- scene links ----

void lm_set_scene_links_changed_callback(void (*callback)(void)) {
  Record("lm_set_scene_links_changed_callback", callback == nullptr ? "null" : "set");
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.linksChanged = callback;
}

int32_t lm_scene_link_supported(int32_t source) {
  Record("lm_scene_link_supported", std::to_string(source));
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    if (s.linksOn) {
      const auto it = s.sources.find(source);
      // An unknown source reads as 0, the same as one that was set as not supported.
      return it != s.sources.end() ? it->second.supported : 0;
    }
  }
  return lumora::stub::Answer<int32_t>("lm_scene_link_supported");
}

char* lm_scene_link_status_text(int32_t source) {
  Record("lm_scene_link_status_text", std::to_string(source));
  return SourceText("lm_scene_link_status_text", source,
                    [](const StubSource& src) { return src.status; });
}

char* lm_scene_link_action_text(int32_t source) {
  Record("lm_scene_link_action_text", std::to_string(source));
  return SourceText("lm_scene_link_action_text", source,
                    [](const StubSource& src) { return src.action; });
}

// Looks up the prompt scripted for this action and changes nothing, so no links callback follows.
// An id without a prompt answers an empty text.
char* lm_scene_link_run_action(int32_t source, const char* action_id) {
  Record("lm_scene_link_run_action", std::to_string(source) + "|" + Str(action_id));
  const std::string id = Str(action_id);
  return SourceText("lm_scene_link_run_action", source, [&](const StubSource& src) {
    const auto it = src.prompts.find(id);
    return it != src.prompts.end() ? it->second : std::string();
  });
}

char* lm_scene_link_choices(int32_t source, const char* scene_id) {
  Record("lm_scene_link_choices", std::to_string(source) + "|" + Str(scene_id));
  const std::string scene = Str(scene_id);
  return SourceText("lm_scene_link_choices", source, [&](const StubSource& src) {
    // The raw answer wins over any choices added before or after it and ignores scene_id.
    if (src.hasRaw) return src.rawChoices;
    std::string out = "[";
    for (const auto& c : src.choices) {
      // The text starts as "[" with length 1, so a longer one already holds a choice and needs a
      // comma.
      if (out.size() > 1) out += ",";
      bool linked = false;
      // The flag is relative to the scene asked about: a choice linked to "a" gives "linked":true
      // when asked for "a" and false for "b".
      for (const auto& to : c.linkedTo) linked = linked || to == scene;
      out += "{\"id\":\"" + Escape(c.id) + "\",\"name\":\"" + Escape(c.name) +
             "\",\"linked\":" + (linked ? "true" : "false") + "}";
    }
    return out + "]";
  });
}

void lm_scene_link_toggle(int32_t source, const char* scene_id, const char* external_id) {
  Record("lm_scene_link_toggle",
         std::to_string(source) + "|" + Str(scene_id) + "|" + Str(external_id));
  void (*cb)(void) = nullptr;
  {
    auto& s = State();
    std::lock_guard lock(s.mu);
    if (!s.linksOn) return;
    // The map's [] adds an unknown source with no choices, so the loop then has nothing to do; the
    // links callback is still announced.
    for (auto& c : s.sources[source].choices) {
      if (c.id != Str(external_id)) continue;
      // Comparing sizes tells whether the link existed. With links to "a" only, toggling "a"
      // shrinks the list to 0 and the link stays off; toggling "b" leaves the size at 1, so "b" is
      // added and both are linked.
      const auto before = c.linkedTo.size();
      std::erase(c.linkedTo, Str(scene_id));
      if (c.linkedTo.size() == before) c.linkedTo.push_back(Str(scene_id));
    }
    cb = s.linksChanged;
  }
  Announce(cb);
}

}  // extern "C"

// The stub engine's scene and scene-link controls as one set, looked up in the library that the
// binder opened, for the app's scene tests.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <type_traits>

#include "testing/app_engine/stub_engine.h"

namespace lumora::testing {

// Holds plain function pointers into a library it neither opens nor closes, so the library must
// stay loaded for as long as they are called.
struct StubScenes {
  explicit StubScenes(void* library) {
    const auto get = [library](auto& fn, const char* name) {
      // The cast takes its type from the member passed in; decltype of a reference parameter is
      // itself a reference, which has to be stripped first. Nothing checks the symbol's real
      // signature, so each name must be paired with the member of the matching type.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
      return fn != nullptr;
    };
    // Every one is looked up, so a missing one shows as null.
    complete = true;
    // The lookup stands on the left of && in each of these lines. With the operands swapped, one
    // failure would short-circuit the rest and leave their pointers null although the symbols
    // exist.
    complete = get(reset, "lumora_stub_reset") && complete;
    complete = get(answer, "lumora_stub_answer") && complete;
    complete = get(count, "lumora_stub_count") && complete;
    complete = get(callsFn, "lumora_stub_calls") && complete;
    complete = get(clear, "lumora_stub_scenes_clear") && complete;
    complete = get(add, "lumora_stub_scene_add") && complete;
    complete = get(setActive, "lumora_stub_scene_set_active") && complete;
    complete = get(fire, "lumora_stub_scenes_fire") && complete;
    complete = get(linkSource, "lumora_stub_scene_link_source") && complete;
    complete = get(linkChoice, "lumora_stub_scene_link_choice") && complete;
    complete = get(linkRawChoices, "lumora_stub_scene_link_raw_choices") && complete;
    complete = get(linkPrompt, "lumora_stub_scene_link_prompt") && complete;
    complete = get(lightsClear, "lumora_stub_lights_clear") && complete;
    complete = get(lightAdd, "lumora_stub_light_add") && complete;
    complete = get(draftsClear, "lumora_stub_drafts_clear") && complete;
    complete = get(draftScript, "lumora_stub_draft_script") && complete;
    complete = get(draftHold, "lumora_stub_draft_hold") && complete;
    complete = get(draftLimit, "lumora_stub_draft_limit") && complete;
  }

  // Every call so far, as lumora_stub_calls joins them.
  std::string calls() const {
    // Calls through the pointer unchecked, so make sure complete is true first. The engine returns
    // an allocated string, which is copied and then freed here.
    char* text = callsFn();
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
  }

  // True only when all lookups succeeded; after a failure, the members that are still null tell
  // which symbols were absent.
  bool complete = false;
  lumora_stub_reset_fn reset = nullptr;
  lumora_stub_answer_fn answer = nullptr;
  lumora_stub_count_fn count = nullptr;
  lumora_stub_calls_fn callsFn = nullptr;
  lumora_stub_scenes_clear_fn clear = nullptr;
  lumora_stub_scene_add_fn add = nullptr;
  lumora_stub_scene_set_active_fn setActive = nullptr;
  lumora_stub_scenes_fire_fn fire = nullptr;
  lumora_stub_scene_link_source_fn linkSource = nullptr;
  lumora_stub_scene_link_choice_fn linkChoice = nullptr;
  lumora_stub_scene_link_raw_choices_fn linkRawChoices = nullptr;
  lumora_stub_scene_link_prompt_fn linkPrompt = nullptr;
  lumora_stub_lights_clear_fn lightsClear = nullptr;
  lumora_stub_light_add_fn lightAdd = nullptr;
  lumora_stub_drafts_clear_fn draftsClear = nullptr;
  lumora_stub_draft_script_fn draftScript = nullptr;
  lumora_stub_draft_hold_fn draftHold = nullptr;
  lumora_stub_draft_limit_fn draftLimit = nullptr;
};

}  // namespace lumora::testing

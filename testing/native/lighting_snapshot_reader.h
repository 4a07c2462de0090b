// The lighting snapshot as the app reads it, checked strictly: every key of the document in its
// order with its type, numbers finite, text ASCII. A dlopen scenario waits for the changed
// callback with the counter here and reads the text through lm_lighting_snapshot.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/native/native_binding.h"

namespace lumora::testing {

// Counts the lighting changed callbacks and keeps the text each one announced (a C function
// pointer has no state: one per process).
class LightingCallbacks {
 public:
  // Registers OnChanged with the engine; the texts are read through `lib`.
  static void Record(NativeBinding& lib);
  static void OnChanged();
  static int Count();
  // The snapshot texts read in the callbacks so far, in order.
  static std::vector<std::string> Texts();
  // Waits up to `limit` until at least `count` callbacks came.
  static bool WaitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));
};

// The document parsed from `text`; none, with `why` filled, when it breaks a rule.
std::optional<boost::json::object> ReadSnapshotStrictly(const std::string& text, std::string& why);

// lm_lighting_snapshot read strictly; a broken document fails the calling test and gives {}.
boost::json::object TakeSnapshot(NativeBinding& lib);

// Waits until the snapshot's revision has reached `revision`, up to `limit`.
boost::json::object WaitForRevision(NativeBinding& lib, std::int64_t revision,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace lumora::testing

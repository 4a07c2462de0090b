// Kill -9 trials of scene saves and deletes through the settings file. A child process saves and
// deletes scenes of up to four lights, flushing after every second step, until it is killed at a
// random moment; the file it leaves must parse and hold exactly the settings of some point of its
// work no earlier than its last completed flush, and a fresh load must find nothing to tidy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lumora::testing {

struct SceneKillTrial {
  std::string problem;  // empty when the file was sound
  int started = 0;      // steps the child had begun when it was killed
  int durable = 0;      // steps its last completed flush covered
  int found = 0;        // steps whose settings the file holds
};

// One trial in `folder`, which it fills with a fresh settings file first; `seed` picks when the
// child is killed.
SceneKillTrial RunSceneKillTrial(const std::filesystem::path& folder, std::uint32_t seed);

}  // namespace lumora::testing

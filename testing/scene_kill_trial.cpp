/*
 * A forked child runs a fixed sequence of scene steps against a settings file and reports its
 * progress through a pipe, until the parent kills it. The parent then drains the pipe to learn how
 * many steps were begun and how many were flushed, and replays the same steps in memory to find
 * one whose settings equal the file's. This works because a step depends on nothing but its number
 * and the state the earlier steps left. Progress is counted in steps including the seeding step 0,
 * so a count of 1 means the seeded file alone.
 */
#include "testing/scene_kill_trial.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/base/fd/durable_file.h"
#include "engine/base/json/json_reader.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/in_memory_settings.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;
using scenes::SceneDefinition;
using scenes::SceneEntry;
using scenes::SettingsSceneStore;
using Values = std::map<std::string, std::string>;

constexpr int kSlots = 3;
constexpr int kMaxSteps = 100000;
constexpr auto kChildLimit = std::chrono::seconds(10);

// Step i: every fourth step deletes a scene, the others save one with two to four lights whose
// brightness is the step's number, so that a scene's keys tell which save they came from.
void RunStep(SettingsSceneStore& store, int i) {
  // Since 7 leaves remainder 1 when divided by 3, the slot is i % 3. Deletes fall on steps 3, 7
  // and 11, which are slots 0, 1 and 2, so each slot is deleted in turn.
  const std::string id = fmt::format("scene-kill-{}", (i * 7) % kSlots);
  if (i % 4 == 3) {
    store.Delete(id);
    return;
  }
  std::vector<SceneEntry> entries;
  // Steps 0 to 3 use four lights, 4 to 7 three, 8 to 11 two, and then it starts over. Saving a
  // scene again with fewer lights means that keys of the earlier save have to go. Step 5, for
  // example, saves slot 2 with three coloured lights, power off and brightness 5.
  const int lights = 4 - (i / 4) % 3;
  for (int l = 0; l < lights; ++l) {
    core::LightIntent intent{.Power = i % 2 == 0, .Brightness = static_cast<double>(i)};
    if (i % 2 == 0) {
      intent.TemperatureK = 3000 + l;
    } else {
      intent.Colour = util::Color{255, static_cast<std::uint8_t>(l), 2, 3};
    }
    entries.push_back({fmt::format("elgato-{:04}", l), intent, std::nullopt});
  }
  store.Save(SceneDefinition{id, fmt::format("Scene {}", i),
                             scenes::MakeEntries(std::move(entries)),
                             i % 2 == 0 ? scenes::SceneColumn::Left : scenes::SceneColumn::Right});
}

// Three hundred settings that belong to no scene surround the scene keys, so the comparison also
// shows whether unrelated values survive. Step 0 is run here, which is why the child starts at
// step 1.
void Seed(const fs::path& path) {
  auto file = std::make_shared<core::FileSettingsService>(path, core::SystemClock::Instance());
  std::vector<core::ISettingsService::TextEntry> base;
  for (int i = 0; i < 300; ++i) {
    base.emplace_back(fmt::format("light.elgato-{:04}.brightness", i), std::to_string(i % 100));
  }
  file->SetTexts(base);
  SettingsSceneStore store(file);
  RunStep(store, 0);
  file->Flush();
}

void Send(int fd, std::int32_t message) {
  // A write this small to a pipe is atomic, so a kill cannot leave half a message for the parent
  // to read.
  const ssize_t n = ::write(fd, &message, sizeof message);
  (void)n;  // a full pipe only stops the reports, never the work
}

// Negative messages report a step begun (-(i + 1)), positive ones the steps a flush covered.
[[noreturn]] void Child(const fs::path& path, int report) {
  // The time limit ends the child by itself should the kill never come.
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  auto file = std::make_shared<core::FileSettingsService>(path, core::SystemClock::Instance());
  SettingsSceneStore store(file);
  store.Load();
  for (int i = 1; i < kMaxSteps && std::chrono::steady_clock::now() < deadline; ++i) {
    // Sent before the step runs, so that whatever part of the step reaches the file, the parent
    // already counts it as begun.
    Send(report, -(i + 1));
    RunStep(store, i);
    if (i % 2 == 1) {
      file->Flush();
      // Sent only once Flush has returned, so the parent never takes a step for durable too early.
      // After step 3 the message is 4: steps 0 to 3 are covered.
      Send(report, i + 1);
    }
  }
  ::_exit(0);
}

// Reads the file as a flat object of strings. A missing or empty file, text that does not parse
// and a value that is not a string all end as a problem text and no values.
std::optional<Values> ReadFileValues(const fs::path& path, std::string& problem) {
  const std::optional<std::string> text = base::ReadWholeFile(path);
  if (!text || text->empty()) {
    problem = "the settings file is missing or empty";
    return std::nullopt;
  }
  try {
    const boost::json::value doc = json::Parse(*text);
    Values values;
    for (const auto& m : doc.as_object()) {
      values.emplace(std::string(m.key()), std::string(m.value().as_string()));
    }
    return values;
  } catch (const std::exception& e) {
    problem = std::string("the settings file does not parse: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace

SceneKillTrial RunSceneKillTrial(const fs::path& folder, std::uint32_t seed) {
  SceneKillTrial trial;
  fs::remove_all(folder);
  const fs::path path = folder / "settings.json";
  Seed(path);
  std::string problem;
  const std::optional<Values> seeded = ReadFileValues(path, problem);
  if (!seeded) {
    trial.problem = "seeding: " + problem;
    return trial;
  }

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    trial.problem = "no pipe";
    return trial;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    trial.problem = "no fork";
    return trial;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    Child(path, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  // The kill lands somewhere in the child's work, not before it began.
  pollfd first{pipe_fds[0], POLLIN, 0};
  ::poll(&first, 1, 5000);
  // The seed fixes the delay, between 0 and 20 milliseconds after the child's first report, but
  // not the step the child has reached by then.
  std::mt19937 random(seed);
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::int32_t message = 0;
  // The loop ends at end of file, which comes because the parent has closed its own writing end
  // and the child is dead. Messages sent before the kill are still in the pipe.
  while (::read(pipe_fds[0], &message, sizeof message) == sizeof message) {
    if (message < 0) trial.started = std::max(trial.started, -message);
    if (message > 0) trial.durable = std::max(trial.durable, static_cast<int>(message));
  }
  ::close(pipe_fds[0]);

  const std::optional<Values> found = ReadFileValues(path, problem);
  if (!found) {
    trial.problem = problem;
    return trial;
  }
  // Replays the steps on a store in memory until its settings are the file's.
  auto model = std::make_shared<InMemorySettingsService>(*seeded);
  SettingsSceneStore model_store(model);
  bool matched = false;
  // j is the number of steps applied: j = 1 is the seeded state, and each later round runs step j
  // - 1. With durable 4 and started 6, the states after 4, 5 and 6 steps are accepted. A match
  // with an earlier state does not count, as it would mean that flushed work was lost. The lower
  // bound of 1 covers a child that reported nothing.
  for (int j = 1; j <= std::max(trial.started, 1); ++j) {
    if (j > 1) RunStep(model_store, j - 1);
    if (j >= trial.durable && model->Values() == *found) {
      trial.found = j;
      matched = true;
      break;
    }
  }
  if (!matched) {
    trial.problem = fmt::format(
        "the file holds no state between the last flush (step {}) and the last step begun ({})",
        trial.durable, trial.started);
    return trial;
  }
  // A fresh load finds every scene whole and nothing to remove.
  auto reopened = std::make_shared<core::FileSettingsService>(path, core::SystemClock::Instance());
  // The keys are listed before Load, since Load may remove orphaned ones; a difference afterwards
  // shows that it did.
  const std::vector<std::string> keys = reopened->KeysWithPrefix("scene");
  SettingsSceneStore store(reopened);
  store.Load();
  if (reopened->KeysWithPrefix("scene") != keys) trial.problem = "a load found orphaned keys";
  return trial;
}

}  // namespace lumora::testing

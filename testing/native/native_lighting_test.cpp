// Looks through the library loaded with dlopen: the words and the snapshot as the app sends and
// reads them, and the quit step of the lighting host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/lighting_snapshot_reader.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// Every test below passes this environment to RunScenario, so the expected source and the light
// ids starting with mock- are written against it.
const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

// Atomic, so a callback arriving on another thread can add to it while the test reads it. Only the
// first test registers the function that raises it, which is why that test can compare with a
// plain zero.
std::atomic<int> g_changed{0};
void OnLightingChanged() { g_changed.fetch_add(1); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Waits until no callback came for 300 ms (bounded), so that a count starts from a still page.
void Settle() {
  // At most 40 rounds of 300 ms, so about 12 s. A round ends the wait only if the count is the
  // same before and after the sleep; a single callback within it starts another round.
  for (int i = 0; i < 40; ++i) {
    const int before = LightingCallbacks::Count();
    std::this_thread::sleep_for(300ms);
    if (LightingCallbacks::Count() == before) return;
  }
  // This failure does not stop the test: the caller goes on with a page that may still publish,
  // and its later counts can then fail as well.
  ADD_FAILURE() << "the page kept publishing";
}

// The last announced snapshot, read strictly.
boost::json::object LastAnnounced() {
  // Before the first callback there is no text, and the result is an empty object. Callers that
  // use at() on it would get an exception, so they first wait for an announcement.
  const auto texts = LightingCallbacks::Texts();
  if (texts.empty()) return {};
  std::string why;
  auto doc = ReadSnapshotStrictly(texts.back(), why);
  EXPECT_TRUE(doc.has_value()) << why;
  // The check above reports an unreadable text but does not return, so the empty case has to be
  // handled again here before the optional is dereferenced.
  return doc ? std::move(*doc) : boost::json::object();
}

// Waits until the last announced snapshot has `key` at `value`.
bool WaitForValue(const char* key, double value, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Each round parses the newest text again. if_contains gives null for a missing key, so an
    // empty object or an absent value just means another round until the limit. The comparison is
    // exact, which suits the whole numbers used here, such as 50 and 33.
    const auto doc = LastAnnounced();
    if (const auto* v = doc.if_contains(key);
        v && v->is_number() && v->to_number<double>() == value)
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Searches each regular file below the folder, read whole and in binary so that line ends do not
// matter. With the error code passed in, a folder that cannot be opened gives an empty iteration
// and the answer false instead of an exception.
bool LogsMention(const std::filesystem::path& folder, const std::string& text) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
  }
  return false;
}

// The face view's items as the app reads them: 14 floats each.
using FaceFunction = int32_t (*)(uint32_t, uint32_t, float*, int32_t, float, float);
// Calls the view function twice. The first call has no buffer and returns the number of items; the
// second gets a buffer whose size is given in floats, not items, and must return the same number.
// Three items, for example, need 42 floats. The flat buffer is then cut into one array per item.
std::vector<std::array<float, 14>> FaceItems(FaceFunction face, float width, float height) {
  const int32_t count = face(0xFFFFFFFF, 0xFF3366FF, nullptr, 0, width, height);
  std::vector<float> floats(static_cast<std::size_t>(count) * 14);
  EXPECT_EQ(face(0xFFFFFFFF, 0xFF3366FF, floats.data(), static_cast<int32_t>(floats.size()), width,
                 height),
            count);
  std::vector<std::array<float, 14>> items(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < items.size(); ++i)
    std::copy_n(floats.begin() + static_cast<std::ptrdiff_t>(i * 14), 14, items[i].begin());
  return items;
}

// The first float of an item holds its kind. The kinds are small whole numbers, which a float
// holds exactly, so comparing with == is enough.
std::size_t CountKind(const std::vector<std::array<float, 14>>& items, float kind) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [kind](const auto& i) { return i[0] == kind; }));
}

TEST(NativeLightingTest, BeforeAPageTheSnapshotIsAnAllocatedEmptyTextAndWordsChangeNothing) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    ASSERT_NE(lib.lm_lighting_snapshot, nullptr);
    // Registered before any other word is sent, so that a callback caused by one of them would be
    // counted.
    lib.lm_lighting_set_changed_callback(&OnLightingChanged);
    EXPECT_EQ(Take(lib, lib.lm_lighting_snapshot()), "");
    // Null word and null text are part of the check, as are a known word without a page and a
    // number that is not finite. None of them may change the empty snapshot or raise the count.
    lib.lm_lighting_command(nullptr, nullptr, 0);
    lib.lm_lighting_command("measure", "", 0);
    lib.lm_lighting_command("colourTolerance", "", std::numeric_limits<double>::infinity());
    lib.lm_lighting_close();
    EXPECT_EQ(Take(lib, lib.lm_lighting_snapshot()), "");
    EXPECT_EQ(g_changed.load(), 0);
    // Takes the callback away again before the scenario ends, as the other tests that register one
    // do too.
    lib.lm_lighting_set_changed_callback(nullptr);
  });
}

TEST(NativeLightingTest, TheQuitStopsTheLightingHostWithinItsLimit) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    lib.lm_lighting_open();
    // Opens the page and its flyout first, so that the quit has a running host to stop and is not
    // measured on an idle library.
    lib.lm_lighting_command("flyoutOpen", "", 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.lm_shutdown(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  });
}

TEST(NativeLightingTest, OpeningPublishesTheFirstRevisionOfAFreshPage) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // Recording starts before the page opens; otherwise the first announcement could be missed and
    // revision 1 would not be at the front of the texts.
    LightingCallbacks::Record(lib);
    lib.lm_lighting_open();
    ASSERT_TRUE(LightingCallbacks::WaitFor(1));
    Settle();
    const auto texts = LightingCallbacks::Texts();
    ASSERT_FALSE(texts.empty());
    std::string why;
    // Reads the front text, not the newest one: the expectations below describe the page as first
    // published, before later announcements changed it.
    const auto first = ReadSnapshotStrictly(texts.front(), why);
    ASSERT_TRUE(first.has_value()) << why;
    const boost::json::object& doc = *first;
    EXPECT_EQ(doc.at("revision").as_int64(), 1);
    // The mock lights choose the simulated source.
    EXPECT_EQ(doc.at("source").as_string(), "Simulated");
    EXPECT_EQ(doc.at("sources"), boost::json::array({"Camera", "Simulated"}));
    EXPECT_TRUE(doc.at("cameras").as_array().empty());
    EXPECT_TRUE(doc.at("selectedCameraId").is_null());
    EXPECT_FALSE(doc.at("flyoutReady").as_bool());
    EXPECT_TRUE(doc.at("regionEditorId").is_null());
    // Here -1 stands for no region selected; the regions themselves are numbered from 0 to 4.
    EXPECT_EQ(doc.at("selectedRegion").as_int64(), -1);
    EXPECT_TRUE(doc.at("discs").as_array().empty());
    EXPECT_TRUE(doc.at("trackedFace").is_null());
    EXPECT_FALSE(doc.at("hasProfile").as_bool());
    EXPECT_TRUE(doc.at("needsMeasurement").as_bool());
    EXPECT_EQ(doc.at("presets").as_array().size(), 7u);
    EXPECT_EQ(doc.at("cards").as_array().size(), 7u);
    EXPECT_EQ(doc.at("regions").as_array().size(), 5u);
    EXPECT_EQ(doc.at("measurementNotes").as_array().size(), 4u);
    EXPECT_EQ(doc.at("brightnessTolerancePercent").to_number<double>(), 10);
    EXPECT_EQ(doc.at("colourTolerancePercent").to_number<double>(), 10);
    // Every later callback announced the next revision.
    for (std::size_t i = 1; i < texts.size(); ++i) {
      const auto next = ReadSnapshotStrictly(texts[i], why);
      ASSERT_TRUE(next.has_value()) << why;
      EXPECT_EQ(next->at("revision").as_int64(), static_cast<std::int64_t>(i + 1));
    }
    lib.lm_lighting_set_changed_callback(nullptr);
  });
}

TEST(NativeLightingTest, FiftyToleranceWordsInABurstGiveFewSnapshotsWithTheLastValueLast) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    LightingCallbacks::Record(lib);
    lib.lm_lighting_open();
    ASSERT_TRUE(LightingCallbacks::WaitFor(1));
    Settle();
    const int before = LightingCallbacks::Count();
    // Sends the values 1 to 50 without a pause, so the page has to gather several words into one
    // snapshot to stay within the limit of 10 below.
    for (int i = 1; i <= 50; ++i) lib.lm_lighting_command("colourTolerance", "", i);
    EXPECT_TRUE(WaitForValue("colourTolerancePercent", 50));
    // Waits again after 50 has arrived, so that late announcements are counted too and an older
    // value published afterwards would be noticed.
    Settle();
    const int snapshots = LightingCallbacks::Count() - before;
    EXPECT_GE(snapshots, 1);
    EXPECT_LE(snapshots, 10);
    EXPECT_EQ(LastAnnounced().at("colourTolerancePercent").to_number<double>(), 50);
    lib.lm_lighting_set_changed_callback(nullptr);
  });
}

TEST(NativeLightingTest, AnUnknownWordIsLoggedAndStillPublishes) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    LightingCallbacks::Record(lib);
    lib.lm_lighting_open();
    ASSERT_TRUE(LightingCallbacks::WaitFor(1));
    Settle();
    const int before = LightingCallbacks::Count();
    // Differs from the known word measure only in its capital letter, so this also checks that
    // words are matched by exact case.
    lib.lm_lighting_command("Measure", "", 0);
    EXPECT_TRUE(LightingCallbacks::WaitFor(before + 1));
    lib.lm_lighting_set_changed_callback(nullptr);
    // The quit comes before the log search, so the search sees what was written up to the end of
    // the shutdown.
    EXPECT_EQ(lib.lm_shutdown(), 1);
    EXPECT_TRUE(LogsMention(c.folder, "Unknown Intelligent lighting command 'Measure'."));
  });
}

TEST(NativeLightingTest, NonFiniteNumbersForEveryWordLeaveTheSnapshotReadable) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    LightingCallbacks::Record(lib);
    lib.lm_lighting_open();
    lib.lm_lighting_command("flyoutOpen", "", 0);
    lib.lm_lighting_command("flyoutPreview", "", 1);
    // The width travels as text and the height as the number, so this sets a view of 640 by 360.
    lib.lm_lighting_command("flyoutSize", "640", 360);
    ASSERT_TRUE(LightingCallbacks::WaitFor(1));
    Settle();
    struct Word {
      const char* word;
      const char* text;
    };
    // The texts are mostly ones that fit their word, so that the number alone is at fault; the
    // entries with nan put a value that is not finite into the text as well.
    const Word words[] = {
        {"flyoutSize", "640"},
        {"flyoutSize", "nan"},
        {"selectRegion", ""},
        {"regionIntensity", "2"},
        {"regionTone", "Warm"},
        {"regionColour", "2:45"},
        {"regionColour", "2:nan"},
        {"intensity", ""},
        {"brightnessTolerance", ""},
        {"colourTolerance", ""},
        {"tone", "mock-rgbww"},
        {"brightness", "mock-rgbww"},
        {"activatePreset", "sunset"},
        {"chooseAll", ""},
        {"chooseLight", "mock-dimmer"},
        {"includeLight", "mock-dimmer"},
        {"holdCamera", ""},
        {"editBrightness", "mock-rgbww"},
        {"editHue", "mock-rgbww"},
        {"editKelvin", "mock-rgbww"},
        {"editSaturation", "mock-rgbww"},
        {"source", "nan"},
        {"refreshPreview", ""},
        {"cancelPresetApply", ""},
        {"flyoutPreview", ""},
    };
    for (const Word& w : words) {
      // Each of the 25 entries is sent with all three values, 75 commands in total.
      for (const double number : {kNaN, kInfinity, -kInfinity}) {
        lib.lm_lighting_command(w.word, w.text, number);
      }
    }
    // A finite value sent last marks the end of the burst: once 33 is announced, the page has
    // shown that it still takes words after the bad numbers.
    lib.lm_lighting_command("colourTolerance", "", 33);
    EXPECT_TRUE(WaitForValue("colourTolerancePercent", 33));
    Settle();
    EXPECT_EQ(TakeSnapshot(lib).at("colourTolerancePercent").to_number<double>(), 33);
    // Checks all texts since recording began, not just the last. JSON has no form for NaN or
    // infinity, so a value that slipped through even once would make its text unreadable for the
    // strict reader.
    for (const auto& text : LightingCallbacks::Texts()) {
      std::string why;
      EXPECT_TRUE(ReadSnapshotStrictly(text, why).has_value()) << why;
    }
    lib.lm_lighting_set_changed_callback(nullptr);
  });
}

// Waits until the last announced snapshot satisfies `done`.
bool WaitForSnapshot(const std::function<bool(const boost::json::object&)>& done,
                     std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // The predicate gets an empty object as long as nothing was announced. One that uses at()
    // without checking for this must run only after a first announcement, since at() throws on a
    // missing key.
    if (done(LastAnnounced())) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(NativeLightingTest, AfterMeasuringTwoLightsTheDiscsAndRegionsFollowTheWords) {
  // This scenario passes a longer limit of 90 s at its end, because the wait for the measurement
  // alone may take 40 s.
  RunScenario(
      kMockLights,
      [](ScenarioContext& c) {
        auto& lib = c.lib;
        LightingCallbacks::Record(lib);
        lib.lm_start_discovery();
        lib.lm_lighting_open();
        lib.lm_lighting_command("flyoutOpen", "", 0);
        lib.lm_lighting_command("flyoutPreview", "", 1);
        // The two lights named here are not the ones that end up measured: the discs checked
        // further down belong to mock-dimmer and mock-rgbww.
        lib.lm_lighting_command("includeLight", "mock-warm-panel", 0);
        lib.lm_lighting_command("includeLight", "mock-mixer", 0);
        ASSERT_TRUE(LightingCallbacks::WaitFor(1));
        Settle();
        lib.lm_lighting_command("measure", "", 0);
        // Both conditions are needed: the profile must be there and the measuring must be over.
        // The check for an empty object comes first because at() would throw on it.
        ASSERT_TRUE(WaitForSnapshot(
            [](const boost::json::object& doc) {
              return !doc.empty() && doc.at("hasProfile").as_bool() &&
                     !doc.at("isMeasuring").as_bool();
            },
            40s));
        Settle();

        // A size the invariant reading refuses places nothing; a valid one places a disc per
        // measured light inside it.
        lib.lm_lighting_command("flyoutSize", "400,5", 300);
        lib.lm_lighting_command("refreshReadings", "", 0);
        Settle();
        EXPECT_TRUE(LastAnnounced().at("discs").as_array().empty());
        lib.lm_lighting_command("flyoutSize", "400", 300);
        ASSERT_TRUE(WaitForSnapshot(
            [](const boost::json::object& doc) { return doc.at("discs").as_array().size() == 2; }));
        std::vector<std::string> ids;
        // Kept in a named variable so that the array stays alive for the whole loop; a temporary
        // in the loop header could be gone before the first disc is read.
        const auto placed = LastAnnounced();
        for (const auto& disc : placed.at("discs").as_array()) {
          const auto& d = disc.as_object();
          ids.emplace_back(d.at("id").as_string());
          EXPECT_GE(d.at("x").to_number<double>(), 0);
          EXPECT_LE(d.at("x").to_number<double>(), 400);
          EXPECT_GE(d.at("y").to_number<double>(), 0);
          EXPECT_LE(d.at("y").to_number<double>(), 300);
        }
        // Sorted because the order of the discs in the snapshot is not part of what is checked.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{"mock-dimmer", "mock-rgbww"}));

        // The outline face view has no adjustment points and leaves every disc where its light
        // projects, so a disc's place relative to the view's centre scales with the view; the
        // point form has at most one point per region the snapshot calls interactive.
        Settle();
        std::size_t interactive = 0;
        const auto settled = LastAnnounced();
        for (const auto& region : settled.at("regions").as_array())
          interactive += region.at("interactive").as_bool() ? 1 : 0;
        ASSERT_GT(interactive, 0u);
        const auto small = FaceItems(lib.lm_lighting_face, 400, 300);
        const auto large = FaceItems(lib.lm_lighting_face, 1600, 1200);
        EXPECT_EQ(CountKind(small, 3), 0u);
        EXPECT_EQ(CountKind(large, 3), 0u);
        std::map<int, std::array<float, 2>> small_discs;
        // Slots 1 and 2 hold the position and slot 12 the number under which a disc is found again
        // in the other view. Only items of kind 2 with 0 in slot 13 are compared.
        for (const auto& item : small) {
          if (item[0] == 2 && item[13] == 0)
            small_discs[static_cast<int>(item[12])] = {item[1], item[2]};
        }
        ASSERT_FALSE(small_discs.empty());
        std::size_t compared = 0;
        for (const auto& item : large) {
          if (item[0] != 2 || item[13] != 0) continue;
          // at() throws if the large view has a disc that the small one lacks; the count after the
          // loop catches the opposite case.
          const auto& at = small_discs.at(static_cast<int>(item[12]));
          // Offsets from the centre are divided by the view's height, on both axes. A disc at x =
          // 260 in the 400 by 300 view gives (260 - 200) / 300 = 0.2, so in the 1600 by 1200 view
          // it must lie at 800 + 0.2 * 1200 = 1040.
          EXPECT_NEAR((item[1] - 800) / 1200, (at[0] - 200) / 300, 1e-4) << item[12];
          EXPECT_NEAR((item[2] - 600) / 1200, (at[1] - 150) / 300, 1e-4) << item[12];
          ++compared;
        }
        EXPECT_EQ(compared, small_discs.size());
        const auto points = FaceItems(lib.lm_lighting_face_points, 400, 300);
        EXPECT_GE(CountKind(points, 3), 1u);
        EXPECT_LE(CountKind(points, 3), interactive);

        // Region numbers are truncated toward zero; outside 0 to 4 there is no region.
        struct Case {
          double number;
          std::int64_t region;
        };
        // Truncation turns -0.5 into 0, where rounding down would give -1. Neighbouring cases
        // expect different regions (2, 0, 4, -1, 1, -1), so from the second case on a wait cannot
        // be met by the snapshot of the case before; keep this when adding cases.
        for (const Case& k :
             {Case{2.9, 2}, Case{-0.5, 0}, Case{4.99, 4}, Case{5, -1}, Case{1, 1}, Case{-1, -1}}) {
          lib.lm_lighting_command("selectRegion", "", k.number);
          EXPECT_TRUE(WaitForSnapshot([&](const boost::json::object& doc) {
            return doc.at("selectedRegion").as_int64() == k.region;
          })) << k.number;
        }

        // A click on the face view over a region that a light serves selects it.
        lib.lm_lighting_command("selectRegion", "", -1);
        ASSERT_TRUE(WaitForSnapshot([](const boost::json::object& doc) {
          return doc.at("selectedRegion").as_int64() == -1;
        }));
        EXPECT_GT(lib.lm_lighting_face(0xFFFFFFFF, 0xFF3366FF, nullptr, 0, 400, 300), 0);
        float hand_x = -1, hand_y = -1;
        // Tries points 5 apart, row by row, until the result has the bit for the hand cursor.
        // Setting hand_x ends both loops; it starts at -1, which no tried point can equal.
        for (float y = 5; y < 300 && hand_x < 0; y += 5) {
          for (float x = 5; x < 400 && hand_x < 0; x += 5) {
            if ((lib.lm_lighting_face_input(0, 400, 300, x, y) & 2) != 0) {
              hand_x = x;
              hand_y = y;
            }
          }
        }
        ASSERT_GE(hand_x, 0) << "no region under the hand cursor";
        // The click is two calls, 1 and then 2, at the same point and with the same view size as
        // in the search.
        lib.lm_lighting_face_input(1, 400, 300, hand_x, hand_y);
        lib.lm_lighting_face_input(2, 400, 300, hand_x, hand_y);
        EXPECT_TRUE(WaitForSnapshot([](const boost::json::object& doc) {
          return doc.at("selectedRegion").as_int64() >= 0;
        }));

        // The quit during an apply spends at most about its 2 s on Looks.
        lib.lm_lighting_command("activatePreset", "daylight", 0);
        const auto quit = std::chrono::steady_clock::now();
        EXPECT_EQ(lib.lm_shutdown(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - quit, 5s);
      },
      std::chrono::seconds(90));
}

}  // namespace
}  // namespace lumora::testing

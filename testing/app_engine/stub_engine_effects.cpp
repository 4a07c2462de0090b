// The stub engine's effect catalogue: once a test adds an effect, the effect functions answer
// from this table (index by index) instead of the scripted answers.
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

namespace lumora::stub {
namespace {

// Each pair in points holds the time in first and the level in second, in the order the text
// listed them; nothing sorts them.
struct Effect {
  std::string id;
  std::string name;
  int32_t durationMs = 0;
  std::vector<std::pair<double, double>> points;
};

// mu guards both other fields. The flag on is kept apart from the list so that the functions know
// whether to answer from the table or from the script.
struct Catalogue {
  std::mutex mu;
  bool on = false;
  std::vector<Effect> effects;
};

// The function-local static is built on first use, and C++ makes that first use thread-safe. Every
// function here shares this one instance.
Catalogue& Effects() {
  static Catalogue c;
  return c;
}

// Runs `read` on the effect at `index` while the table is on; `fallback` answers otherwise.
template <class R, class Read>
R FromTable(const char* name, int32_t index, Read read) {
  Catalogue& c = Effects();
  {
    // The inner block ends the lock before Answer runs, so the scripted path never holds mu.
    std::lock_guard lock(c.mu);
    if (c.on) {
      // While the table is on, a bad index gives a null pointer or zero and does not fall back to
      // the script. With two effects, index 2 ends here.
      if (index < 0 || index >= static_cast<int32_t>(c.effects.size())) return R{};
      // The reader runs under the lock because a concurrent add may move the vector's elements. It
      // must return a value or a fresh copy, never a pointer into the effect.
      return read(c.effects[static_cast<size_t>(index)]);
    }
  }
  return Answer<R>(name);
}

// The caller owns the malloc'd copy and frees it. Empty text becomes null, so an effect without a
// name reads as null too.
char* Copy(const std::string& text) { return text.empty() ? nullptr : ::strdup(text.c_str()); }

}  // namespace
}  // namespace lumora::stub

using lumora::stub::Effect;
using lumora::stub::Effects;
using lumora::stub::FromTable;
using lumora::stub::Record;

extern "C" {

__attribute__((visibility("default"))) void lumora_stub_effects_clear(void);
__attribute__((visibility("default"))) void lumora_stub_effect_add(const char* id, const char* name,
                                                                   int32_t duration_ms,
                                                                   const char* points);

void lumora_stub_effects_clear(void) {
  auto& c = Effects();
  std::lock_guard lock(c.mu);
  c.effects.clear();
  c.on = false;
}

// points: "at:level,at:level,..." (empty for none); an empty id is answered as null.
void lumora_stub_effect_add(const char* id, const char* name, int32_t duration_ms,
                            const char* points) {
  Effect e{id ? id : "", name ? name : "", duration_ms, {}};
  std::string text = points ? points : "";
  size_t start = 0;
  // For "0:0.5,100:1" the first comma is at 5, so start moves to 6. The second search finds none,
  // end becomes 11, and start 12 ends the loop.
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    // An item without a colon is skipped, so "0:1,x,5:2" adds two points.
    if (const size_t colon = item.find(':'); colon != std::string::npos) {
      // strtod gives 0 where it finds no number, so "5:" becomes time 5 with level 0.
      e.points.emplace_back(std::strtod(item.substr(0, colon).c_str(), nullptr),
                            std::strtod(item.substr(colon + 1).c_str(), nullptr));
    }
    start = end + 1;
  }
  auto& c = Effects();
  // Parsing is done before the lock is taken. The flag and the new effect change under one lock,
  // so no reader sees one without the other.
  std::lock_guard lock(c.mu);
  c.on = true;
  c.effects.push_back(std::move(e));
}

int32_t lm_effect_count(void) {
  Record("lm_effect_count", {});
  auto& c = Effects();
  {
    std::lock_guard lock(c.mu);
    if (c.on) return static_cast<int32_t>(c.effects.size());
  }
  return lumora::stub::Answer<int32_t>("lm_effect_count");
}

char* lm_effect_id(int32_t index) {
  Record("lm_effect_id", {});
  return FromTable<char*>("lm_effect_id", index,
                          [](const Effect& e) { return lumora::stub::Copy(e.id); });
}

char* lm_effect_name(int32_t index) {
  Record("lm_effect_name", {});
  return FromTable<char*>("lm_effect_name", index,
                          [](const Effect& e) { return lumora::stub::Copy(e.name); });
}

int32_t lm_effect_duration_ms(int32_t index) {
  Record("lm_effect_duration_ms", {});
  return FromTable<int32_t>("lm_effect_duration_ms", index,
                            [](const Effect& e) { return e.durationMs; });
}

int32_t lm_effect_point_count(int32_t index) {
  Record("lm_effect_point_count", {});
  return FromTable<int32_t>("lm_effect_point_count", index,
                            [](const Effect& e) { return static_cast<int32_t>(e.points.size()); });
}

double lm_effect_point_at(int32_t index, int32_t point) {
  Record("lm_effect_point_at", {});
  return FromTable<double>("lm_effect_point_at", index, [point](const Effect& e) {
    // FromTable has checked the effect index and this checks the point index. A real point may
    // also be at 0.0, so callers need lm_effect_point_count to tell the two apart.
    return point >= 0 && point < static_cast<int32_t>(e.points.size())
               ? e.points[static_cast<size_t>(point)].first
               : 0.0;
  });
}

double lm_effect_point_level(int32_t index, int32_t point) {
  Record("lm_effect_point_level", {});
  return FromTable<double>("lm_effect_point_level", index, [point](const Effect& e) {
    return point >= 0 && point < static_cast<int32_t>(e.points.size())
               ? e.points[static_cast<size_t>(point)].second
               : 0.0;
  });
}

}  // extern "C"

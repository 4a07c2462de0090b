/*
 * Turns the Looks page's states, counts, readings and durations into the English text shown to the
 * user. The public functions keep nothing between calls; they share small helpers for rounding,
 * percent signs and lowercasing. Numbers pass through one fixed-point formatter, which swaps in
 * the user's decimal separator, and the only cached value is that separator, held per thread.
 * Longer texts are built from shorter ones: the plan and the time left reuse the seconds text, and
 * the headline appends the reason suffix.
 */
#include "engine/looks/page/intelligent_lighting_text.h"

#include <fmt/format.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

namespace lumora::looks {
namespace {

// Owns one locale object built from the user's environment for the given category, "C" when
// the environment names none or one that is not installed.
class UserLocale {
 public:
  // The empty name tells newlocale to read the environment, so the process-wide locale is neither
  // used nor changed. It returns null when the named locale can't be loaded.
  UserLocale(int mask) : locale_(newlocale(mask, "", static_cast<locale_t>(nullptr))) {
    if (locale_ == static_cast<locale_t>(nullptr))
      locale_ = newlocale(mask, "C", static_cast<locale_t>(nullptr));
  }
  ~UserLocale() {
    // The handle can still be null if the "C" attempt failed too, and freelocale must not be given
    // a null handle.
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

// Asks the locale itself for its radix text, which may be more than one byte long; a missing or
// empty answer falls back to a point.
std::string ReadDecimalSeparator() {
  const UserLocale locale(LC_NUMERIC_MASK);
  if (locale.get() == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, locale.get());
  return radix != nullptr && *radix != '\0' ? std::string(radix) : std::string(".");
}

// Building a locale costs far more than the text it formats (a snapshot formats about twenty
// numbers), so the separator is kept while the variables that choose the locale stay the same.
std::string DecimalSeparator() {
  // Joins the three variables into one comparison key. An unset variable and an empty one give the
  // same key.
  std::string key;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    if (const char* value = std::getenv(name)) key += value;
    // The line break keeps the positions apart: a value in LC_ALL gives "x\n\n\n", while the same
    // value in LANG gives "\n\nx\n", so moving it between variables still refreshes the entry.
    key += '\n';
  }
  // The variables' text, then the separator they give.
  thread_local std::optional<std::pair<std::string, std::string>> entry;
  // Each thread has its own entry, so no lock is needed. A changed variable replaces the entry at
  // the next call, without a restart.
  if (!entry || entry->first != key) entry.emplace(std::move(key), ReadDecimalSeparator());
  return entry->second;
}

// Fixed-point text with the user's decimal separator in place of the point.
std::string LocaleFixed(double value, int decimals) {
  // Without the L option fmt writes a plain point whatever the global locale is, so the search
  // below looks for just that character.
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // Text with zero decimals has no point, nor have "inf" and "nan", so whole numbers never look up
  // the locale.
  const auto point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, DecimalSeparator());
  return text;
}

// Whole number, halves away from zero; a negative zero reads as zero.
std::string WholeNumber(double value) { return LocaleFixed(std::round(value) + 0.0, 0); }

// Takes a fraction, not a percentage: 0.125 becomes 12.5 and reads "13%". -0.004 becomes -0.4,
// rounds to negative zero and reads "0%", because WholeNumber adds 0.0 to drop the sign.
std::string Percent(double fraction) { return WholeNumber(fraction * 100) + "%"; }

// Changes only ASCII letters and ignores the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string LowerInvariant(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// One decimal place, halves to the even neighbour, without a negative zero.
double RoundTenthEven(double value) { return std::nearbyint(value * 10) / 10 + 0.0; }

}  // namespace

std::string ToString(IntelligentLightingState state) {
  // Has no default label, so a compiler that checks enum switches can point out a state added
  // without a name.
  switch (state) {
    case IntelligentLightingState::Off:
      return "Off";
    case IntelligentLightingState::Measuring:
      return "Measuring";
    case IntelligentLightingState::Applying:
      return "Applying";
    case IntelligentLightingState::Applied:
      return "Applied";
    case IntelligentLightingState::Paused:
      return "Paused";
    case IntelligentLightingState::CannotReach:
      return "CannotReach";
  }
  // A value outside the enum reads as its number, so 42 gives "42".
  return std::to_string(static_cast<int>(state));
}

const std::vector<MeasurementNote>& IntelligentLightingText::MeasurementNotes() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
  static const std::vector<MeasurementNote> notes{
      {"Face the camera", "Keep facing your camera directly while measuring."},
      {"Your lights will flash",
       "Each light will turn on and off, and some may reach full brightness."},
      {"Spread your lights out",
       "Lights on different sides of your face allow additional customisation."},
      {"Leave the room as it is",
       "Keep ambient lighting steady while measuring, and don't move lamps or curtains."},
  };
  return notes;
}

std::string IntelligentLightingText::RegionName(FaceRegion region) {
  switch (region) {
    case FaceRegion::Forehead:
      return "Forehead";
    case FaceRegion::LeftCheek:
      return "Left cheek";
    case FaceRegion::RightCheek:
      return "Right cheek";
    case FaceRegion::Nose:
      return "Nose";
    case FaceRegion::Chin:
      return "Chin";
  }
  // As with the state names, an unknown region shows its number.
  return std::to_string(static_cast<int>(region));
}

std::string IntelligentLightingText::Reading(std::span<const util::Lab> colours,
                                             FaceRegion region) {
  const int index = static_cast<int>(region);
  // The region's numeric value is the index into the colours. The negative test must come first,
  // since a negative index cast to size_t would turn into a huge number. An empty or short span
  // gives "No reading" instead of a read past its end.
  if (index < 0 || static_cast<std::size_t>(index) >= colours.size()) return "No reading";
  const util::Lab& lab = colours[static_cast<std::size_t>(index)];
  // Halves go to the even tenth under the default rounding mode: 0.25 becomes 2.5, then 2, and
  // reads "0.2", while 0.75 becomes 7.5, then 8, and reads "0.8". -0.04 reads "0.0".
  return "L* " + LocaleFixed(RoundTenthEven(lab.L), 1) + "   a* " +
         LocaleFixed(RoundTenthEven(lab.A), 1) + "   b* " + LocaleFixed(RoundTenthEven(lab.B), 1);
}

std::string IntelligentLightingText::ReadingsLabel(
    std::optional<std::chrono::system_clock::time_point> wall_clock) {
  if (!wall_clock) return "Face readings";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(*wall_clock);
  std::tm local{};
  // Converts to the system's time zone and fills the caller's struct, unlike localtime, which
  // shares one static buffer.
  localtime_r(&seconds, &local);
  const UserLocale locale(LC_TIME_MASK);
  char buffer[64] = {};
  std::size_t length = 0;
  // "%X" is the locale's own time pattern. The process-wide locale is the fallback only when no
  // locale object could be made.
  if (locale.get() != static_cast<locale_t>(nullptr))
    length = strftime_l(buffer, sizeof buffer, "%X", &local, locale.get());
  else
    length = std::strftime(buffer, sizeof buffer, "%X", &local);
  // Uses the returned length and not the buffer's terminator: strftime returns 0 when the text
  // doesn't fit, and the buffer's contents are then unspecified.
  return "Last reading · " + std::string(buffer, length);
}

std::string IntelligentLightingText::InclusionName(const std::string& name) {
  return "Use " + name + " for Looks";
}

std::string IntelligentLightingText::BrightnessErrorText(double error) {
  return "Brightness error: " + Percent(error);
}

std::string IntelligentLightingText::StructureErrorText(double error) {
  return "Shadow error: " + Percent(error);
}

std::string IntelligentLightingText::ColourErrorText(double error) {
  return "Colour error: " + Percent(error);
}

std::string IntelligentLightingText::IntensityText(double percent) {
  return WholeNumber(percent) + "%";
}

std::string IntelligentLightingText::ToneName(const std::string& name, ColourKind kind) {
  // Every kind other than Hue reads as colour temperature. Only the tone word is lowercased; the
  // light's name keeps its capitals.
  return name + " " + LowerInvariant(kind == ColourKind::Hue ? "Hue" : "Colour temperature");
}

std::int32_t IntelligentLightingText::RoundSeconds(core::Duration duration) {
  const double s = std::chrono::duration<double>(duration).count();
  double rounded = 0;
  if (!(s >= 10))
    rounded = std::ceil(s);
  else
    rounded = std::round(s / 5) * 5;
  // Zero and negative durations become 1, so the result is always at least one second. The negated
  // comparison would catch NaN as well.
  if (!(rounded >= 1)) return 1;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  // The limit is tested before the cast, because converting a double that is out of range for
  // int32 is undefined behaviour.
  return rounded >= kMax ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(rounded);
}

std::string IntelligentLightingText::AboutSeconds(std::int32_t seconds) {
  if (seconds == 1) return "About 1 second";
  return "About " + std::to_string(seconds) + " seconds";
}

std::string IntelligentLightingText::SecondsLeft(std::int32_t seconds) {
  return AboutSeconds(seconds) + " left";
}

// `names` lists the lights that don't reach the face. With none reaching, the first sentence says
// it all and the names are ignored.
std::string IntelligentLightingText::MeasurementSummary(std::int32_t reaching,
                                                        std::span<const std::string> names) {
  if (reaching == 0) return "None of your lights reach your face.";
  const std::string head = reaching == 1 ? std::string("1 light reaches your face.")
                                         : std::to_string(reaching) + " lights reach your face.";
  // At most two names are spelled out, in the order given. Three names need their own case for the
  // singular "1 other".
  switch (names.size()) {
    case 0:
      return head;
    case 1:
      return head + " " + names[0] + " doesn't.";
    case 2:
      return head + " " + names[0] + " and " + names[1] + " don't.";
    case 3:
      return head + " " + names[0] + ", " + names[1] + " and 1 other don't.";
    default:
      // Five names give two spelled out and 5 - 2 = 3 others.
      return head + " " + names[0] + ", " + names[1] + " and " + std::to_string(names.size() - 2) +
             " others don't.";
  }
}

std::string IntelligentLightingText::PresetUnavailable(PresetShortfall shortfall) {
  switch (shortfall) {
    case PresetShortfall::NothingReaches:
      return "None of your lights reach your face.";
    case PresetShortfall::NeedsWhite:
      return "Needs a white light that reaches your face.";
    case PresetShortfall::NeedsWarmWhite:
      return "Needs a warm white light.";
    case PresetShortfall::NeedsCoolWhite:
      return "Needs a cool white light.";
    case PresetShortfall::NeedsColourPair:
      return "Needs a colour light on each side of your face.";
    case PresetShortfall::NeedsFrontOrPair:
      return "Needs a light in front of you or lights on both sides.";
    case PresetShortfall::NeedsColourFrontOrPair:
      return "Needs a colour light in front of you or on both sides.";
    case PresetShortfall::NeedsCoolSide:
      return "Needs a cool light on one side of your face.";
    case PresetShortfall::NeedsCoolKeySide:
      return "Needs a cool light on that side.";
    case PresetShortfall::None:
      break;
  }
  // None and values outside the enum both end here with an empty text.
  return {};
}

std::string IntelligentLightingText::StoppedByChange(const std::string& name) {
  return "Paused: " + name + " was changed.";
}

std::string IntelligentLightingText::Headline(IntelligentLightingState state,
                                              LightingActivityReason reason,
                                              const std::optional<std::string>& look_name,
                                              bool edited) {
  switch (state) {
    case IntelligentLightingState::Off:
      return "Choose a look";
    case IntelligentLightingState::Measuring:
      return "Measuring";
    case IntelligentLightingState::Applying:
      // A look without a name is called "Custom" here and in the applied state.
      return "Applying " + look_name.value_or("Custom") + "…";
    case IntelligentLightingState::Applied:
      // Returns before `edited` is read, so an unnamed look never shows "Edited".
      if (!look_name) return "Custom";
      return *look_name + (edited ? " · Edited" : " applied");
    case IntelligentLightingState::Paused:
      return "Paused" + ReasonSuffix(IntelligentLightingState::Paused, reason);
    case IntelligentLightingState::CannotReach:
      break;
  }
  // Shared by CannotReach and values outside the enum. ReasonSuffix gets the real state, so an
  // unknown one adds no reason.
  return "Can't reach" + ReasonSuffix(state, reason);
}

std::string IntelligentLightingText::ReasonSuffix(IntelligentLightingState state,
                                                  LightingActivityReason reason) {
  // While paused, Autotune is the only reason that gets words; the others leave the bare "Paused".
  if (state == IntelligentLightingState::Paused)
    return reason == LightingActivityReason::Autotune ? ": Autotune is on" : "";
  if (state != IntelligentLightingState::CannotReach) return {};
  switch (reason) {
    case LightingActivityReason::NeedsMeasurement:
      return ": lights not measured";
    case LightingActivityReason::CameraChanged:
      return ": camera changed";
    case LightingActivityReason::ResponseChanged:
      return ": lights changed since measuring";
    case LightingActivityReason::NoLightReachesFace:
      return ": no lights reach your face";
    case LightingActivityReason::TooBright:
      return ": your face is too bright for the camera";
    case LightingActivityReason::CameraAccessDenied:
      return ": camera access is off";
    // Reasons without wording, such as LightsAtFull, leave the headline at "Can't reach".
    default:
      return {};
  }
}

std::string IntelligentLightingText::ActionLabel(IntelligentLightingAction action) {
  switch (action) {
    case IntelligentLightingAction::TurnOffAutotune:
      return "Turn off Autotune";
    case IntelligentLightingAction::RefreshMeasurements:
      return "Refresh measurements";
    case IntelligentLightingAction::None:
      break;
  }
  return {};
}

std::string IntelligentLightingText::MeasuringHeadline(const std::optional<MeasuringLight>& light) {
  if (!light) return "Measuring room lighting";
  return (light->Checking ? "Checking " : "Measuring ") + light->Name;
}

std::string IntelligentLightingText::MeasuringDetail(const std::optional<MeasuringLight>& light,
                                                     const std::string& remaining) {
  // `remaining` is a finished text such as "About 5 seconds left". It follows a bullet, so its
  // capital is lowered; an empty one drops the bullet too.
  const std::string tail = remaining.empty() ? std::string() : " • " + LowerInvariant(remaining);
  if (!light) return "Keep facing the camera" + tail;
  return "Keep facing the camera • Light " + std::to_string(light->Number) + " of " +
         std::to_string(light->Count) + tail;
}

std::string IntelligentLightingText::MeasurementPlan(std::int32_t included, std::int32_t eligible,
                                                     std::int32_t seconds) {
  // Comes before the partial count, which would otherwise read "0 of 3 lights".
  if (included == 0) return "No lights to measure";
  std::string count;
  // The partial count is tested first, so 1 of 3 reads "1 of 3 lights"; one out of one reads "1
  // light", and three out of three "All 3 lights".
  if (included < eligible)
    count = std::to_string(included) + " of " + std::to_string(eligible) + " lights";
  else if (eligible == 1)
    count = "1 light";
  else
    count = "All " + std::to_string(eligible) + " lights";
  return count + " • " + LowerInvariant(AboutSeconds(seconds));
}

}  // namespace lumora::looks

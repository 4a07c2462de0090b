/*
 * Checks how a lighting profile is stored as JSON and read back, along with the small lookups and
 * roundings the profile rests on. Many tests take a fresh FullProfile() from the fixture, change
 * one thing and compare what comes out. The document cases turn the profile into text, edit the
 * parsed text, serialise it again and hand it to FromJson, so a refusal can be put down to that
 * one edit. The remaining tests work on values in memory: marking for a look, lookup by id, camera
 * matching, capabilities, colour buckets and measured times. No state passes between tests.
 */
#include "engine/looks/lighting_profile.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>

#include "engine/base/json/json_error.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace lumora::looks {
namespace {

using namespace testing;
namespace bj = boost::json;

// ForPreset takes and returns shared pointers, and its tests compare addresses, so the profile has
// to sit behind one before the first call.
ProfilePtr Shared(LightingProfile p) {
  return std::make_shared<const LightingProfile>(std::move(p));
}

// The profile as it reads back: in-memory members cleared.
LightingProfile Stored(LightingProfile p) {
  std::vector<InfluencePtr> lights;
  // Copying a profile copies only the pointers, and the influences behind them are const and
  // shared with the caller's profile. Each is therefore duplicated before it is cleared; the
  // original keeps its in-memory values.
  for (const auto& l : *p.Lights) {
    auto copy = std::make_shared<LightInfluence>(*l);
    copy->CycleColourScales.clear();
    copy->ForColourPreset = false;
    lights.push_back(copy);
  }
  p.Lights = lights;
  return p;
}

TEST(LightingProfileJsonTest, FullProfileReadsBackEqualButForMemoryOnlyMembers) {
  LightingProfile profile = FullProfile();
  // The first light gets both memory-only members set, so the round trip has something to lose.
  // With a plain fixture profile the test would pass even if these members were written out.
  auto marked = std::make_shared<LightInfluence>(*(*profile.Lights)[0]);
  marked->CycleColourScales = {LightColourScale{Hue(10), 1.5}};
  marked->ForColourPreset = true;
  (*profile.Lights)[0] = marked;

  const std::string text = profile.ToJson();
  const ProfilePtr read = LightingProfile::FromJson(text);
  ASSERT_NE(read, nullptr) << text;
  // Both members take part in equality, so the expected side has to go through Stored first. The
  // two profiles hold different influence objects, which means this comparison goes by value and
  // not by pointer.
  EXPECT_EQ(*read, Stored(profile));
  EXPECT_TRUE((*read->Lights)[0]->CycleColourScales.empty());
  EXPECT_FALSE((*read->Lights)[0]->ForColourPreset);
  EXPECT_FALSE(read->Find("white-1")->Direction.has_value());
  EXPECT_FALSE(read->RequiresCameraCalibration());
  // Writing the read profile again must give the same text, so nothing is lost, reordered or
  // reformatted in one pass through the reader.
  EXPECT_EQ(read->ToJson(), text);
}

TEST(LightingProfileJsonTest, TextIsCompactInTableOrderWithItsForms) {
  const std::string text = FullProfile().ToJson();
  // Finds a line break, a tab, or a space right after a comma, colon or opening bracket. The
  // search covers string values too, so a fixture name containing a comma and a space would fail
  // here although the layout is compact.
  EXPECT_FALSE(std::regex_search(text, std::regex(R"([\n\t]|[,:{\[] )"))) << text;
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("{\"Version\":2,\"Source\":\"Camera\",\"MeasuredAt\":", 0), 0u);
  const std::vector<std::string> order = {"\"Version\"",
                                          "\"Source\"",
                                          "\"MeasuredAt\"",
                                          "\"Ambient\"",
                                          "\"Noise\"",
                                          "\"HeadYawDegrees\"",
                                          "\"HeadPitchDegrees\"",
                                          "\"Lights\"",
                                          "\"Camera\"",
                                          "\"SubjectReference\"",
                                          "\"ReferenceStatistics\"",
                                          "\"ExposureBasis\":\"StepScaled\""};
  std::size_t at = 0;
  // Each search starts where the previous key was found, which is what proves the order. It also
  // keeps "Camera" from matching the value of "Source": by then the search has already moved on to
  // "Lights".
  for (const auto& key : order) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  // The shared writer escapes '+' as \u002B; the value is what counts.
  EXPECT_EQ(bj::parse(text).at("MeasuredAt").as_string(), "2026-08-17T22:23:20.1234567+01:30");
  LightingProfile rounder = FullProfile();
  // The fraction here is 1'230'000 ticks of 100 ns, or 0.1230000 s. It is written as .123, so
  // trailing zeros are dropped, and the shorter text must still read back to the same time.
  rounder.MeasuredAt.Utc = TickTime(Ticks(17'870'000'001'230'000LL));
  const std::string rounder_text = rounder.ToJson();
  EXPECT_EQ(bj::parse(rounder_text).at("MeasuredAt").as_string(), "2026-08-17T22:23:20.123+01:30");
  EXPECT_EQ(LightingProfile::FromJson(rounder_text)->MeasuredAt, rounder.MeasuredAt);
  // Enumerations do not share one stored form: ColourKind, Source and ExposureBasis are written by
  // name, Contribution and State as numbers. Changing either form alters the text of stored
  // profiles.
  EXPECT_NE(text.find("\"ColourKind\":\"Hue\""), std::string::npos);
  EXPECT_NE(text.find("\"ColourKind\":\"Kelvin\""), std::string::npos);
  EXPECT_NE(text.find("\"Contribution\":1,"), std::string::npos);
  EXPECT_NE(text.find("\"State\":4,"), std::string::npos);
  // IsFixed and BothFixed are computed by methods but still appear in the text. The reader does
  // not take them back, as the case with extra members shows.
  EXPECT_NE(text.find("\"IsFixed\":true"), std::string::npos);
  EXPECT_NE(text.find("\"BothFixed\":false"), std::string::npos);
  EXPECT_NE(text.find("\"Control\":0"), std::string::npos);
  EXPECT_NE(text.find("\"Tones\":["), std::string::npos);
  EXPECT_NE(text.find("\"Contrast\":"), std::string::npos);
  EXPECT_NE(text.find("\"Direction\":null"), std::string::npos);
  EXPECT_NE(text.find("null,{\"ShadowY\""), std::string::npos);  // absent statistics entry
  // Colours carry R, G and B only.
  EXPECT_FALSE(std::regex_search(text, std::regex(R"("B":[^,}]*,"Y")")));
  EXPECT_EQ(text.find("CycleColourScales"), std::string::npos);
  EXPECT_EQ(text.find("ForColourPreset"), std::string::npos);
  EXPECT_EQ(text.find("RequiresCameraCalibration"), std::string::npos);
}

TEST(MeasuredTimeTest, FormsWithOffsetAndUpToSevenDigits) {
  const MeasuredTime seven = FullProfile().MeasuredAt;
  EXPECT_EQ(seven.ToString(), "2026-08-17T22:23:20.1234567+01:30");
  // An offset of -300 minutes moves the local clock to 15:53:20 and is written -05:00, while Utc
  // itself holds 20:53:20.
  MeasuredTime trailing{TickTime(Ticks(17'870'000'001'200'000LL)), std::chrono::minutes(-300)};
  EXPECT_EQ(trailing.ToString(), "2026-08-17T15:53:20.12-05:00");
  // With no fraction the decimal point goes as well, and a zero offset is spelled +00:00. The
  // parser below refuses the Z form.
  MeasuredTime whole{TickTime(Ticks(17'870'000'000'000'000LL)), std::chrono::minutes(0)};
  EXPECT_EQ(whole.ToString(), "2026-08-17T20:53:20+00:00");
  for (const MeasuredTime& t : {seven, trailing, whole}) {
    EXPECT_EQ(MeasuredTime::Parse(t.ToString()), t) << t.ToString();
  }
  // UtcTicks counts from an earlier origin than Utc: the constant is 719,162 days in 100 ns ticks,
  // the span from the start of year 1 to 1970. The +01:30 offset takes no part in the sum.
  EXPECT_EQ(seven.UtcTicks(), 17'870'000'001'234'567LL + 621'355'968'000'000'000LL);
  // In turn: eight fraction digits, Z for the offset, no offset, no time, and no seconds. Seconds
  // and a numeric offset are required; the fraction may be left out but not exceed seven digits.
  for (const char* bad : {"2026-08-18T00:36:40.12345678+00:00", "2026-08-18T00:36:40Z",
                          "2026-08-18T00:36:40", "2026-08-18", "2026-08-18T00:36+00:00"}) {
    EXPECT_FALSE(MeasuredTime::Parse(bad).has_value()) << bad;
  }
}

// One edit of the stored document of the full profile, and what the reader must make of it.
struct DocumentCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(bj::object&)> edit;
  bool accepted;
  // Runs only when a profile came back, so refused cases leave it empty.
  std::function<void(const LightingProfile&)> check = nullptr;
};

// Returns a reference into the document, so assignments through it change the text that is later
// serialised. The index is not checked: light i must exist in the fixture profile.
bj::object& Light(bj::object& doc, std::size_t i) {
  return doc["Lights"].as_array()[i].as_object();
}
bj::object& Sample0(bj::object& doc) {
  return Light(doc, 0)["Responses"].as_array()[0].as_object();
}

class ProfileDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ProfileDocumentTest, RefusedOrRepaired) {
  bj::value doc = bj::parse(FullProfile().ToJson());
  GetParam().edit(doc.as_object());
  // Boost.JSON keeps a double recognisable as one when it writes it, so a Version of 2.0 does not
  // reach the reader as the integer 2. The case with a fractional version depends on this.
  const std::string text = bj::serialize(doc);
  const ProfilePtr read = LightingProfile::FromJson(text);
  // An assertion rather than an expectation: on a mismatch the test stops here and prints the
  // edited document, and the case's own check is not run.
  ASSERT_EQ(read != nullptr, GetParam().accepted) << text;
  if (read && GetParam().check) GetParam().check(*read);
}

// A version 1 document without the two learned members. The reader must fill them in with a factor
// of 1 and an empty list instead of refusing the profile.
const auto kLearnedAndScalesMissing = [](bj::object& d) {
  d["Version"] = 1;
  for (auto& l : d["Lights"].as_array()) {
    l.as_object().erase("LearnedScale");
    l.as_object().erase("ColourScales");
  }
};

// The cases draw the line between repair and refusal. Null ColourScales, a colour scale outside
// 0.5 to 2 and a LearnedScale of 0 are repaired and the rest of the profile survives; a
// LearnedScale of 2.5, a repeated light id or a broken curve costs the whole profile.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileDocumentTest,
    ::testing::Values(
        DocumentCase{"Version1WithoutLearnedScaleOrColourScales", kLearnedAndScalesMissing, true,
                     [](const LightingProfile& p) {
                       // The profile in memory carries the current version, not the 1 that stood
                       // in the document.
                       EXPECT_EQ(p.Version, 2);
                       for (const auto& l : *p.Lights) {
                         EXPECT_EQ(l->LearnedScale, 1);
                         // A failed assertion leaves only this lambda, which is allowed because it
                         // returns nothing. It keeps the next line from dereferencing an absent
                         // list.
                         ASSERT_TRUE(l->ColourScales.has_value());
                         EXPECT_TRUE(l->ColourScales->empty());
                       }
                     }},
        DocumentCase{"ColourScalesNullRepairedToEmpty",
                     [](bj::object& d) { Light(d, 1)["ColourScales"] = nullptr; }, true,
                     [](const LightingProfile& p) {
                       EXPECT_TRUE((*p.Lights)[1]->ColourScales->empty());
                     }},
        DocumentCase{"ColourScaleAboveTwoDropped",
                     [](bj::object& d) {
                       Light(d, 0)["ColourScales"].as_array()[0].as_object()["Scale"] = 2.5;
                     },
                     true,
                     [](const LightingProfile& p) {
                       // Only the offending entry goes. The list ends up empty because the
                       // fixture's first light has a single colour scale.
                       EXPECT_TRUE((*p.Lights)[0]->ColourScales->empty());
                     }},
        DocumentCase{"ColourScaleBelowHalfDropped",
                     [](bj::object& d) {
                       Light(d, 0)["ColourScales"].as_array()[0].as_object()["Scale"] = 0.49;
                     },
                     true,
                     [](const LightingProfile& p) {
                       EXPECT_TRUE((*p.Lights)[0]->ColourScales->empty());
                     }},
        DocumentCase{"ColourScaleOfTwoKept",
                     [](bj::object& d) {
                       // The upper limit belongs to the allowed range: 2 is kept, where 2.5 above
                       // was dropped.
                       Light(d, 0)["ColourScales"].as_array()[0].as_object()["Scale"] = 2;
                     },
                     true,
                     [](const LightingProfile& p) {
                       EXPECT_EQ((*p.Lights)[0]->ColourScales->at(0)->Scale, 2);
                     }},
        DocumentCase{"LearnedScaleZeroRepairedAtSecondLight",
                     [](bj::object& d) { Light(d, 1)["LearnedScale"] = 0; }, true,
                     [](const LightingProfile& p) { EXPECT_EQ((*p.Lights)[1]->LearnedScale, 1); }},
        DocumentCase{"LearnedScaleOutsideRange",
                     [](bj::object& d) { Light(d, 1)["LearnedScale"] = 2.5; }, false},
        DocumentCase{"DuplicateLightId",
                     [](bj::object& d) { Light(d, 1)["LightId"] = "colour-1"; }, false},
        DocumentCase{"BlankLightId", [](bj::object& d) { Light(d, 1)["LightId"] = "  "; },
                     false},
        DocumentCase{"WrongCaseLightIdReadsAbsent",
                     [](bj::object& d) {
                       auto& l = Light(d, 0);
                       l["lightId"] = l["LightId"];
                       // Member names are matched with their exact case. Once the proper name is
                       // gone, the light counts as having no id, and that refuses the profile.
                       l.erase("LightId");
                     },
                     false},
        DocumentCase{"NullLightEntry",
                     [](bj::object& d) { d["Lights"].as_array()[1] = nullptr; }, false},
        DocumentCase{"LightsNull", [](bj::object& d) { d["Lights"] = nullptr; }, false},
        DocumentCase{"TwoColourScalesInOneBucket",
                     [](bj::object& d) {
                       // Hues 101 and 102 both round to 100 in steps of 5 degrees (20.2 and 20.4
                       // steps both give 20). Two scales under one key would leave it open which
                       // applies, so the document is refused.
                       auto& scales = Light(d, 0)["ColourScales"].as_array();
                       scales[0].as_object()["Output"].as_object()["HueDegrees"] = 101;
                       // A separate copy, so the first entry keeps 101 and appending to the array
                       // cannot disturb the value being added.
                       bj::value second = scales[0];
                       second.as_object()["Output"].as_object()["HueDegrees"] = 102;
                       scales.push_back(second);
                     },
                     false},
        DocumentCase{"TwoTemperatureScalesInOneBucket",
                     [](bj::object& d) {
                       bj::object out{{"Mode", "white"}, {"TemperatureK", 4020}};
                       bj::object out2{{"Mode", "white"}, {"TemperatureK", 3960}};
                       // 4020 K and 3960 K both fall into the 4000 K bucket. The factors 1.1 and
                       // 1.2 lie within range, so neither entry is dropped beforehand and the
                       // clash remains.
                       Light(d, 1)["ColourScales"] =
                           bj::array{bj::object{{"Output", out}, {"Scale", 1.1}},
                                     bj::object{{"Output", out2}, {"Scale", 1.2}}};
                     },
                     false},
        DocumentCase{"CameraSourceWithoutCamera", [](bj::object& d) { d["Camera"] = nullptr; },
                     true,
                     [](const LightingProfile& p) {
                       // A camera profile without camera data is still readable, but it asks for
                       // calibration and matches no camera, not even the fixture's own identity.
                       EXPECT_TRUE(p.RequiresCameraCalibration());
                       EXPECT_FALSE(p.MatchesCamera(Camera().Identity));
                     }},
        DocumentCase{"SimulatedWithoutCamera",
                     [](bj::object& d) {
                       d["Camera"] = nullptr;
                       // Source is written by name but may be read as a number; 1 is Simulated.
                       // Such a profile needs no camera data, and it matches when no identity is
                       // given.
                       d["Source"] = 1;
                     },
                     true,
                     [](const LightingProfile& p) {
                       EXPECT_FALSE(p.RequiresCameraCalibration());
                       EXPECT_TRUE(p.MatchesCamera(std::nullopt));
                     }},
        DocumentCase{"KnotsNotStrictlyIncreasing",
                     [](bj::object& d) { Light(d, 0)["KnotBrightness"] = bj::array{0, 20, 20}; },
                     false},
        DocumentCase{"KnotAboveMaxBrightness",
                     [](bj::object& d) { Light(d, 0)["KnotBrightness"] = bj::array{0, 50, 101}; },
                     false},
        DocumentCase{"KnotRowDecreases",
                     [](bj::object& d) {
                       // A row may not fall as brightness rises; here it drops from 0.06 to 0.05.
                       Light(d, 0)["KnotDeltaY"].as_array()[2] = bj::array{0, 0.06, 0.05};
                     },
                     false},
        DocumentCase{"KnotRowShort",
                     [](bj::object& d) {
                       // The two values are in order by themselves, so the refusal is for the
                       // length: a row needs a value for every knot.
                       Light(d, 1)["KnotDeltaY"].as_array()[4] = bj::array{0, 0.06};
                     },
                     false},
        DocumentCase{"BothKnotArraysEmpty",
                     [](bj::object& d) {
                       // Both lists are emptied together, and a light without any knots is
                       // accepted.
                       Light(d, 0)["KnotBrightness"] = bj::array{};
                       Light(d, 0)["KnotDeltaY"] = bj::array{};
                     },
                     true},
        DocumentCase{"SampleAboveMaxBrightness",
                     [](bj::object& d) { Sample0(d)["Brightness"] = 100.5; }, false},
        DocumentCase{"SampleConfidenceAboveOne",
                     [](bj::object& d) { Sample0(d)["Confidence"] = 1.5; }, false},
        DocumentCase{"SampleOutputKelvinAndHue",
                     [](bj::object& d) { Sample0(d)["Output"].as_object()["TemperatureK"] = 3000; },
                     false},
        DocumentCase{"SampleOutputModeOfNoTone",
                     [](bj::object& d) { Sample0(d)["Output"].as_object()["Mode"] = "disco"; },
                     false},
        DocumentCase{"StatisticsOutOfOrder",
                     [](bj::object& d) {
                       // At 0.3 ShadowY breaks the order that the figures of one statistics entry
                       // have to keep.
                       d["ReferenceStatistics"].as_array()[0].as_object()["ShadowY"] = 0.3;
                     },
                     false},
        DocumentCase{"SubjectReferenceOfFour",
                     [](bj::object& d) { d["SubjectReference"].as_array().pop_back(); }, false},
        DocumentCase{"CameraFrameRateDenominatorZero",
                     [](bj::object& d) {
                       d["Camera"].as_object()["Identity"].as_object()["FrameRateDenominator"] = 0;
                     },
                     false},
        DocumentCase{"CameraControlStateUndefined",
                     [](bj::object& d) {
                       // State is stored as a number, so being an integer is not enough: 9 belongs
                       // to no defined state and refuses the profile.
                       d["Camera"].as_object()["Controls"].as_object()["Exposure"].as_object()
                           ["State"] = 9;
                     },
                     false},
        DocumentCase{"ColourKindByNumber",
                     [](bj::object& d) { Light(d, 0)["ColourKind"] = 2; }, true,
                     [](const LightingProfile& p) {
                       // ColourKind is read from its number as well as its name, 2 being Hue.
                       // Contribution is stricter: its name is refused in a case below.
                       EXPECT_EQ((*p.Lights)[0]->ColourKind, ColourKind::Hue);
                     }},
        DocumentCase{"ColourKindUnknownName",
                     [](bj::object& d) { Light(d, 0)["ColourKind"] = "Rainbow"; }, false},
        DocumentCase{"ExposureBasisUnknownName",
                     [](bj::object& d) { d["ExposureBasis"] = "stepscaled"; }, false},
        DocumentCase{"ContributionByName",
                     [](bj::object& d) { Light(d, 0)["Contribution"] = "Contributing"; }, false},
        DocumentCase{"VersionWithFraction", [](bj::object& d) { d["Version"] = 2.0; }, false},
        DocumentCase{"WidthWithFraction",
                     [](bj::object& d) {
                       // Whole-number members are neither rounded nor cut: 1280.5 refuses the
                       // profile.
                       d["Camera"].as_object()["Identity"].as_object()["Width"] = 1280.5;
                     },
                     false},
        DocumentCase{"Version3", [](bj::object& d) { d["Version"] = 3; }, false},
        DocumentCase{"NullNoise", [](bj::object& d) { d["Noise"] = nullptr; }, false},
        DocumentCase{"NullColourInArray",
                     [](bj::object& d) { d["Ambient"].as_array()[2] = nullptr; }, false},
        DocumentCase{"NumberInString", [](bj::object& d) { d["Noise"] = "0.003"; }, false},
        DocumentCase{"ExtraMembersAtEveryLevel",
                     [](bj::object& d) {
                       // Unknown members are passed over at each of these levels. So are members
                       // the writer derives, even with a wrong type: Tones as null and BothFixed
                       // as 7 change nothing in the result.
                       d["Extra"] = 1;
                       Light(d, 0)["Extra"] = bj::array{1, 2};
                       Sample0(d)["Extra"] = "x";
                       d["Ambient"].as_array()[0].as_object()["Y"] = 0.5;
                       Light(d, 1)["Capabilities"].as_object()["Tones"] = nullptr;
                       d["Camera"].as_object()["Controls"].as_object()["BothFixed"] = 7;
                     },
                     true,
                     [](const LightingProfile& p) { EXPECT_EQ(p, FullProfile()); }},
        DocumentCase{"MeasuredAtWithoutOffset",
                     [](bj::object& d) { d["MeasuredAt"] = "2026-08-18T00:36:40"; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightingProfileJsonTest, UnreadableTextsGiveNone) {
  // Some of these are valid JSON of the wrong kind, and one is an object that lacks nearly every
  // member. All must end in a null result, not an exception.
  for (const char* text : {"", "null", "[]", "{", "{\"Version\":2}", "nonsense", "2"}) {
    EXPECT_EQ(LightingProfile::FromJson(text), nullptr) << text;
  }
}

TEST(LightingProfileJsonTest, NonFiniteNumberIsNotWritten) {
  LightingProfile p = FullProfile();
  // JSON has no form for NaN. Writing reports this by throwing, unlike reading, which returns
  // null, so code that stores a profile has to expect the exception.
  p.Noise = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(p.ToJson(), json::JsonError);
}

TEST(LightingProfileTest, ForPresetMarksOnlyForColourLooks) {
  const ProfilePtr profile = Shared(FullProfile());
  // Pointer equality: for a look that is not a colour look no copy is made at all.
  EXPECT_EQ(LightingProfile::ForPreset(profile, "daylight"), profile);
  const ProfilePtr sunset = LightingProfile::ForPreset(profile, "sunset");
  ASSERT_NE(sunset, profile);
  for (const auto& l : *sunset->Lights) EXPECT_TRUE(l->ForColourPreset);
  // The shared influences of the source must stay unmarked, so marking has to copy each influence
  // and not only the profile around it.
  for (const auto& l : *profile->Lights) EXPECT_FALSE(l->ForColourPreset);
  // The mark does not record which look it was made for, so a profile marked for one colour look
  // serves another without a new copy.
  EXPECT_EQ(LightingProfile::ForPreset(sunset, "chroma"), sunset);
}

TEST(LightingProfileTest, FindAndMatchesCamera) {
  const LightingProfile p = FullProfile();
  // Find hands out the stored pointer itself, not an equal copy, and compares ids with their case.
  EXPECT_EQ(p.Find("white-1"), (*p.Lights)[1]);
  EXPECT_EQ(p.Find("WHITE-1"), nullptr);
  CameraCaptureIdentity id = *Camera().Identity;
  EXPECT_TRUE(p.MatchesCamera(id));
  // The frame rate is part of the identity, so the same camera running at another rate does not
  // match the profile.
  id.FrameRateDenominator = 1000;
  EXPECT_FALSE(p.MatchesCamera(id));
  EXPECT_FALSE(p.MatchesCamera(std::nullopt));
}

TEST(LightingProfileTest, SameCapabilitiesComparesEffectiveTones) {
  core::LightCapabilities derived = ColourCaps();
  core::LightCapabilities explicit_tones = ColourCaps();
  // One side leaves its tones to be derived, the other lists the same tones explicitly. Comparing
  // the members one by one would call them different; what counts is what Tones() returns.
  explicit_tones.ExplicitTones =
      std::make_shared<const std::vector<core::ToneOption>>(derived.Tones());
  EXPECT_TRUE(LightingProfile::SameCapabilities(derived, explicit_tones));
  core::LightCapabilities fewer = ColourCaps();
  // Keeps the first tone only, which differs from the derived list as long as that list holds more
  // than one.
  fewer.ExplicitTones =
      std::make_shared<const std::vector<core::ToneOption>>(std::vector{derived.Tones()[0]});
  EXPECT_FALSE(LightingProfile::SameCapabilities(derived, fewer));
  core::LightCapabilities narrower = ColourCaps();
  narrower.MaxTemperatureK = 6500;
  EXPECT_FALSE(LightingProfile::SameCapabilities(derived, narrower));
}

TEST(LightingProfileTest, ColourBucketRoundsHalvesToEven) {
  // Worked through: 358 is 71.6 steps of 5, rounds to 360 and wraps to 0; -7 gives -5, keeping its
  // sign instead of becoming 355. Exact halves go to the even step: 12.5 is 2.5 steps and gives
  // 10, 17.5 is 3.5 and gives 20. Likewise 250 K gives 200 and 350 K gives 400. The coordinate
  // that was not set stays absent.
  struct Case {
    LightOutput in;
    std::optional<double> hue;
    std::optional<double> kelvin;
  } cases[] = {
      {{.HueDegrees = 358}, 0, std::nullopt},      {{.HueDegrees = -7}, -5, std::nullopt},
      {{.HueDegrees = 12.5}, 10, std::nullopt},    {{.HueDegrees = 17.5}, 20, std::nullopt},
      {{.TemperatureK = 250}, std::nullopt, 200},  {{.TemperatureK = 350}, std::nullopt, 400},
      {{.TemperatureK = 4049}, std::nullopt, 4000}};
  for (const auto& c : cases) {
    const LightOutput b = LightInfluence::ColourBucket(c.in);
    EXPECT_EQ(b.HueDegrees, c.hue) << c.in.ToString();
    EXPECT_EQ(b.TemperatureK, c.kelvin) << c.in.ToString();
  }
}

TEST(CameraStateTest, FixedStatesAndIdentities) {
  EXPECT_TRUE(CameraControlStatus{CameraControlState::Held}.IsFixed());
  EXPECT_TRUE(CameraControlStatus{CameraControlState::VerifiedManual}.IsFixed());
  EXPECT_FALSE(CameraControlStatus{CameraControlState::Failed}.IsFixed());
  // Both controls have to be fixed; the fixture's set has one that is not.
  EXPECT_FALSE(Camera().Controls->BothFixed());
  EXPECT_FALSE(CameraControlStatusSet::None().BothFixed());
  CameraCaptureIdentity a = *Camera().Identity;
  CameraCaptureIdentity b = a;
  b.FrameRateDenominator = 1000;
  EXPECT_NE(a, b);
  // Absent members print as nothing after the equals sign, and the computed IsFixed is part of the
  // text with a capital letter.
  EXPECT_EQ(CameraControlStatus{CameraControlState::Held}.ToString(),
            "CameraControlStatus { State = Held, Value = , Unit = , IsFixed = True }");
}

}  // namespace
}  // namespace lumora::looks

/*
 * Tests the page's texts and offered action against tables of situations. Small builders make a
 * record from a state, a reason and an activity, then change the few fields a row is about. One
 * table checks the activity line and the preview notice side by side, because the second is
 * derived from the first and the places where they differ matter most. The other tables cover what
 * is read from a profile and when measuring again is offered.
 */
#include "engine/looks/page/page_notices.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumora::looks {
namespace {

using S = IntelligentLightingState;
using R = LightingActivityReason;
using A = IntelligentLightingAction;
using Activity = LightingActivity;

// The text used by the code is private to its own source file, so it is repeated here and both
// have to be changed together.
constexpr const char* kChanged = "Your lighting seems to have changed since the last measurement.";

// Texts, reach and the busy flag keep their defaults: nothing is said, there is no profile and the
// page is not busy.
NoticeInputs In(S state, R reason = R::None, Activity activity = Activity::Idle) {
  NoticeInputs in;
  in.Line = {state, reason};
  in.Activity = activity;
  return in;
}

template <class F>
NoticeInputs With(NoticeInputs in, F change) {
  change(in);
  return in;
}

// The first value is HasProfile, so a record given this reach always has a profile. Rows about a
// missing profile leave Reach alone.
ProfileReach Reach(bool reaches, bool silent) { return {true, reaches, silent}; }

TEST(PageNoticesTest, ReachReadsEveryMeasuredLight) {
  // Builds a light with the two fields that decide the reach. They are set independently, so a
  // light can fail to reach the face without being marked as adding nothing.
  auto light = [](bool affects, LightContribution contribution) {
    auto l = std::make_shared<LightInfluence>();
    l->AffectsFace = affects;
    l->Contribution = contribution;
    return InfluencePtr(l);
  };
  struct Case {
    const char* what;
    std::optional<std::vector<InfluencePtr>> lights;
    bool reaches, silent;
  };
  // The last row has a light that neither reaches nor is known to be silent, so both flags stay
  // false. A missing list and an empty one give that same result.
  const Case cases[] = {
      {"no light list", std::nullopt, false, false},
      {"empty", std::vector<InfluencePtr>{}, false, false},
      {"a gap is skipped",
       std::vector<InfluencePtr>{nullptr, light(true, LightContribution::Unknown)}, true, false},
      {"one silent among reaching ones",
       std::vector<InfluencePtr>{light(true, LightContribution::Unknown),
                                 light(false, LightContribution::Noncontributing)},
       true, true},
      {"none reaches", std::vector<InfluencePtr>{light(false, LightContribution::Unknown)}, false,
       false},
  };
  for (const auto& c : cases) {
    LightingProfile profile;
    profile.Lights = c.lights;
    const auto reach = ReachOf(&profile);
    // Holds for every row, even the one without a light list, since having a profile depends on
    // the pointer alone.
    EXPECT_TRUE(reach.HasProfile) << c.what;
    EXPECT_EQ(reach.AnyReaches, c.reaches) << c.what;
    EXPECT_EQ(reach.AnySilent, c.silent) << c.what;
  }
  EXPECT_FALSE(ReachOf(nullptr).HasProfile);
}

TEST(PageNoticesTest, ActivityStatusAndPreviewNotice) {
  struct Case {
    const char* what;
    NoticeInputs in;
    const char* activity;
    // Null means the row does not check the preview notice.
    const char* notice;
  };
  const Case cases[] = {
      {"an override wins over everything",
       With(In(S::Measuring, R::None, Activity::Measuring),
            [](auto& in) {
              // The state is Measuring, which would otherwise silence the line. The override is
              // tested before the state, so it still shows.
              in.StatusOverride = "Refused";
              in.Status = "Measuring";
            }),
       "Refused", "Refused"},
      {"measuring says nothing beside its state",
       With(In(S::Measuring, R::None, Activity::Measuring),
            [](auto& in) { in.Status = "Measuring"; }),
       "", ""},
      {"applying says nothing beside its state",
       With(In(S::Applying, R::None, Activity::Adjusting), [](auto& in) { in.Status = "x"; }), "",
       ""},
      {"a hold paused by a change elsewhere names it",
       With(In(S::Paused, R::None, Activity::Paused),
            [](auto& in) {
              // The pause needs both the Paused activity and a named change. The next row drops
              // the name and gets the status back.
              in.PendingIntervention = "Key Light";
              in.Status = "Paused";
            }),
       "Paused: Key Light was changed.", nullptr},
      {"paused without a change keeps the status",
       With(In(S::Paused, R::None, Activity::Paused), [](auto& in) { in.Status = "Paused"; }),
       "Paused", "Paused"},
      {"applied shows the hold's detail",
       With(In(S::Applied, R::None, Activity::Holding),
            [](auto& in) {
              // A hold's detail is preferred to the status, so "Applied" does not appear although
              // it is set.
              in.HoldingDetail = "Watching";
              in.Status = "Applied";
            }),
       "Watching", "Watching"},
      {"applied without a detail hides the plain word",
       With(In(S::Applied), [](auto& in) { in.Status = "Applied"; }), "", ""},
      {"idle with a summary leaves the line to the summary",
       With(In(S::Off),
            [](auto& in) {
              // The activity is Idle and a summary exists, so the status gives way. The summary
              // itself stays hidden too, because a light reaches the face and none is silent.
              in.Status = "Measured";
              in.MeasurementSummary = "2 lights reach your face.";
              in.Reach = Reach(true, false);
            }),
       "", ""},
      {"the summary shows under the preview when no light reaches",
       With(In(S::Off),
            [](auto& in) {
              // Both reach flags are false here, and a missing reach is enough to show the
              // summary.
              in.Status = "Measured";
              in.MeasurementSummary = "No light reaches your face.";
              in.Reach = Reach(false, false);
            }),
       "", "No light reaches your face."},
      {"the summary shows when a light adds nothing",
       With(In(S::Off),
            [](auto& in) {
              // A light reaches the face, so it is the silent one alone that brings the summary
              // up.
              in.MeasurementSummary = "Desk adds nothing.";
              in.Reach = Reach(true, true);
            }),
       "", "Desk adds nothing."},
      {"a summary without a profile is not shown",
       With(In(S::Off), [](auto& in) { in.MeasurementSummary = "Old"; }), "", ""},
      {"drifted response asks for a measurement",
       With(In(S::Off), [](auto& in) { in.RecommendsMeasurement = true; }), "", kChanged},
      {"idle without a summary shows the status",
       With(In(S::Off), [](auto& in) { in.Status = "Ready"; }), "Ready", "Ready"},
      {"an undisturbed hold without a detail keeps the preview clear",
       With(In(S::Applied, R::None, Activity::Holding), [](auto& in) { in.Status = "Holding"; }),
       "Holding", ""},
      {"a busy hold shows the activity line",
       With(In(S::Applied, R::None, Activity::Holding),
            [](auto& in) {
              // Being busy turns off the shortcut for an undisturbed hold, so the notice becomes
              // the activity line. In the row before, the same hold and status leave the notice
              // empty.
              in.IsBusy = true;
              in.Status = "Holding";
            }),
       "Holding", "Holding"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageNotices::ActivityStatus(c.in), c.activity) << c.what;
    // The guard comes first because a null pointer must not be compared with a string.
    if (c.notice != nullptr) EXPECT_EQ(PageNotices::PreviewNotice(c.in), c.notice) << c.what;
  }
}

TEST(PageNoticesTest, StateActionOffersMeasuringOnlyWhereItHelps) {
  struct Case {
    const char* what;
    NoticeInputs in;
    A expected;
  };
  const Case cases[] = {
      {"paused by autotune offers nothing", In(S::Paused, R::Autotune, Activity::Paused), A::None},
      {"cannot reach: needs a measurement", In(S::CannotReach, R::NeedsMeasurement),
       A::RefreshMeasurements},
      {"cannot reach: camera changed", In(S::CannotReach, R::CameraChanged),
       A::RefreshMeasurements},
      {"cannot reach: response changed", In(S::CannotReach, R::ResponseChanged),
       A::RefreshMeasurements},
      {"cannot reach: no light reaches", In(S::CannotReach, R::NoLightReachesFace),
       A::RefreshMeasurements},
      {"cannot reach for another reason", In(S::CannotReach, R::None), A::None},
      {"measuring offers nothing",
       With(In(S::Measuring), [](auto& in) { in.Reach = Reach(false, false); }), A::None},
      {"off with a summary of no reach",
       With(In(S::Off),
            [](auto& in) {
              // No status is set, so the active detail is empty and the summary decides. With no
              // light reaching the face, it offers a measurement.
              in.MeasurementSummary = "No light reaches your face.";
              in.Reach = Reach(false, false);
            }),
       A::RefreshMeasurements},
      {"off with a summary of a silent light among reaching ones",
       With(In(S::Off),
            [](auto& in) {
              // The shown summary settles the action before the drift is looked at, so
              // RecommendsMeasurement has no effect here.
              in.MeasurementSummary = "Desk adds nothing.";
              in.Reach = Reach(true, true);
              in.RecommendsMeasurement = true;
            }),
       A::None},
      {"drifted response",
       With(In(S::Applied),
            [](auto& in) {
              // There is no summary to show, so the drift decides. The row after it has drift
              // without a profile and offers nothing.
              in.Reach = Reach(true, false);
              in.RecommendsMeasurement = true;
            }),
       A::RefreshMeasurements},
      {"drift without a profile",
       With(In(S::Off), [](auto& in) { in.RecommendsMeasurement = true; }), A::None},
      {"a detail showing takes the place of the action",
       With(In(S::Off),
            [](auto& in) {
              // With the activity Idle and no summary, the status becomes the active detail, and
              // that withdraws the action the drift would have given.
              in.Status = "Working";
              in.Reach = Reach(true, false);
              in.RecommendsMeasurement = true;
            }),
       A::None},
  };
  for (const auto& c : cases) EXPECT_EQ(PageNotices::StateAction(c.in), c.expected) << c.what;
}

}  // namespace
}  // namespace lumora::looks

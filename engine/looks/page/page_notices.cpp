/*
 * Picks the texts and the offered action by fixed precedence: the first rule that matches wins.
 * The activity line is the base; the active detail replaces it during an undisturbed hold, and the
 * preview notice and the state action both build on that detail. Because of this, a change to the
 * activity line can also hide a notice or withdraw an action. Nothing is stored between calls.
 */
#include "engine/looks/page/page_notices.h"

namespace lumora::looks {
namespace {

constexpr const char* kLightingChanged =
    "Your lighting seems to have changed since the last measurement.";

}  // namespace

// A null profile leaves all three flags false. A profile without a light list still counts as a
// profile, but one that reaches nothing.
ProfileReach ReachOf(const LightingProfile* profile) {
  ProfileReach reach;
  if (profile == nullptr) return reach;
  reach.HasProfile = true;
  if (!profile->Lights) return reach;
  for (const auto& light : *profile->Lights) {
    if (!light) continue;
    reach.AnyReaches = reach.AnyReaches || light->AffectsFace;
    reach.AnySilent = reach.AnySilent || light->Contribution == LightContribution::Noncontributing;
  }
  return reach;
}

std::string PageNotices::ActivityStatus(const NoticeInputs& in) {
  if (!in.StatusOverride.empty()) return std::string(in.StatusOverride);
  const auto state = in.Line.State;
  if (state == IntelligentLightingState::Measuring || state == IntelligentLightingState::Applying)
    return {};
  // Without a named change a paused hold falls through and shows its plain status.
  if (in.Activity == LightingActivity::Paused && in.PendingIntervention)
    return IntelligentLightingText::StoppedByChange(*in.PendingIntervention);
  if (state == IntelligentLightingState::Applied) {
    if (!in.HoldingDetail.empty()) return in.HoldingDetail;
    // Only the bare word is dropped, as it would repeat the state. Another status, such as
    // "Holding", goes on to the last rule and is shown.
    if (in.Status == "Applied") return {};
  }
  if (in.Activity != LightingActivity::Idle || in.MeasurementSummary.empty()) return std::string(in.Status);
  return {};
}

std::string PageNotices::ActiveDetail(const NoticeInputs& in) {
  // The detail is returned even when empty, which lets the preview notice move on to the summary
  // instead of repeating the status.
  if (!in.IsBusy && in.Activity == LightingActivity::Holding && in.StatusOverride.empty())
    return in.HoldingDetail;
  return ActivityStatus(in);
}

bool PageNotices::ShowsMeasurementSummary(const NoticeInputs& in) {
  if (in.MeasurementSummary.empty() || !in.Reach.HasProfile) return false;
  return !in.Reach.AnyReaches || in.Reach.AnySilent;
}

std::string PageNotices::PreviewNotice(const NoticeInputs& in) {
  if (auto detail = ActiveDetail(in); !detail.empty()) return detail;
  if (ShowsMeasurementSummary(in)) return std::string(in.MeasurementSummary);
  if (in.RecommendsMeasurement) return kLightingChanged;
  return {};
}

IntelligentLightingAction PageNotices::StateAction(const NoticeInputs& in) {
  using R = LightingActivityReason;
  using S = IntelligentLightingState;
  const auto [state, reason] = in.Line;
  if (state == S::Paused && reason == R::Autotune) return IntelligentLightingAction::None;
  if (state == S::CannotReach && (reason == R::NeedsMeasurement || reason == R::CameraChanged ||
                                  reason == R::ResponseChanged || reason == R::NoLightReachesFace))
    return IntelligentLightingAction::RefreshMeasurements;
  // Past this point the state is Off or Applied and no detail is showing, so the action never
  // competes with a text that is already up.
  if ((state != S::Off && state != S::Applied) || !ActiveDetail(in).empty())
    return IntelligentLightingAction::None;
  if (in.Reach.HasProfile) {
    // A summary that says no light reaches the face offers measuring again.
    if (ShowsMeasurementSummary(in))
      return in.Reach.AnyReaches ? IntelligentLightingAction::None
                                 : IntelligentLightingAction::RefreshMeasurements;
    if (in.RecommendsMeasurement) return IntelligentLightingAction::RefreshMeasurements;
  }
  return IntelligentLightingAction::None;
}

}  // namespace lumora::looks

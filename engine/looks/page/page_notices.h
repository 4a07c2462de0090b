// What the Looks page says beside its one-line state: the activity line, the notice under the
// preview and the action the state offers. Decided from a plain record of the page's texts and
// the controller's state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/looks/lighting_profile.h"
#include "engine/looks/page/intelligent_lighting_text.h"
#include "engine/looks/page/page_rules.h"

namespace lumora::looks {

// What a measured profile found: whether any light reaches the face and whether any light was
// found to add nothing.
struct ProfileReach {
  bool HasProfile = false;
  bool AnyReaches = false;
  bool AnySilent = false;
};

ProfileReach ReachOf(const LightingProfile* profile);

struct NoticeInputs {
  looks::LineState Line{};
  LightingActivity Activity = LightingActivity::Idle;
  bool IsBusy = false;
  // Views of the page's own texts, which outlive the record.
  std::string_view StatusOverride{};
  std::string_view Status{};
  std::string_view MeasurementSummary{};
  // The name of the change made elsewhere that paused the hold.
  std::optional<std::string> PendingIntervention{};
  // The controller's detail for the hold's current reason.
  std::string HoldingDetail{};
  ProfileReach Reach{};
  bool RecommendsMeasurement = false;  // the lights' response has drifted
};

struct PageNotices {
  // The line under the headline; empty when the state says it all.
  static std::string ActivityStatus(const NoticeInputs& in);
  // The hold's own detail while it holds undisturbed, else the activity line.
  static std::string ActiveDetail(const NoticeInputs& in);
  // The measurement summary stays up while it tells something the lights' marks do not: no light
  // reaches the face, or some light adds nothing.
  static bool ShowsMeasurementSummary(const NoticeInputs& in);
  static std::string PreviewNotice(const NoticeInputs& in);
  static IntelligentLightingAction StateAction(const NoticeInputs& in);
};

}  // namespace lumora::looks

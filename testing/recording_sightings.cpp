/*
 * Reports are appended to one list under a mutex, so a driver may report from any thread while a
 * test reads. All returns a copy of the list, whose entries still share their payload objects with
 * the stored ones, and Count tallies the reports of one stage.
 */
#include "testing/recording_sightings.h"

#include <utility>

namespace lumora::testing {

void RecordingSightings::Add(core::LightBrand brand, core::SightingKind kind,
                             std::optional<std::string> model, core::SightingStage stage,
                             std::shared_ptr<const core::SightingPayload> payload,
                             std::exception_ptr failure, bool usb_only) {
  std::lock_guard lock(mu_);
  all_.push_back(
      {brand, kind, std::move(model), stage, std::move(payload), std::move(failure), usb_only});
}

std::vector<RecordedSighting> RecordingSightings::All() const {
  std::lock_guard lock(mu_);
  return all_;
}

std::size_t RecordingSightings::Count(core::SightingStage stage) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const RecordedSighting& s : all_) n += s.stage == stage ? 1 : 0;
  return n;
}

}  // namespace lumora::testing

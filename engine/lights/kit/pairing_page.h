// What a pairing page shows of a flow that searches for candidates and pairs one: the snapshot,
// read whole under the flow's lock (lights::PairingFlowState), the marks of the candidates that
// are saved already, and the flow's registration with its marks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lights/pairing_flow.h"

namespace lumora::lights::kit {

// `Steps` is the flow's own enumeration of states, which starts at Idle.
template <class Steps, class Candidate>
struct CandidatePairingSnapshot {
  Steps State = Steps::Idle;
  std::string Message;
  std::vector<Candidate> Candidates;
  std::string PairedName;
};

// Whether a candidate (as `Key` names it) is saved, by the check the maker sets once, before the
// flow is used; false without one.
template <class Key>
class PairedMarks {
 public:
  using PairedCheck = std::function<bool(Key)>;

  void SetPairedCheck(PairedCheck check) { paired_check_ = std::move(check); }
  bool IsPaired(Key candidate) const { return paired_check_ && paired_check_(candidate); }

 private:
  PairedCheck paired_check_;
};

// The registration of a flow with marks: the real flow and each mock it makes get the maker's
// check.
template <class Flow>
PairingFlowRegistration MarkedRegistration(std::string family, std::string fault_tag,
                                           std::shared_ptr<Flow> real,
                                           std::function<std::shared_ptr<Flow>()> make_mock,
                                           typename Flow::PairedCheck paired) {
  real->SetPairedCheck(paired);
  return {.family = std::move(family),
          .fault_tag = std::move(fault_tag),
          .real = std::move(real),
          .make_mock = [make_mock = std::move(make_mock),
                        paired = std::move(paired)]() -> std::shared_ptr<IPairingFlow> {
            std::shared_ptr<Flow> mock = make_mock();
            mock->SetPairedCheck(paired);
            return mock;
          }};
}

}  // namespace lumora::lights::kit

// What a pairing page shows of a flow that searches for candidates and pairs one: the snapshot,
// read whole under the flow's lock (lights::PairingFlowState), the marks of the candidates that
// are saved already, the flow's registration with its marks, and the flow's base: its state, its
// cancel, the search step and the end of a step that faulted (Home Assistant, Hue, Tuya).
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/lights/pairing_flow.h"

namespace lumora::lights::kit {

// The steps of a flow that searches and then pairs, as the pairing page numbers them (Home
// Assistant, Tuya; Hue waits for its button in between).
enum class CandidatePairingStep : int {
  Idle = 0,
  Searching = 1,
  Found = 2,
  Connecting = 3,
  Paired = 4,
  Failed = 5
};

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

// How a flow's steps read and end where the maker has no words of its own.
struct CandidateFlowTexts {
  std::string searching;   // while the search runs
  std::string none_found;  // a search that found nothing
  // The beginning of the trace line of a step that faulted; empty: none written.
  std::string fault_trace;
  // A fault is raised on once the step shows it, so the registry writes the family's fault tag.
  bool raise_faults = false;
  bool sort_candidates = false;  // by key, else in the order found
  bool cancel_clears_candidates = false;
};

// The base of a flow that searches for candidates (kept once by key) and pairs one. Every step
// begins by cancelling the one before it; a step's changes show only while it is the current one.
template <class Steps, class Candidate, class Key>
class CandidatePairingFlow : public IPairingFlow, public PairedMarks<Key> {
 public:
  using PageSnapshot = CandidatePairingSnapshot<Steps, Candidate>;
  using Discover = std::function<core::Task<std::vector<Candidate>>(core::CancellationToken)>;
  using KeyOf = std::function<std::string(const Candidate&)>;

  PageSnapshot Snapshot() const { return flow_.Read(); }
  Steps State() const { return Snapshot().State; }
  std::string Message() const { return Snapshot().Message; }
  std::vector<Candidate> Candidates() const { return Snapshot().Candidates; }
  std::string PairedName() const { return Snapshot().PairedName; }
  core::Event<>& Changed() override { return flow_.Changed(); }
  void Cancel() override {
    flow_.Cancel(Steps::Idle, [this](PageSnapshot& f) {
      if (texts_.cancel_clears_candidates) f.Candidates.clear();
    });
  }

 protected:
  CandidatePairingFlow(CandidateFlowTexts texts, KeyOf key_of)
      : texts_(std::move(texts)), key_of_(std::move(key_of)) {}

  // The search step: `discover` under the step's cancellation, then the candidates found.
  core::Task<void> SearchStepAsync(Discover discover) {
    const core::CancellationSource step = flow_.Begin(Steps::Searching, texts_.searching);
    std::vector<Candidate> found;
    if (!co_await RunStepAsync(step, Collect(std::move(discover), step.Token(), found))) co_return;
    std::vector<Candidate> distinct;
    std::set<std::string> keys;
    for (Candidate& c : found) {
      if (keys.insert(key_of_(c)).second) distinct.push_back(std::move(c));
    }
    if (texts_.sort_candidates) {
      std::sort(distinct.begin(), distinct.end(),
                [this](const Candidate& a, const Candidate& b) { return key_of_(a) < key_of_(b); });
    }
    std::string message = distinct.empty() ? texts_.none_found : "";
    flow_.Set(step, Steps::Found, std::move(message),
              [&](PageSnapshot& f) { f.Candidates = std::move(distinct); });
  }

  // Runs `work` as the step's work and answers whether it ended; a failure other than the step's
  // own cancellation ends the step (Faulted).
  core::Task<bool> RunStepAsync(core::CancellationSource step, core::Task<void> work) {
    std::exception_ptr failure;
    try {
      co_await std::move(work);
      co_return true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!(core::IsCancellation(failure) && step.IsCancellationRequested())) Faulted(step, failure);
    co_return false;
  }

  // An error no step translates still ends the step, so the page never shows a step without end.
  void Faulted(const core::CancellationSource& step, const std::exception_ptr& failure) {
    const std::string message = core::ExceptionMessage(failure, "unknown failure");
    if (!texts_.fault_trace.empty()) core::Trace::WriteLine(texts_.fault_trace + message);
    flow_.Set(step, Steps::Failed, "Something went wrong: " + message);
    if (texts_.raise_faults) std::rethrow_exception(failure);
  }

  PairingFlowState<PageSnapshot> flow_;

 private:
  static core::Task<void> Collect(Discover discover, core::CancellationToken token,
                                  std::vector<Candidate>& found) {
    found = co_await discover(std::move(token));
  }

  const CandidateFlowTexts texts_;
  const KeyOf key_of_;
};

}  // namespace lumora::lights::kit

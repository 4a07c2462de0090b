/*
 * Waits for samples of a face to hold still, then gathers several that match and averages them
 * into one reading. A full read runs the settle loop first and the take loop second, with one
 * LevelRange noting the highest and lowest levels of both; the preset read skips settling and
 * takes the first sample that is good enough. The loops fetch through NextAsync, which puts a
 * deadline on each sampler call. Those calls run in a TaskScope that WithCalls opens and joins, so
 * objects passed by reference must outlive the returned task.
 */
#include "engine/looks/face_readings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/asio/this_coro.hpp>
#include <cmath>
#include <exception>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

using core::Duration;
using core::TimePoint;
using namespace std::chrono_literals;

constexpr Duration kNoFaceLimit = 2s;
constexpr Duration kClippedGrace = 1500ms;
constexpr Duration kTakeLimit = 5s;
// Keeps the loops from spinning when a sampler answers without the clock moving on.
constexpr Duration kInstantPause = 15ms;

double Seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// Puts the outcome, value or exception, into the completion instead of letting it leave the
// coroutine. The waiter in NextAsync may have timed out by then, so a late answer has to end here
// quietly.
core::Task<void> CallSampler(IFaceSampler& sampler, core::CancellationToken token,
                             core::Completion<std::optional<FaceSample>> answer) {
  try {
    answer.TrySetResult(co_await sampler.SampleAsync(token));
  } catch (...) {
    answer.TrySetException(std::current_exception());
  }
}

// Counters of one settle call, written out only when it fails.
struct SettleDiagnostics {
  int samples = 0;
  int missing = 0;
  // Slot i counts the issue with bit 1 << i, and kNames in Write must keep the same order.
  std::array<int, 6> issues{};  // LowConfidence .. InvalidReading
  int clipped = 0;
  double worst_bright = 0;
  FaceRegion worst_region = FaceRegion::Forehead;
  int incomparable = 0;
  int brightness = 0;
  int chroma = 0;

  // A missing sample is returned as InvalidReading but raises only the missing counter, not an
  // issue slot. A sample with several issues raises several slots, so their sum can exceed the
  // number of samples.
  FaceSampleIssue Count(const std::optional<FaceSample>& sample) {
    ++samples;
    if (!sample) {
      ++missing;
      return FaceSampleIssue::InvalidReading;
    }
    const FaceSampleIssue found = FaceSampleUsability::Assess(*sample);
    for (std::size_t i = 0; i < issues.size(); ++i) {
      if (HasAny(found, static_cast<FaceSampleIssue>(1 << i))) ++issues[i];
    }
    if (HasAny(found, FaceSampleIssue::Clipping)) {
      ++clipped;
      for (std::size_t r = 0; r < sample->Regions.size() && r < kRegionCount; ++r) {
        const auto& statistics = sample->Regions[r].Statistics;
        if (statistics && statistics->BrightClippedFraction > worst_bright) {
          worst_bright = statistics->BrightClippedFraction;
          worst_region = static_cast<FaceRegion>(r);
        }
      }
    }
    return found;
  }

  void Compared(int flags) {
    if (flags & FaceReadings::kIncomparable) ++incomparable;
    if (flags & FaceReadings::kBrightnessDiffers) ++brightness;
    if (flags & FaceReadings::kChromaDiffers) ++chroma;
  }

  void Write(const std::string& reason) const {
    static constexpr const char* kNames[] = {"LowConfidence", "InvalidGeometry", "Motion",
                                             "PoorCoverage",  "Clipping",        "InvalidReading"};
    std::string line = "[Landmarks] Settle failed: " + reason +
                       fmt::format(", samples={}, null={}", samples, missing);
    for (std::size_t i = 0; i < issues.size(); ++i) {
      line += fmt::format(", {}={}", kNames[i], issues[i]);
    }
    if (worst_bright > 0) {
      line += fmt::format(", worst bright clipping {} {:.0f}%", ToString(worst_region),
                          worst_bright * 100);
    }
    line += fmt::format(", incomparable={}, brightness={}, chroma={}.", incomparable, brightness,
                        chroma);
    core::Trace::WriteLine(line);
  }
};

// Returns 0 when the two look alike. Appearance is not compared across cameras, subjects or poses,
// so such a pair does not also show up in the log as a brightness or colour change.
int Compare(const FaceSample& a, const FaceSample& b, double tolerance) {
  if (!FaceReadings::SameCameraAndSubject(a, b) || !FaceReadings::SamePose(a, b)) {
    return FaceReadings::kIncomparable;
  }
  return FaceReadings::CompareAppearance(a, b, tolerance);
}

// Runs an operation whose sampler calls live in a scope of the operation, and joins that scope
// before answering, whatever the outcome.
template <class T, class Body>
core::Task<T> WithCalls(Body body) {
  core::TaskScope calls(co_await boost::asio::this_coro::executor);
  // The exception is held until after the join because co_await is not allowed inside a catch
  // block. Leaving without the join could let a sampler call run on with references whose owners
  // are gone.
  std::exception_ptr error;
  std::optional<T> result;
  try {
    result.emplace(co_await body(calls));
  } catch (...) {
    error = std::current_exception();
  }
  // This also waits for calls that have already timed out, so a sampler that is slow to notice
  // cancellation holds up the answer beyond the deadline.
  co_await calls.DisposeAsync();
  if (error) std::rethrow_exception(error);
  co_return std::move(*result);
}

// Settles when at least three usable samples in a row match, the quiet time has passed since the
// first of them and the latest has no issue. Clipped samples take part in the matching, so a
// steady but overexposed face can be told from a moving one. Failing to settle is returned as an
// outcome, not thrown.
core::Task<SettleOutcome> SettleCore(IFaceSampler& sampler, core::IClock& clock, LevelRange* range,
                                     core::CancellationToken cancellation, double tolerance,
                                     core::TaskScope& calls) {
  SettleDiagnostics diagnostics;
  const TimePoint start = clock.Now();
  // Until a sample brings camera data the short times apply: 300 ms of quiet within 2 s. A camera
  // whose exposure may move lengthens them to 600 ms and 8 s, still counted from the same start.
  SettleTimesResult times = FaceReadings::SettleTimes(std::nullopt);
  TimePoint last_face = start;
  TimePoint anchor_time = start;
  std::optional<FaceSample> previous;
  std::optional<FaceSample> anchor;
  int stable = 0;
  while (true) {
    // Worked out anew each round because both parts can move: with a limit of 8 s and a face last
    // seen 3 s in, the deadline is min(8, 5) = 5 s after the start.
    const TimePoint deadline = std::min(core::SaturatingAdd(start, times.TimeLimit),
                                        core::SaturatingAdd(last_face, kNoFaceLimit));
    NextSample next =
        co_await FaceReadings::NextAsync(sampler, clock, deadline, cancellation, calls);
    cancellation.ThrowIfCancellationRequested();
    if (next.TimedOut) break;
    const TimePoint now = clock.Now();
    const FaceSampleIssue issues = diagnostics.Count(next.Sample);
    if (range) range->Record(next.Sample, issues);
    // Even an unusable sample shows that a face is there, so it puts off the no-face limit.
    if (next.Sample) {
      last_face = now;
      times = FaceReadings::SettleTimes(next.Sample->Camera);
    }
    if (!next.Sample || !OnlyWithin(issues, FaceSampleIssue::Clipping)) {
      // Dropping previous is enough to restart: the next usable sample has nothing to compare
      // with, so its flags stay kIncomparable and it becomes the new anchor.
      previous.reset();
      stable = 0;
    } else {
      const FaceSample& sample = *next.Sample;
      int flags = FaceReadings::kIncomparable;
      if (previous && anchor) {
        // The anchor catches slow drift that neighbouring samples hide. With a 5 % limit, region
        // levels 0.50, 0.51, 0.52 and 0.53 pass step by step, but 0.53 - 0.50 = 0.03 exceeds 0.53
        // * 0.05 = 0.0265, so the count starts again at 0.53.
        flags = Compare(*previous, sample, tolerance) | Compare(*anchor, sample, tolerance);
      }
      // The first sample after a gap is left out of the counters, as there was nothing to compare
      // it with.
      if (previous) diagnostics.Compared(flags);
      if (flags != 0) {
        stable = 0;
        anchor = sample;
        anchor_time = now;
      } else {
        ++stable;
      }
      if (stable >= 2 && now - anchor_time >= times.QuietTime) {
        if (issues == FaceSampleIssue::None)
          co_return SettleOutcome{FaceInstability::Moving, true, true};
        // Exposure that may move gets 1.5 s from the anchor to bring the clipping down; otherwise
        // the failure comes as soon as the quiet time is over. The continue skips the time check
        // at the end of the loop, but the deadline given to NextAsync still ends the wait.
        if (FaceReadings::ExposureMayMove(sample.Camera) && now - anchor_time < kClippedGrace) {
          previous = std::move(next.Sample);
          continue;
        }
        diagnostics.Write(fmt::format("steady but clipped after {:.1f} s", Seconds(now - start)));
        co_return SettleOutcome{FaceInstability::TooBright, false, true};
      }
      previous = std::move(next.Sample);
    }
    if (now - start >= times.TimeLimit || now - last_face >= kNoFaceLimit) break;
  }
  const TimePoint now = clock.Now();
  const bool recent = now - last_face < kNoFaceLimit;
  diagnostics.Write(recent ? fmt::format("timed out after {:.1f} s", Seconds(now - start))
                           : std::string("no face for 2 s"));
  const int with_face = diagnostics.samples - diagnostics.missing;
  SettleOutcome outcome;
  outcome.Settled = false;
  // last_face starts out equal to start, so being recent does not prove that a face was seen; the
  // count has to confirm it.
  outcome.FaceSeen = recent && with_face > 0;
  // Too bright means that more than half of the samples with a face were clipped: of 10, six give
  // 10 < 12 and TooBright, five give 10 < 10 and Moving.
  outcome.Reason =
      with_face < 2 * diagnostics.clipped ? FaceInstability::TooBright : FaceInstability::Moving;
  co_return outcome;
}

// Collects count usable samples that match the first one kept. An unusable sample is skipped
// without losing the others, while a usable one that does not match restarts the list with itself.
// The 5 s limit covers the whole collection and is not renewed by a restart; running out of it is
// reported as no face, even if faces were seen.
core::Task<std::vector<FaceSample>> Take(IFaceSampler& sampler, core::IClock& clock, int count,
                                         LevelRange* range, core::CancellationToken cancellation,
                                         core::TaskScope& calls) {
  const TimePoint deadline = core::SaturatingAdd(clock.Now(), kTakeLimit);
  std::vector<FaceSample> list;
  while (static_cast<int>(list.size()) < count) {
    NextSample next =
        co_await FaceReadings::NextAsync(sampler, clock, deadline, cancellation, calls);
    if (next.TimedOut) throw NoFaceException();
    const FaceSampleIssue issues = FaceSampleUsability::Assess(next.Sample);
    if (range) range->Record(next.Sample, issues);
    if (issues == FaceSampleIssue::None) {
      const FaceSample& sample = *next.Sample;
      // Compared with the front rather than the last sample, so small pose changes cannot add up.
      // Average tests against its first sample in the same way, so a list built here passes.
      if (!list.empty() && (FaceSampleUsability::Assess(list.front()) != FaceSampleIssue::None ||
                            !FaceReadings::SameCameraAndSubject(list.front(), sample) ||
                            !FaceReadings::SamePose(list.front(), sample))) {
        list.clear();
      }
      list.push_back(std::move(*next.Sample));
    }
    // A list completed by this very sample is still returned, even if the deadline has just
    // passed.
    if (static_cast<int>(list.size()) < count && clock.Now() >= deadline) {
      throw NoFaceException();
    }
  }
  co_return list;
}

// Accepts the first sample whose issues, if it has any, are only motion or clipping. The timeout
// tells two failures apart: once some sample has arrived the face counts as moving, otherwise as
// absent.
core::Task<FaceSample> QuickRead(IFaceSampler& sampler, core::IClock& clock,
                                 core::CancellationToken cancellation, core::TaskScope& calls) {
  const TimePoint deadline = core::SaturatingAdd(clock.Now(), kTakeLimit);
  bool seen = false;
  while (true) {
    NextSample next =
        co_await FaceReadings::NextAsync(sampler, clock, deadline, cancellation, calls);
    if (next.TimedOut) {
      if (seen) throw UnstableFaceException(FaceInstability::Moving);
      throw NoFaceException();
    }
    if (!next.Sample) continue;
    seen = true;
    if (OnlyWithin(FaceSampleUsability::Assess(*next.Sample),
                   FaceSampleIssue::Motion | FaceSampleIssue::Clipping)) {
      co_return std::move(*next.Sample);
    }
  }
}

}  // namespace

std::string ToString(FaceInstability reason) {
  return reason == FaceInstability::TooBright ? "TooBright" : "Moving";
}

UnstableFaceException::UnstableFaceException(FaceInstability reason)
    : std::runtime_error(reason == FaceInstability::TooBright
                             ? "Face is too bright for the camera"
                             : "Face brightness or colour did not settle"),
      reason_(reason) {}

std::string StepReading::ToString() const {
  return core::RecordText("StepReading")
      .Field("Settled", Settled)
      .Field("PeakY", PeakY)
      .Field("TroughY", TroughY)
      .Done();
}

bool operator==(const StepReading& a, const StepReading& b) {
  return a.Settled == b.Settled && core::SameDouble(a.PeakY, b.PeakY) &&
         core::SameDouble(a.TroughY, b.TroughY);
}

// Moving and clipped samples still count towards the range; other issues rule a sample out. With
// the running value as first argument, std::max and std::min keep it when y is not a number.
void LevelRange::Record(const std::optional<FaceSample>& sample, FaceSampleIssue issues) {
  if (!sample || !OnlyWithin(issues, FaceSampleIssue::Motion | FaceSampleIssue::Clipping)) return;
  const double y = FaceSample::MeanY(*sample);
  Peak = std::max(Peak, y);
  Trough = std::min(Trough, y);
}

// Waiting alone is not enough, since the inner sampler may still hand back a sample stamped
// earlier; that one is reported as missing. A timestamp equal to not_before_ passes. The wait uses
// up the caller's deadline, so in a settle a moment more than 2 s ahead ends as no face.
core::Task<std::optional<FaceSample>> FreshSampler::SampleAsync(
    core::CancellationToken cancellation) {
  const TimePoint now = clock_.Now();
  if (now < not_before_) co_await core::Delay(clock_, not_before_ - now, cancellation);
  std::optional<FaceSample> sample = co_await inner_.SampleAsync(cancellation);
  if (!sample || sample->Timestamp < not_before_) co_return std::nullopt;
  co_return sample;
}

// No camera data at all counts as exposure that holds still, unlike camera data without exposure
// controls.
bool FaceReadings::ExposureMayMove(const std::optional<CameraSampleMetadata>& camera) {
  if (!camera) return false;
  const auto& controls = camera->Controls;
  // Metadata that says nothing of the exposure cannot promise it holds still.
  if (!controls || !controls->Exposure) return true;
  return !controls->Exposure->IsFixed();
}

SettleTimesResult FaceReadings::SettleTimes(const std::optional<CameraSampleMetadata>& camera) {
  if (ExposureMayMove(camera)) return {600ms, 8s};
  return {300ms, 2s};
}

// Unknown never counts as different: a mismatch needs both identities or both subject ids. The
// relation therefore does not chain: subject 1 matches an unknown one, which matches subject 2,
// yet 1 and 2 differ.
bool FaceReadings::SameCameraAndSubject(const FaceSample& a, const FaceSample& b) {
  if (a.Camera && b.Camera && a.Camera->Identity != b.Camera->Identity) return false;
  if (!a.Quality || !a.Quality->SubjectId) return true;
  return !(b.Quality && b.Quality->SubjectId && *b.Quality->SubjectId != *a.Quality->SubjectId);
}

// A change of exactly 5 degrees still passes. Landmarks are weighed only when both samples carry
// quality data and a full mesh; otherwise the angles alone decide.
bool FaceReadings::SamePose(const FaceSample& a, const FaceSample& b) {
  if (std::abs(a.YawDegrees - b.YawDegrees) > 5 || std::abs(a.PitchDegrees - b.PitchDegrees) > 5) {
    return false;
  }
  if (!a.Quality || !b.Quality) return true;
  if (a.Landmarks && b.Landmarks && a.Landmarks->size() == CanonicalFaceMesh::kVertexCount &&
      b.Landmarks->size() == CanonicalFaceMesh::kVertexCount &&
      FaceLandmarkGeometry::MotionFraction(*a.Landmarks, *b.Landmarks) > 0.04) {
    return false;
  }
  return true;
}

// Stricter than SameCameraAndSubject: both samples must also be free of issues, so a clipped one
// fails here and in AreStable, although the settle loop would compare it.
bool FaceReadings::AreSameSubject(const FaceSample& a, const FaceSample& b) {
  return FaceSampleUsability::Assess(a) == FaceSampleIssue::None &&
         FaceSampleUsability::Assess(b) == FaceSampleIssue::None && SameCameraAndSubject(a, b);
}

int FaceReadings::CompareAppearance(const FaceSample& a, const FaceSample& b, double tolerance) {
  int flags = 0;
  const std::size_t regions = std::min({a.Regions.size(), b.Regions.size(), kRegionCount});
  // The tolerance widens the limit only above 0.01: that value gives the floor of 0.05, and 0.02
  // gives 0.10.
  const double relative = std::max(0.05, 5 * tolerance);
  for (std::size_t r = 0; r < regions; ++r) {
    const util::LinearRgb& ma = a.Regions[r].Mean;
    const util::LinearRgb& mb = b.Regions[r].Mean;
    const double ya = ma.Y(), yb = mb.Y();
    // The fixed 0.001 takes over in dark regions: with a 5 % limit it applies below a level of
    // 0.02, where tiny noise would otherwise read as a change.
    if (std::abs(ya - yb) > std::max(0.001, std::max(ya, yb) * relative)) {
      flags |= kBrightnessDiffers;
    }
    const util::Lab la = util::LightingColour::ToLab(ma);
    const util::Lab lb = util::LightingColour::ToLab(mb);
    // Lightness is left out of the distance because brightness has its own flag, with a limit that
    // follows the tolerance.
    if (std::hypot(la.A - lb.A, la.B - lb.B) > 2) flags |= kChromaDiffers;
  }
  // Samples without five regions cannot be said to look alike.
  if (a.Regions.size() != kRegionCount || b.Regions.size() != kRegionCount) {
    flags |= kBrightnessDiffers;
  }
  return flags;
}

bool FaceReadings::AreStable(const FaceSample& a, const FaceSample& b, double tolerance) {
  return AreSameSubject(a, b) && SamePose(a, b) && CompareAppearance(a, b, tolerance) == 0;
}

FaceSample FaceReadings::Average(const std::vector<FaceSample>& samples) {
  if (samples.empty()) {
    throw core::ArgumentError("samples.Count",
                              "Specified argument was out of the range of valid values.");
  }
  const FaceSample& first = samples.front();
  for (const FaceSample& s : samples) {
    if (FaceSampleUsability::Assess(s) != FaceSampleIssue::None ||
        !SameCameraAndSubject(first, s) || !SamePose(first, s)) {
      throw core::ArgumentError("samples", "Samples must be usable and comparable.");
    }
  }
  const double n = static_cast<double>(samples.size());
  const double inverse = 1.0 / n;
  // Starting from the last sample means that whatever is not overwritten below, such as Timestamp
  // and Camera, describes that one sample and not a mixture.
  FaceSample average = samples.back();
  average.Regions.assign(kRegionCount, RegionReading{});
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    util::LinearRgb mean{};
    std::int64_t pixels = 0;
    bool all_statistics = true;
    RegionStatistics statistics;
    // Infinity lets the first real coverage win the minimum. It cannot leak out, as the statistics
    // are stored only when every sample had them.
    statistics.Coverage = std::numeric_limits<double>::infinity();
    for (const FaceSample& s : samples) {
      const RegionReading& reading = s.Regions[r];
      mean = mean + reading.Mean;
      pixels += reading.PixelCount;
      if (!reading.Statistics) {
        all_statistics = false;
        continue;
      }
      const RegionStatistics& st = *reading.Statistics;
      statistics.ShadowY += st.ShadowY;
      statistics.MedianY += st.MedianY;
      statistics.HighlightY += st.HighlightY;
      // Clipping keeps its maximum and coverage its minimum, so one poor sample is not diluted:
      // fractions of 0, 0 and 0.3 give 0.3, not 0.1.
      statistics.DarkClippedFraction =
          std::max(statistics.DarkClippedFraction, st.DarkClippedFraction);
      statistics.BrightClippedFraction =
          std::max(statistics.BrightClippedFraction, st.BrightClippedFraction);
      statistics.Coverage = std::min(statistics.Coverage, st.Coverage);
    }
    RegionReading& out = average.Regions[r];
    out.Mean = mean * inverse;
    // The sum is kept in 64 bits and the division drops the fraction: 100 and 101 pixels give 100.
    out.PixelCount = static_cast<std::int32_t>(pixels / static_cast<std::int64_t>(samples.size()));
    if (all_statistics) {
      statistics.ShadowY /= n;
      statistics.MedianY /= n;
      statistics.HighlightY /= n;
      out.Statistics = statistics;
    }
  }
  double confidence = 0, yaw = 0, pitch = 0;
  bool locked = true;
  for (const FaceSample& s : samples) {
    confidence += s.Confidence;
    yaw += s.YawDegrees;
    pitch += s.PitchDegrees;
    // One sample without locked exposure makes the whole average count as not locked.
    locked = locked && s.ExposureLocked;
  }
  average.Confidence = confidence / n;
  average.YawDegrees = yaw / n;
  average.PitchDegrees = pitch / n;
  average.ExposureLocked = locked;
  return average;
}

// Takes the standard deviation of Y over the samples for each region, then the mean over the
// regions. Levels of 0.10 and 0.12 in each region have mean 0.11 and squares summing to 0.0002,
// which gives about 0.0141. This is an absolute level, not a share of the mean. Fewer than two
// samples give 0, which also keeps n - 1 above zero; a region that a sample lacks counts as 0.
double FaceReadings::NoiseOf(const std::vector<FaceSample>& samples) {
  if (samples.size() < 2) return 0;
  const double n = static_cast<double>(samples.size());
  double total = 0;
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    double sum = 0;
    for (const FaceSample& s : samples) sum += r < s.Regions.size() ? s.Regions[r].Mean.Y() : 0;
    const double mean = sum / n;
    double squares = 0;
    for (const FaceSample& s : samples) {
      const double d = (r < s.Regions.size() ? s.Regions[r].Mean.Y() : 0) - mean;
      squares += d * d;
    }
    total += std::sqrt(squares / (n - 1));
  }
  return total / kRegionCount;
}

// Asks the sampler once and reports a passed deadline as TimedOut instead of throwing. An empty
// Sample with TimedOut false means that the sampler answered without a face. After a timeout the
// call may still be running in calls, so the owner of that scope has to join it before the sampler
// goes away.
core::Task<NextSample> FaceReadings::NextAsync(IFaceSampler& sampler, core::IClock& clock,
                                               TimePoint deadline,
                                               core::CancellationToken cancellation,
                                               core::TaskScope& calls) {
  cancellation.ThrowIfCancellationRequested();
  const TimePoint start = clock.Now();
  if (deadline <= start) co_return NextSample{std::nullopt, true};
  core::CancellationSource call = core::CancellationSource::Linked({cancellation});
  call.CancelAfter(clock, deadline - start);
  core::Completion<std::optional<FaceSample>> answer;
  // Without a started call nothing would ever fill answer, so a refused start is raised as
  // cancellation.
  if (!calls.Start(CallSampler(sampler, call.Token(), answer), "face sampler call")) {
    throw core::OperationCanceled();
  }
  NextSample result;
  bool timed_out = false;
  try {
    result.Sample = co_await answer.Wait(call.Token());
    // The pause obeys the same deadline: with 10 ms left, the 15 ms pause runs into it and the
    // sample already in hand is dropped as a timeout.
    if (clock.Now() == start) co_await core::Delay(clock, kInstantPause, call.Token());
  } catch (const core::OperationCanceled&) {
    // Our own time limit ends the wait quietly; the caller's cancellation, or a sampler that
    // gave up by itself, goes on as cancellation.
    if (cancellation.IsCancellationRequested() || !call.IsCancellationRequested()) throw;
    timed_out = true;
  }
  // After a timeout this asks a sampler that is still working to stop, which shortens the later
  // join.
  call.Cancel();
  if (timed_out) co_return NextSample{std::nullopt, true};
  co_return result;
}

// Serves callers without a scope of their own; the single call is joined before the answer is
// handed back.
core::Task<NextSample> FaceReadings::NextAsync(IFaceSampler& sampler, core::IClock& clock,
                                               TimePoint deadline,
                                               core::CancellationToken cancellation) {
  co_return co_await WithCalls<NextSample>([&](core::TaskScope& calls) {
    return NextAsync(sampler, clock, deadline, cancellation, calls);
  });
}

core::Task<std::vector<FaceSample>> FaceReadings::TakeAsync(IFaceSampler& sampler,
                                                            core::IClock& clock, int count,
                                                            LevelRange* range,
                                                            core::CancellationToken cancellation) {
  // With a count of zero the loop would return an empty list at once, which Average refuses.
  if (count <= 0) {
    throw core::ArgumentError("count", "Specified argument was out of the range of valid values.");
  }
  co_return co_await WithCalls<std::vector<FaceSample>>([&](core::TaskScope& calls) {
    return Take(sampler, clock, count, range, cancellation, calls);
  });
}

core::Task<SettleOutcome> FaceReadings::SettleCoreAsync(IFaceSampler& sampler, core::IClock& clock,
                                                        LevelRange* range,
                                                        core::CancellationToken cancellation,
                                                        double tolerance) {
  // An infinite tolerance would hide brightness differences altogether, so it is refused along
  // with negative and non-numeric values.
  if (!std::isfinite(tolerance) || tolerance < 0) {
    throw core::ArgumentError("relativeNoise",
                              "Specified argument was out of the range of valid values.");
  }
  co_return co_await WithCalls<SettleOutcome>([&](core::TaskScope& calls) {
    return SettleCore(sampler, clock, range, cancellation, tolerance, calls);
  });
}

// Turns a failed outcome into an exception: UnstableFaceException if a face was in view until
// lately, NoFaceException otherwise.
core::Task<void> FaceReadings::SettleAsync(IFaceSampler& sampler, core::IClock& clock,
                                           LevelRange* range, core::CancellationToken cancellation,
                                           double tolerance) {
  const SettleOutcome outcome =
      co_await SettleCoreAsync(sampler, clock, range, cancellation, tolerance);
  if (outcome.Settled) co_return;
  if (outcome.FaceSeen) throw UnstableFaceException(outcome.Reason);
  throw NoFaceException();
}

core::Task<StepReading> FaceReadings::ReadStepAsync(IFaceSampler& sampler, core::IClock& clock,
                                                    int count, core::CancellationToken cancellation,
                                                    double tolerance) {
  // One range spans both phases, so a peak during settling is kept: mean levels of 0.5, 0.3, 0.3
  // and 0.3 can settle at 0.3 with a PeakY of 0.5.
  LevelRange range;
  co_await SettleAsync(sampler, clock, &range, cancellation, tolerance);
  const std::vector<FaceSample> samples =
      co_await TakeAsync(sampler, clock, count, &range, cancellation);
  co_return StepReading{Average(samples), range.Peak, range.Trough};
}

core::Task<FaceSample> FaceReadings::ReadAsync(IFaceSampler& sampler, core::IClock& clock,
                                               int count, core::CancellationToken cancellation,
                                               std::optional<TimePoint> not_before,
                                               double tolerance) {
  if (not_before) {
    // Lives in this coroutine's frame until the read is done. That is long enough, because
    // WithCalls joins the sampler calls before the read returns.
    FreshSampler fresh(sampler, clock, *not_before);
    const StepReading step = co_await ReadStepAsync(fresh, clock, count, cancellation, tolerance);
    co_return step.Settled;
  }
  const StepReading step = co_await ReadStepAsync(sampler, clock, count, cancellation, tolerance);
  co_return step.Settled;
}

// Returns a single sample that may be moving or clipped, with no wait for steadiness and no
// averaging, so its levels are less exact than those of ReadAsync.
core::Task<FaceSample> FaceReadings::ReadForPresetAsync(IFaceSampler& sampler, core::IClock& clock,
                                                        core::CancellationToken cancellation) {
  co_return co_await WithCalls<FaceSample>(
      [&](core::TaskScope& calls) { return QuickRead(sampler, clock, cancellation, calls); });
}

}  // namespace lumora::looks

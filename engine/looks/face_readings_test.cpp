/*
 * Exercises FaceReadings, LevelRange and the face exceptions, first as plain comparisons on built
 * samples and then as coroutines on virtual time. The asynchronous tests feed a scripted sampler
 * into a settle, take or read call, and the fixture steps a virtual clock from timer to timer
 * until the task ends. Durations are therefore exact, and a test can state the very instant a wait
 * must finish and the number of sampler calls it may use. The settle tests also read the trace
 * output, since a failed settle reports its sample counts there. Failures travel inside the task's
 * outcome, so tests rethrow the stored exception to look at its type, parameter or reason.
 */
#include "engine/looks/face_readings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/util/lighting_colour.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/scripted_face_sampler.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::BuildSample;
using testing::GreySample;
using testing::GreySpec;
using ::testing::HasSubstr;
using testing::ScriptedFaceSampler;
using Step = ScriptedFaceSampler::Step;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Collects trace output as whole lines: text from Write is held back until WriteLine completes it,
// so a message written in pieces is still matched as one line. Each access takes the mutex, and
// Lines hands out a copy, so a caller can iterate it without holding the lock.
class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mu_);
    partial_ += text;
  }
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mu_);
    // Joins the held-back text with the final piece; clearing it afterwards keeps it from being
    // prepended to the next line as well.
    lines_.push_back(partial_ + std::string(text));
    partial_.clear();
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  // Mutable so that the const Lines can lock it.
  mutable std::mutex mu_;
  std::string partial_;
  std::vector<std::string> lines_;
};

class FaceReadingsAsyncTest : public ::testing::Test {
 protected:
  FaceReadingsAsyncTest() : trace_(std::make_shared<TraceLines>()) {
    // Listeners are registered statically, not per test, so the destructor has to remove this one
    // or it would go on collecting lines from later tests.
    core::Trace::AddListener(trace_);
  }
  ~FaceReadingsAsyncTest() override { core::Trace::RemoveListener(trace_); }

  // Runs the task on virtual time, timer by timer, until it ends or `limit` has passed.
  template <class T>
  testing::Outcome<T> Run(core::Task<T> task, core::Duration limit = 30s) {
    // Elapsed is measured from here, so each Run restarts the measurement. A test that runs
    // several tasks on the one clock still reads the duration of the latest one.
    start_ = clock_.Now();
    auto outcome = executor_.Start(std::move(task));
    executor_.RunUntilIdle();
    // The count bounds a task that keeps arming timers without time moving on, which the limit
    // alone would never stop.
    for (int i = 0; i < 100000 && !outcome.Done(); ++i) {
      const auto next = clock_.NextDue();
      // With no timer pending, advancing time cannot wake the task. A timer due exactly at the
      // limit still fires; only a later one ends the loop. In both cases the outcome comes back
      // unfinished, which is why callers check Done.
      if (!next || *next - start_ > limit) break;
      executor_.AdvanceAndRun(clock_, *next - clock_.Now());
    }
    return outcome;
  }
  core::Duration Elapsed() const { return clock_.Now() - start_; }

  std::vector<std::string> SettleLines() const {
    std::vector<std::string> found;
    for (const auto& line : trace_->Lines()) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test.
      if (line.rfind("[Landmarks] Settle failed: ", 0) == 0) found.push_back(line);
    }
    return found;
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  core::TimePoint start_{};
  std::shared_ptr<TraceLines> trace_;
};

// True only when the task failed with E or a type derived from it. A task that succeeded, or
// failed with something else, gives false instead of throwing, so the result can go straight into
// an expectation.
template <class E, class T>
bool FailedWith(const testing::Outcome<T>& outcome) {
  if (!outcome.Failed()) return false;
  try {
    std::rethrow_exception(outcome.Error());
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Expects an error already known to be an UnstableFaceException, so callers check with FailedWith
// first. Another exception type would leave this function and fail the test.
FaceInstability ReasonOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const UnstableFaceException& e) {
    return e.Reason();
  }
}

// Builds a step that answers after the delay. A script holding a single step goes on repeating it,
// so one Every(100ms, ...) gives answers at 0.1 s, 0.2 s, 0.3 s and so on.
Step Every(core::Duration delay, std::optional<FaceSample> sample) {
  return Step{std::move(sample), delay};
}

// A face whose regions report a fifth of their pixels as clipped, enough to raise the Clipping
// issue. The camera is left to the caller because it decides how long settling tolerates the
// clipping.
FaceSample Clipped(double y, std::optional<CameraSampleMetadata> camera) {
  testing::FaceSampleSpec spec = GreySpec(y);
  spec.Statistics->BrightClippedFraction = 0.2;
  spec.Camera = std::move(camera);
  return BuildSample(spec);
}

// --- pure comparisons -------------------------------------------------------------------------

TEST(FaceReadingsTest, SettleTimesFollowTheExposure) {
  struct Case {
    const char* name;
    std::optional<CameraSampleMetadata> camera;
    core::Duration quiet, limit;
    bool may_move;
  };
  CameraSampleMetadata unknown = testing::FixedCamera();
  // Keeps the controls but drops the exposure entry, which is a different case from having no
  // metadata: an unreported exposure is treated as one that may move, while missing metadata gets
  // the short times.
  unknown.Controls->Exposure.reset();
  const Case cases[] = {
      {"no metadata", std::nullopt, 300ms, 2s, false},
      {"fixed exposure", testing::FixedCamera(), 300ms, 2s, false},
      {"automatic exposure", testing::AutomaticCamera(), 600ms, 8s, true},
      {"exposure unreported", unknown, 600ms, 8s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto times = FaceReadings::SettleTimes(c.camera);
    EXPECT_EQ(times.QuietTime, c.quiet);
    EXPECT_EQ(times.TimeLimit, c.limit);
    EXPECT_EQ(FaceReadings::ExposureMayMove(c.camera), c.may_move);
  }
}

// The angle limit is inclusive and applies to the size of the difference, hence the negative
// pitch. Landmark motion counts only when the samples carry quality data; without it the same
// shifted landmarks still pass as one pose.
TEST(FaceReadingsTest, SamePoseAllowsFiveDegreesAndLittleMotion) {
  auto frontal = testing::SharedLandmarks(testing::FrontalCamera());
  // A deep copy, because the frontal list is shared and shifting it in place would move both
  // samples alike.
  auto moved = std::make_shared<LandmarkList>(*frontal);
  // Each point moves by 0.05 * 120 = 6 units, where 0.04 of 120 would be 4.8.
  for (auto& p : *moved) p.X += 0.05f * 120;  // well over 0.04 of the face's width
  const FaceSampleQuality quality{FaceSampleIssue::None, 0, std::nullopt};
  struct Case {
    const char* name;
    double yaw_b, pitch_b;
    bool qualities;
    bool moved;
    bool same;
  };
  const Case cases[] = {
      {"5 degrees of yaw", 5, 0, false, false, true},
      {"5.01 degrees of yaw", 5.01, 0, false, false, false},
      {"5.01 degrees of pitch", 0, -5.01, false, false, false},
      {"moved without qualities", 0, 0, false, true, true},
      {"moved with qualities", 0, 0, true, true, false},
      {"still with qualities", 0, 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FaceSampleSpec a = GreySpec(0.2), b = GreySpec(0.2);
    a.Landmarks = frontal;
    b.Landmarks = c.moved ? moved : frontal;
    b.YawDegrees = c.yaw_b;
    b.PitchDegrees = c.pitch_b;
    if (c.qualities) a.Quality = b.Quality = quality;
    EXPECT_EQ(FaceReadings::SamePose(BuildSample(a), BuildSample(b)), c.same);
  }
}

// A missing subject or camera matches anything; only two known and different values separate
// samples. The relation is therefore not transitive: "ann" matches none and none matches "bob",
// yet "ann" does not match "bob". Code that compares along a chain of samples must not assume
// otherwise.
TEST(FaceReadingsTest, SameCameraAndSubjectByIdentityAndSubjectId) {
  auto with = [](std::optional<std::string> subject, std::optional<std::string> camera) {
    testing::FaceSampleSpec spec = GreySpec(0.2);
    if (subject) spec.Quality = FaceSampleQuality{FaceSampleIssue::None, 0, subject};
    if (camera) spec.Camera = testing::FixedCamera(*camera);
    return BuildSample(spec);
  };
  struct Case {
    const char* name;
    FaceSample a, b;
    bool same;
  };
  const Case cases[] = {
      {"subject and none", with("ann", "c"), with(std::nullopt, "c"), true},
      {"none and subject", with(std::nullopt, "c"), with("ann", "c"), true},
      {"two subjects", with("ann", "c"), with("bob", "c"), false},
      {"same subject", with("ann", "c"), with("ann", "c"), true},
      {"two cameras", with("ann", "c"), with("ann", "d"), false},
      {"one without camera", with("ann", "c"), with("ann", std::nullopt), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaceReadings::SameCameraAndSubject(c.a, c.b), c.same) << c.name;
  }
}

TEST(FaceReadingsTest, CompareAppearanceWidensWithTheTolerance) {
  struct Case {
    double change;
    double tolerance;
    int flags;
  };
  const Case cases[] = {{0.049, 0, 0},
                        {0.051, 0, FaceReadings::kBrightnessDiffers},
                        {0.099, 0.02, 0},
                        {0.101, 0.02, FaceReadings::kBrightnessDiffers},
                        {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.change << " at " << c.tolerance);
    const FaceSample a = GreySample(0.2);
    testing::FaceSampleSpec spec = GreySpec(0.2);
    // The change is relative to the larger of the two.
    spec.Means[3] = util::LinearRgb{0.2, 0.2, 0.2} * (1 - c.change);
    EXPECT_EQ(FaceReadings::CompareAppearance(a, BuildSample(spec), c.tolerance), c.flags);
  }
  // Dark faces keep an absolute floor of 0.001.
  EXPECT_EQ(FaceReadings::CompareAppearance(GreySample(0.010), GreySample(0.0105), 0), 0);
}

// Only the Lab a component is shifted, so the chroma distance equals the shift: 1.999 stays within
// the limit of 2 and 2.001 goes over it. Lightness stays at 50, which keeps the brightness flag
// clear and lets the test expect the chroma flag alone.
TEST(FaceReadingsTest, CompareAppearanceFlagsChromaBeyondTwo) {
  const util::LinearRgb base = util::LightingColour::FromLab({50, 10, 10});
  struct Case {
    double shift;
    int flags;
  };
  const Case cases[] = {{1.999, 0}, {2.001, FaceReadings::kChromaDiffers}};
  for (const Case& c : cases) {
    testing::FaceSampleSpec a = GreySpec(0.2), b = GreySpec(0.2);
    a.Means[0] = base;
    b.Means[0] = util::LightingColour::FromLab({50, 10 + c.shift, 10});
    EXPECT_EQ(FaceReadings::CompareAppearance(BuildSample(a), BuildSample(b), 0), c.flags)
        << c.shift;
  }
}

TEST(FaceReadingsTest, NoiseOfIsTheMeanRegionDeviation) {
  EXPECT_EQ(FaceReadings::NoiseOf({}), 0);
  EXPECT_EQ(FaceReadings::NoiseOf({GreySample(0.3)}), 0);
  const double d = 0.01;
  EXPECT_NEAR(FaceReadings::NoiseOf({GreySample(0.2), GreySample(0.2 + d)}), d / std::sqrt(2),
              1e-12);
}

// Compared for full equality, so averaging must bring back the odd pixel count unrounded and must
// leave absent statistics absent instead of filling in zeros.
TEST(FaceReadingsTest, AverageOfOneSampleIsThatSample) {
  for (bool statistics : {true, false}) {
    testing::FaceSampleSpec spec = GreySpec(0.2);
    spec.PixelCount = 1001;
    if (!statistics) spec.Statistics.reset();
    const FaceSample sample = BuildSample(spec);
    // Without statistics the sample is still usable; the region has pixels.
    EXPECT_EQ(FaceReadings::Average({sample}), sample);
  }
}

// Readings such as means, medians and confidence are averaged, but the quality figures keep the
// worst case: the lowest coverage and the highest clipped fraction. One good sample thus cannot
// hide a poor one. In the same way, a single sample without locked exposure makes the average
// unlocked.
TEST(FaceReadingsTest, AverageMeansMaximaAndMinima) {
  testing::FaceSampleSpec a = GreySpec(0.2), b = GreySpec(0.4);
  a.PixelCount = 1000;
  b.PixelCount = 1001;
  a.Statistics->Coverage = 0.9;
  b.Statistics->BrightClippedFraction = 0.05;
  a.Confidence = 0.8;
  b.ExposureLocked = false;
  b.Camera = a.Camera = testing::FixedCamera();
  const FaceSample average = FaceReadings::Average({BuildSample(a), BuildSample(b)});
  EXPECT_NEAR(average.Regions[0].Mean.R, 0.3, 1e-12);
  // The mean of 1000 and 1001 is 1000.5, and the whole count comes out as 1000.
  EXPECT_EQ(average.Regions[0].PixelCount, 1000);
  EXPECT_NEAR(average.Regions[0].Statistics->MedianY, 0.3, 1e-12);
  EXPECT_EQ(average.Regions[0].Statistics->Coverage, 0.9);
  EXPECT_EQ(average.Regions[0].Statistics->BrightClippedFraction, 0.05);
  EXPECT_NEAR(average.Confidence, 0.9, 1e-12);
  EXPECT_FALSE(average.ExposureLocked);
}

// Several NaN cases hold just one sample, so each sample must be checked by itself and not only
// against its neighbours. NaN needs that explicit check because every ordered comparison with it
// is false: a test for "more than 5 degrees apart" would let a NaN yaw through.
TEST(FaceReadingsTest, AverageRefusesEmptyUnusableAndIncomparableLists) {
  testing::FaceSampleSpec turned = GreySpec(0.2);
  // One degree over the 5 allowed, so the pair is usable but not comparable.
  turned.YawDegrees = 6;
  struct Case {
    const char* name;
    std::vector<FaceSample> samples;
    std::string parameter;
  };
  auto with_nan = [](void (*change)(FaceSample&)) {
    FaceSample s = GreySample(0.2);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"empty", {}, "samples.Count"},
      {"turned", {GreySample(0.2), BuildSample(turned)}, "samples"},
      {"NaN mean",
       {GreySample(0.2), with_nan([](FaceSample& s) { s.Regions[0].Mean.R = kNaN; })},
       "samples"},
      {"NaN statistic",
       {with_nan([](FaceSample& s) { s.Regions[4].Statistics->HighlightY = kNaN; })},
       "samples"},
      {"NaN confidence", {with_nan([](FaceSample& s) { s.Confidence = kNaN; })}, "samples"},
      {"NaN yaw",
       {GreySample(0.2), with_nan([](FaceSample& s) { s.YawDegrees = kNaN; })},
       "samples"},
      {"NaN pitch", {with_nan([](FaceSample& s) { s.PitchDegrees = kNaN; })}, "samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      FaceReadings::Average(c.samples);
      // Reached only when Average returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "averaged";
    } catch (const core::ArgumentError& error) {
      EXPECT_EQ(error.ParamName(), c.parameter);
      if (c.parameter == "samples") {
        EXPECT_THAT(error.what(), HasSubstr("Samples must be usable and comparable."));
      }
    }
  }
}

TEST(FaceReadingsTest, NonFiniteSamplesAreNeverTheSameSubjectOrStable) {
  FaceSample nan = GreySample(0.2);
  nan.Regions[2].Mean.G = kNaN;
  EXPECT_FALSE(FaceReadings::AreSameSubject(GreySample(0.2), nan));
  // The sample is compared with itself, so no difference between the two can explain the refusal;
  // the NaN alone must rule out stability.
  EXPECT_FALSE(FaceReadings::AreStable(nan, nan, 0.02));
  EXPECT_TRUE(FaceReadings::AreStable(GreySample(0.2), GreySample(0.2), 0.02));
}

// The issues argument decides, not the sample, which is the same in each case. One issue beyond
// Motion and Clipping is enough to refuse, as PoorCoverage together with Motion shows.
TEST(FaceReadingsTest, LevelRangeTakesOnlyFacesWithMotionOrClippingAtMost) {
  struct Case {
    FaceSampleIssue issues;
    bool recorded;
  };
  const Case cases[] = {{FaceSampleIssue::None, true},
                        {FaceSampleIssue::Motion | FaceSampleIssue::Clipping, true},
                        {FaceSampleIssue::InvalidReading, false},
                        {FaceSampleIssue::PoorCoverage | FaceSampleIssue::Motion, false}};
  for (const Case& c : cases) {
    LevelRange range;
    range.Record(GreySample(0.3), c.issues);
    // A refused sample leaves the starting extremes in place. They are chosen so that the first
    // accepted value replaces both, which is why one sample of 0.3 becomes peak and trough at
    // once.
    EXPECT_EQ(range.Peak, c.recorded ? 0.3 : std::numeric_limits<double>::lowest());
    EXPECT_EQ(range.Trough, c.recorded ? 0.3 : std::numeric_limits<double>::max());
  }
  LevelRange range;
  range.Record(std::nullopt, FaceSampleIssue::None);
  EXPECT_EQ(range.Peak, std::numeric_limits<double>::lowest());
}

TEST(FaceReadingsTest, ExceptionTexts) {
  EXPECT_STREQ(NoFaceException().what(), "No face found");
  EXPECT_STREQ(UnstableFaceException(FaceInstability::TooBright).what(),
               "Face is too bright for the camera");
  EXPECT_STREQ(UnstableFaceException(FaceInstability::Moving).what(),
               "Face brightness or colour did not settle");
}

// --- next sample --------------------------------------------------------------------------------

TEST_F(FaceReadingsAsyncTest, PassedDeadlineAsksNothing) {
  ScriptedFaceSampler sampler(clock_, {Every(10ms, GreySample(0.2))});
  // A deadline equal to the current instant already counts as passed, so the sampler must not be
  // asked at all.
  const auto outcome = Run(FaceReadings::NextAsync(sampler, clock_, clock_.Now(), {}));
  ASSERT_TRUE(outcome.Done());
  EXPECT_TRUE(outcome.Value().TimedOut);
  EXPECT_FALSE(outcome.Value().Sample);
  EXPECT_EQ(sampler.Calls(), 0);
}

TEST_F(FaceReadingsAsyncTest, InstantAnswerIsFollowedByAPause) {
  ScriptedFaceSampler sampler(clock_, {Every(0ms, GreySample(0.2))});
  const auto outcome = Run(FaceReadings::NextAsync(sampler, clock_, clock_.Now() + 1s, {}));
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Value().TimedOut);
  EXPECT_TRUE(outcome.Value().Sample);
  // The answer took no time, so the 15 ms are purely the pause. Without it, a loop over a sampler
  // that answers at once would spin without letting the clock reach its deadline.
  EXPECT_EQ(Elapsed(), 15ms);
}

TEST_F(FaceReadingsAsyncTest, DeadlineEndsTheWaitAndTheCallStaysOwnedUntilJoined) {
  // The call outlasts the 1 s deadline by far and does not react to being cancelled, so the wait
  // can end on time only by leaving the call behind in the scope. The overload with its own scope
  // would have to join the call first.
  ScriptedFaceSampler sampler(clock_, {Step{GreySample(0.2), 10s, /*IgnoresCancellation=*/true}});
  core::TaskScope calls(executor_.Get());
  const auto outcome =
      Run(FaceReadings::NextAsync(sampler, clock_, clock_.Now() + 1s, {}, calls), 2s);
  ASSERT_TRUE(outcome.Done());
  EXPECT_TRUE(outcome.Value().TimedOut);
  EXPECT_EQ(Elapsed(), 1s);
  EXPECT_EQ(calls.Running(), 1u);
  // Disposal has to wait for the abandoned call: only once the answer due at 10 s has arrived does
  // the running count drop to 0. This keeps the sampler from being used after its owner has gone.
  const auto joined = Run(calls.DisposeAsync());
  ASSERT_TRUE(joined.Done());
  EXPECT_EQ(sampler.Answered(), 1);
  EXPECT_EQ(calls.Running(), 0u);
}

TEST_F(FaceReadingsAsyncTest, CallerCancellationIsCancellationNotTimeOut) {
  ScriptedFaceSampler sampler(clock_, {Every(1s, GreySample(0.2))});
  core::CancellationSource source;
  // Fires before the first answer at 1 s and long before the settle limit, so ending at exactly
  // 300 ms can only come from the cancellation.
  source.CancelAfter(clock_, 300ms);
  const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, source.Token(), 0));
  EXPECT_TRUE(FailedWith<core::OperationCanceled>(outcome));
  EXPECT_EQ(Elapsed(), 300ms);
}

TEST_F(FaceReadingsAsyncTest, SamplerFailurePassesThrough) {
  ScriptedFaceSampler sampler(
      clock_, [](int, core::TimePoint) -> Step { throw std::runtime_error("camera gone"); });
  const auto outcome = Run(FaceReadings::ReadStepAsync(sampler, clock_, 3, {}, 0.02));
  ASSERT_TRUE(outcome.Failed());
  try {
    std::rethrow_exception(outcome.Error());
  } catch (const std::runtime_error& e) {
    // NoFaceException and UnstableFaceException are runtime errors too and would land in this
    // handler, so it is the text that proves the sampler's own error came through.
    EXPECT_STREQ(e.what(), "camera gone");
  }
}

// --- settling -----------------------------------------------------------------------------------

TEST_F(FaceReadingsAsyncTest, SteadyFaceSettlesFromTheThirdSampleOnceTheQuietTimePassed) {
  ScriptedFaceSampler sampler(clock_, {Every(100ms, GreySample(0.2))});
  auto outcome = executor_.Start(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.02));
  start_ = clock_.Now();
  // Answers arrive at 100, 200, 300 and 400 ms. Three steady samples exist at 300 ms, but the
  // quiet time of 300 ms counts from the first one, so settling waits for the fourth at 400 ms.
  // Advancing by hand to 399 ms and then by 1 ms pins that instant from both sides.
  executor_.AdvanceAndRun(clock_, 399ms);
  EXPECT_FALSE(outcome.Done());  // three steady samples, but only 0.2 s after the first
  executor_.AdvanceAndRun(clock_, 1ms);
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Failed());
  EXPECT_EQ(sampler.Calls(), 4);
  EXPECT_TRUE(SettleLines().empty());
}

TEST_F(FaceReadingsAsyncTest, NoFaceForTwoSecondsIsNoFace) {
  ScriptedFaceSampler sampler(clock_, {Every(100ms, std::nullopt)});
  const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.02));
  EXPECT_TRUE(FailedWith<NoFaceException>(outcome));
  EXPECT_EQ(Elapsed(), 2s);
  const auto lines = SettleLines();
  ASSERT_EQ(lines.size(), 1u);
  // Answers at 0.1 s to 1.9 s make 19 samples; the twentieth would be due at 2.0 s, together with
  // the deadline, and is not counted.
  EXPECT_EQ(lines[0],
            "[Landmarks] Settle failed: no face for 2 s, samples=19, null=19, LowConfidence=0, "
            "InvalidGeometry=0, Motion=0, PoorCoverage=0, Clipping=0, InvalidReading=0, "
            "incomparable=0, brightness=0, chroma=0.");
}

TEST_F(FaceReadingsAsyncTest, AlternatingBrightnessNeverSettles) {
  testing::FaceSampleSpec brighter = GreySpec(0.2);
  // Only one region changes, by 0.02 / 0.22 or about 9 percent, which is over the limit at a
  // tolerance of 0.01.
  brighter.Means[0] = util::LinearRgb{0.22, 0.22, 0.22};
  const FaceSample a = GreySample(0.2), b = BuildSample(brighter);
  ScriptedFaceSampler sampler(
      clock_, [a, b](int call, core::TimePoint) { return Every(100ms, call % 2 == 0 ? a : b); });
  const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.01));
  ASSERT_TRUE(FailedWith<UnstableFaceException>(outcome));
  EXPECT_EQ(ReasonOf(outcome.Error()), FaceInstability::Moving);
  EXPECT_EQ(Elapsed(), 2s);
  const auto lines = SettleLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("Settle failed: timed out after 2.0 s, samples=19, null=0"));
  // Of the 19 samples, each one after the first differs from the one before it, giving 18
  // brightness differences.
  EXPECT_THAT(lines[0], HasSubstr("incomparable=0, brightness=18, chroma=0."));
}

TEST_F(FaceReadingsAsyncTest, ClippedFaceWithFixedExposureIsTooBrightOnceSteady) {
  ScriptedFaceSampler sampler(clock_, {Every(100ms, Clipped(0.5, testing::FixedCamera()))});
  const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.02));
  ASSERT_TRUE(FailedWith<UnstableFaceException>(outcome));
  EXPECT_EQ(ReasonOf(outcome.Error()), FaceInstability::TooBright);
  // The first sample at 0.1 s plus the quiet time of 0.3 s. A fixed exposure will not bring the
  // clipping down, so there is no point in waiting for the 2 s limit.
  EXPECT_EQ(Elapsed(), 400ms);
  const auto lines = SettleLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("steady but clipped after 0.4 s, samples=4, null=0"));
  EXPECT_THAT(lines[0], HasSubstr("Clipping=4, InvalidReading=0, worst bright clipping "
                                  "Forehead 20%, incomparable=0"));
}

// An exposure that can still move may yet darken the picture and end the clipping, so a steady
// clipped face is not rejected right after the 0.6 s quiet time. Sampling goes on until 1.5 s
// after the anchor, well short of the 8 s limit for such cameras.
TEST_F(FaceReadingsAsyncTest, ClippedFaceWithMovingExposureSamplesOnFor1Point5Seconds) {
  ScriptedFaceSampler sampler(clock_, {Every(100ms, Clipped(0.5, testing::AutomaticCamera()))});
  const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.02));
  ASSERT_TRUE(FailedWith<UnstableFaceException>(outcome));
  EXPECT_EQ(ReasonOf(outcome.Error()), FaceInstability::TooBright);
  // The anchor is the first sample at 0.1 s.
  EXPECT_EQ(Elapsed(), 1600ms);
  EXPECT_EQ(sampler.Calls(), 16);
}

// Brightness and pose stay the same throughout, so only the change of camera or subject can cause
// the restart. Without it the face would settle at 0.4 s, on the very sample that brought the
// change.
TEST_F(FaceReadingsAsyncTest, ChangedCameraOrSubjectRestartsTheQuietTime) {
  struct Case {
    const char* name;
    testing::FaceSampleSpec changed;
  };
  testing::FaceSampleSpec base = GreySpec(0.2);
  base.Camera = testing::FixedCamera("c");
  base.Quality = FaceSampleQuality{FaceSampleIssue::None, 0, std::string("ann")};
  testing::FaceSampleSpec other_camera = base, other_subject = base;
  other_camera.Camera = testing::FixedCamera("d");
  other_subject.Quality->SubjectId = "bob";
  const Case cases[] = {{"camera", other_camera}, {"subject", other_subject}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceSample first = BuildSample(base), later = BuildSample(c.changed);
    ScriptedFaceSampler sampler(clock_, [first, later](int call, core::TimePoint) {
      return Every(100ms, call < 3 ? first : later);
    });
    const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, 0.02));
    ASSERT_TRUE(outcome.Done());
    EXPECT_FALSE(outcome.Failed());
    // Anchor again at the fourth sample (0.4 s): settled at 0.7 s.
    EXPECT_EQ(Elapsed(), 700ms);
  }
}

TEST_F(FaceReadingsAsyncTest, BadToleranceAndCountAreArgumentErrors) {
  ScriptedFaceSampler sampler(clock_, {Every(100ms, GreySample(0.2))});
  // Zero is a valid tolerance; negative, NaN and infinite values are refused. The error is stored
  // in the task's outcome, not thrown by the call itself, and names the parameter "relativeNoise".
  for (double tolerance : {-0.01, kNaN, std::numeric_limits<double>::infinity()}) {
    const auto outcome = Run(FaceReadings::SettleAsync(sampler, clock_, nullptr, {}, tolerance));
    ASSERT_TRUE(FailedWith<core::ArgumentError>(outcome));
    try {
      std::rethrow_exception(outcome.Error());
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), "relativeNoise");
    }
  }
  for (int count : {0, -1}) {
    const auto outcome = Run(FaceReadings::TakeAsync(sampler, clock_, count, nullptr, {}));
    ASSERT_TRUE(FailedWith<core::ArgumentError>(outcome));
    try {
      std::rethrow_exception(outcome.Error());
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), "count");
    }
  }
  // Arguments are checked before the first sample is requested, so none of the refused calls
  // touched the sampler.
  EXPECT_EQ(sampler.Calls(), 0);
}

// --- taking and reading -------------------------------------------------------------------------

TEST_F(FaceReadingsAsyncTest, TurnedHeadRestartsTheTake) {
  testing::FaceSampleSpec turned = GreySpec(0.2);
  turned.YawDegrees = 6;
  const FaceSample straight = GreySample(0.2), turned_sample = BuildSample(turned);
  ScriptedFaceSampler sampler(clock_, [=](int call, core::TimePoint) {
    return Every(100ms, call < 2 ? straight : turned_sample);
  });
  const auto outcome = Run(FaceReadings::TakeAsync(sampler, clock_, 5, nullptr, {}));
  ASSERT_TRUE(outcome.Done());
  const auto& samples = outcome.Value();
  ASSERT_EQ(samples.size(), 5u);
  for (const auto& s : samples) EXPECT_EQ(s.YawDegrees, 6);
  EXPECT_EQ(sampler.Calls(), 7);
}

// Faces at 1, 2 and 3 s are too few for a take of five, and nothing follows. When the 5 s run out
// the result is NoFaceException, not a shorter list, so a caller that gets samples can rely on the
// count.
TEST_F(FaceReadingsAsyncTest, TakeWithoutEnoughFacesIsNoFace) {
  ScriptedFaceSampler sampler(clock_, [](int call, core::TimePoint) {
    return Every(1s, call < 3 ? std::optional(GreySample(0.2)) : std::nullopt);
  });
  const auto outcome = Run(FaceReadings::TakeAsync(sampler, clock_, 5, nullptr, {}));
  EXPECT_TRUE(FailedWith<NoFaceException>(outcome));
  EXPECT_EQ(Elapsed(), 5s);
}

TEST_F(FaceReadingsAsyncTest, ReadWithNotBeforeWaitsAndDropsOlderSamples) {
  // The first two answers carry a time stamp from before the instant.
  const core::TimePoint not_before = clock_.Now() + 1s;
  FaceSample old = GreySample(0.2);
  old.Timestamp = clock_.Now();
  ScriptedFaceSampler sampler(
      clock_,
      [&, old](int call, core::TimePoint now) {
        FaceSample sample = call < 2 ? old : GreySample(0.2);
        // The sampler is asked at now and answers 100 ms later, so this stamps the sample with the
        // time of its answer.
        if (call >= 2) sample.Timestamp = now + 100ms;
        return Every(100ms, sample);
      },
      /*keep_timestamps=*/true);
  auto outcome = executor_.Start(FaceReadings::ReadAsync(sampler, clock_, 3, {}, not_before, 0.02));
  executor_.AdvanceAndRun(clock_, 999ms);
  // Nothing is requested before the instant, not even a sample that would be dropped; the first
  // call comes exactly at 1 s.
  EXPECT_EQ(sampler.Calls(), 0);
  executor_.AdvanceAndRun(clock_, 1ms);
  EXPECT_EQ(sampler.Calls(), 1);
  start_ = not_before;
  for (int i = 0; i < 1000 && !outcome.Done(); ++i) executor_.AdvanceAndRun(clock_, 10ms);
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Failed());
  // Two dropped, then settled at the third fresh one 0.3 s after the first, then three taken.
  EXPECT_EQ(sampler.Calls(), 2 + 4 + 3);
}

// One acceptable face is enough here, with no settling or averaging. The failure depends on what
// was seen: frames without a face end in NoFaceException, while faces that were present but turned
// too far end in UnstableFaceException with the reason Moving.
TEST_F(FaceReadingsAsyncTest, ReadForPresetTakesTheFirstFaceWithMotionOrClippingAtMost) {
  testing::FaceSampleSpec moving = GreySpec(0.3);
  moving.Quality = FaceSampleQuality{FaceSampleIssue::Motion, 0.1, std::nullopt};
  testing::FaceSampleSpec turned = GreySpec(0.2);
  turned.YawDegrees = 40;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<double> mean_y;
    bool no_face;
  };
  const Case cases[] = {
      {"moving face", {Every(100ms, std::nullopt), Every(100ms, BuildSample(moving))}, 0.3, false},
      {"only turned faces", {Every(100ms, BuildSample(turned))}, std::nullopt, false},
      {"no face", {Every(100ms, std::nullopt)}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFaceSampler sampler(clock_, c.steps);
    const auto outcome = Run(FaceReadings::ReadForPresetAsync(sampler, clock_, {}));
    ASSERT_TRUE(outcome.Done());
    if (c.mean_y) {
      EXPECT_NEAR(FaceSample::MeanY(outcome.Value()), *c.mean_y, 1e-12);
    } else if (c.no_face) {
      EXPECT_TRUE(FailedWith<NoFaceException>(outcome));
      EXPECT_EQ(Elapsed(), 5s);
    } else {
      ASSERT_TRUE(FailedWith<UnstableFaceException>(outcome));
      EXPECT_EQ(ReasonOf(outcome.Error()), FaceInstability::Moving);
    }
  }
}

// The spoiled samples have a brightness of 0.9 against 0.2 for the good ones, so one that slipped
// into the range or the average would show at once in the peak or in the regions.
TEST_F(FaceReadingsAsyncTest, NonFiniteSamplesNeverReachTheRangeOrTheReading) {
  struct Case {
    const char* name;
    void (*spoil)(FaceSample&);
    // A face flagged only as clipped still shows its (finite) brightness in the range.
    bool only_clipped = false;
  };
  const Case cases[] = {
      {"mean", [](FaceSample& s) { s.Regions[1].Mean.B = kNaN; }},
      {"statistic", [](FaceSample& s) { s.Regions[3].Statistics->ShadowY = kNaN; }},
      {"clipped fraction",
       [](FaceSample& s) { s.Regions[3].Statistics->BrightClippedFraction = kNaN; }, true},
      {"coverage", [](FaceSample& s) { s.Regions[0].Statistics->Coverage = kNaN; }},
      {"confidence", [](FaceSample& s) { s.Confidence = kNaN; }},
      {"yaw", [](FaceSample& s) { s.YawDegrees = kNaN; }},
      {"pitch", [](FaceSample& s) { s.PitchDegrees = kNaN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceSample spoiled = GreySample(0.9);
    c.spoil(spoiled);
    const FaceSample good = GreySample(0.2);
    // Spoiled samples before settling, in the middle of the take and at its end.
    ScriptedFaceSampler sampler(clock_, [=](int call, core::TimePoint) {
      // Good samples at calls 2 to 5 complete the settling. The take then keeps calls 6, 8, 10, 12
      // and 13 and skips the spoiled ones in between without starting over.
      const bool bad = call < 2 || call == 7 || call == 9 || call == 11;
      return Every(100ms, bad ? spoiled : good);
    });
    const auto outcome = Run(FaceReadings::ReadStepAsync(sampler, clock_, 5, {}, 0.02));
    ASSERT_TRUE(outcome.Done());
    ASSERT_FALSE(outcome.Failed());
    const StepReading& step = outcome.Value();
    EXPECT_TRUE(std::isfinite(step.PeakY));
    // A NaN clipped fraction raises only the Clipping issue, which the range accepts, so that
    // face's finite 0.9 becomes the peak. In the other cases the spoiled samples are left out and
    // the peak stays at the good level.
    EXPECT_EQ(step.PeakY, c.only_clipped ? 0.9 : good.Regions[0].Mean.Y());
    EXPECT_EQ(step.TroughY, good.Regions[0].Mean.Y());
    EXPECT_EQ(FaceSampleUsability::Assess(step.Settled), FaceSampleIssue::None);
    EXPECT_EQ(step.Settled.Regions, good.Regions);
    EXPECT_EQ(step.Settled.Confidence, 1);
  }
}

TEST_F(FaceReadingsAsyncTest, StepReadingCarriesTheLevelRangeOfSettlingAndTaking) {
  // Settling sees 0.3 then 0.2 faces; the taken ones are 0.2.
  ScriptedFaceSampler sampler(clock_, [](int call, core::TimePoint) {
    return Every(100ms, GreySample(call == 0 ? 0.3 : 0.2));
  });
  const auto outcome = Run(FaceReadings::ReadStepAsync(sampler, clock_, 3, {}, 0.02));
  ASSERT_TRUE(outcome.Done());
  // The single 0.3 face came before the settled stretch and is no part of the reading, yet it sets
  // the peak. The range thus tells how far the level swung on the way, while Settled holds only
  // the final 0.2.
  EXPECT_NEAR(outcome.Value().PeakY, 0.3, 1e-12);
  EXPECT_NEAR(outcome.Value().TroughY, 0.2, 1e-12);
  EXPECT_NEAR(FaceSample::MeanY(outcome.Value().Settled), 0.2, 1e-12);
}

}  // namespace
}  // namespace lumora::looks

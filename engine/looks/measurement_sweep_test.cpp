/*
 * Drives the steps of a measurement sweep one at a time, with hand-made grey face samples in place
 * of a camera and lights. The fixture builds an executor, a measurer, two lights and a sweep over
 * them, and each fixture test sets the sweep's public state and calls one step. One more test
 * builds its own sweep with a scripted sampler and a virtual clock, so a ten-second wait takes no
 * real time. Expected values are worked out by hand from simple levels such as 0.1 and 0.2.
 */
#include "engine/looks/measurement_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/looks/face_sample_builders.h"
#include "testing/looks/scripted_face_sampler.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using util::LinearRgb;
using Sweep = LightingMeasurer::MeasurementSweep;

// A light with nothing but an id, which also serves as its name. Its capabilities and state are
// defaults and ApplyAsync completes with a default result, so a test can tell lights apart but
// nothing else about them influences the outcome.
class NamedLight final : public core::ILightController {
 public:
  explicit NamedLight(std::string id) : id_(std::move(id)) {}
  std::string Id() const override { return id_; }
  std::string Name() const override { return id_; }
  core::LightCapabilities Capabilities() const override { return {}; }
  core::LightControlState State() const override { return {}; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent, core::CancellationToken) override {
    co_return core::ApplyResult{};
  }
  core::Event<std::string>& PropertyChanged() override { return changed_; }

 private:
  std::string id_;
  core::Event<std::string> changed_;
};

// Members are built in declaration order and each needs the ones before it: the measurer takes the
// executor, and the sweep takes the measurer and both lights. The order a, b given to the sweep is
// the light order the tests rely on.
class MeasurementSweepTest : public ::testing::Test {
 protected:
  MeasurementSweepTest()
      : measurer_(executor_.Get(), std::make_shared<testing::VirtualClock>()),
        a_(std::make_shared<NamedLight>("a")),
        b_(std::make_shared<NamedLight>("b")),
        sweep_(measurer_, {a_, b_}) {
    // The tests call single steps directly, so the noise levels are set by hand and stay the same
    // for each case.
    sweep_.Noise = 0.0001;
    sweep_.RelativeNoise = 0.002;
  }
  // Disposal is asynchronous and needs the executor to run it, so it happens here, while the
  // executor and measurer members are still alive.
  ~MeasurementSweepTest() override { executor_.Run(measurer_.DisposeAsync()); }

  testing::TestExecutor executor_;
  LightingMeasurer measurer_;
  std::shared_ptr<NamedLight> a_, b_;
  Sweep sweep_;
};

// The camera metadata decides whether exposure may be corrected, so the callers choose it along
// with the grey level.
FaceSample Grey(double y, const CameraSampleMetadata& camera) {
  testing::FaceSampleSpec spec = testing::GreySpec(y);
  spec.Camera = camera;
  return testing::BuildSample(spec);
}

// An automatic camera that overshoots when the light comes on and undershoots when it goes off has
// moved its exposure. The other rows each take away one condition and expect a scale of 1 and no
// text.
TEST_F(MeasurementSweepTest, ExposureOf) {
  const auto automatic = testing::AutomaticCamera();
  const auto fixed = testing::FixedCamera();
  struct Case {
    const char* name;
    CameraSampleMetadata camera;
    double baseline;
    double lit, peak, after, trough;
    double darker_before;  // region 0 before the light; 0 keeps it at the baseline
    bool moved;
    double scale;
    std::optional<std::string> text;
  };
  // The jump on is 0.2 / 0.1 = 2 and the jump off is 0.15 / 0.08 = 1.875. Their geometric mean,
  // about 1.936, is the light's true ratio; the settled readings show only 0.15 / 0.1 = 1.5, so
  // the expected scale is 1.936 / 1.5, about 1.291.
  const double geo = std::sqrt(2.0 * 1.875);
  const Case cases[] = {
      {"overshoot and undershoot", automatic, 0.1, 0.15, 0.2, 0.1, 0.08, 0, true, geo * 0.1 / 0.15,
       "peak 0.200 lit 0.150, trough 0.080 after 0.100, darker 0.00"},
      {"no overshoot", automatic, 0.1, 0.15, 0.15, 0.1, 0.1, 0, false, 1, std::nullopt},
      {"locked exposure never corrected", fixed, 0.1, 0.15, 0.2, 0.1, 0.08, 0, false, 1,
       std::nullopt},
      {"baseline too dark", automatic, 0.0015, 0.15, 0.2, 0.0015, 0.001, 0, false, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceSample before = Grey(c.baseline, c.camera);
    // A step reading holds the settled sample, then the highest and the lowest level seen on the
    // way. Switching on can only overshoot here, so the lowest is the settled level; in the
    // reading after it the highest is.
    const StepReading lit{Grey(c.lit, c.camera), c.peak, c.lit};
    const StepReading after{Grey(c.after, c.camera), c.after, c.trough};
    const RgbList baseline(kRegionCount, LinearRgb{c.baseline, c.baseline, c.baseline});
    const ExposureResult r =
        sweep_.ExposureOf(before, lit, after, baseline, FaceSample::MeanY(before));
    EXPECT_EQ(r.Moved, c.moved);
    EXPECT_NEAR(r.Scale, c.scale, 1e-12);
    EXPECT_EQ(r.Text, c.text);
  }
}

// Peak equals lit and trough equals after, so there is no overshoot to go by. The only sign is
// region 0 falling from 0.3 to 0.2 while the light is on, which added light cannot do by itself:
// 0.3 / 0.2 gives the 1.50 in the text.
TEST_F(MeasurementSweepTest, RegionDarkerWhenLitMeansTheExposureMoved) {
  const auto camera = testing::AutomaticCamera();
  FaceSample before = Grey(0.1, camera);
  before.Regions[0].Mean = LinearRgb{0.3, 0.3, 0.3};
  FaceSample lit = Grey(0.2, camera);
  FaceSample after = before;
  const RgbList baseline = {LinearRgb{0.3, 0.3, 0.3}, LinearRgb{0.1, 0.1, 0.1},
                            LinearRgb{0.1, 0.1, 0.1}, LinearRgb{0.1, 0.1, 0.1},
                            LinearRgb{0.1, 0.1, 0.1}};
  // The mean of the five baseline regions: (0.3 + 4 × 0.1) / 5.
  const double x = 0.14;
  const ExposureResult r =
      sweep_.ExposureOf(before, {lit, 0.2, 0.2},
                        {after, FaceSample::MeanY(after), FaceSample::MeanY(after)}, baseline, x);
  EXPECT_TRUE(r.Moved);
  ASSERT_TRUE(r.Text);
  EXPECT_NE(r.Text->find("darker 1.50"), std::string::npos) << *r.Text;
  EXPECT_GT(r.Scale, 1);
}

// The light's known response of 0.5 is larger than the 0.2 measured, so taking it away would leave
// -0.3; the ambient must stop at zero.
TEST_F(MeasurementSweepTest, AmbientNeverBelowZero) {
  auto influence =
      LightingMeasurer::Influence(*a_,
                                  {std::make_shared<const LightResponseSample>(LightResponseSample{
                                      .Output = LightOutput{},
                                      .Brightness = 100,
                                      .Delta = RgbList(kRegionCount, LinearRgb{0.5, 0.5, 0.5}),
                                      .Confidence = 1})},
                                  LightContribution::Contributing);
  sweep_.Influences["a"] = influence;
  const FaceSample sample = Grey(0.2, testing::FixedCamera());
  for (const auto& c : sweep_.AmbientOf(sample, a_, LightOutput{}, 100)) {
    EXPECT_EQ(c, (LinearRgb{0, 0, 0}));
  }
  // Without an output nothing is taken away.
  EXPECT_EQ(sweep_.AmbientOf(sample, a_, std::nullopt, 100)[0], (LinearRgb{0.2, 0.2, 0.2}));
  // With no light there is no response to look up, so the sample comes back whole.
  EXPECT_EQ(sweep_.AmbientOf(sample, nullptr, LightOutput{}, 100)[0], (LinearRgb{0.2, 0.2, 0.2}));
}

// Lights are reported b first and then a, yet the list must follow the sweep's own order.
TEST_F(MeasurementSweepTest, IncompletePublishesInLightOrderOnce) {
  sweep_.Incomplete(*b_);
  // A republished list would hold equal strings, so the test compares the buffer's address to see
  // that the second call left it alone.
  const auto* first = measurer_.IncompleteLightIds.data();
  sweep_.Incomplete(*b_);
  EXPECT_EQ(measurer_.IncompleteLightIds.data(), first);  // not published again
  sweep_.Incomplete(*a_);
  EXPECT_EQ(measurer_.IncompleteLightIds, (std::vector<std::string>{"a", "b"}));
}

TEST_F(MeasurementSweepTest, UsePlainResponsesSwapsOnlyCorrectedOnes) {
  auto corrected = std::make_shared<const LightResponseSample>(
      LightResponseSample{.Output = LightOutput{},
                          .Brightness = 50,
                          .Delta = RgbList(kRegionCount, LinearRgb{0.2, 0.2, 0.2})});
  auto plain = std::make_shared<const LightResponseSample>(corrected->Scaled(0.5));
  auto kept = std::make_shared<const LightResponseSample>(
      LightResponseSample{.Output = LightOutput{},
                          .Brightness = 20,
                          .Delta = RgbList(kRegionCount, LinearRgb{0.05, 0.05, 0.05})});
  sweep_.Influences["a"] =
      LightingMeasurer::Influence(*a_, {kept, corrected}, LightContribution::Contributing);
  const auto untouched = LightingMeasurer::Influence(*b_, {kept}, LightContribution::Contributing);
  sweep_.Influences["b"] = untouched;
  // The map is keyed by the address of the corrected response. The kept response has no entry, so
  // it must stay in its place in the list.
  sweep_.PlainResponses[corrected.get()] = plain;
  sweep_.UsePlainResponses();
  EXPECT_EQ((*sweep_.Influences["a"]->Responses)[0], kept);
  EXPECT_EQ((*sweep_.Influences["a"]->Responses)[1], plain);
  EXPECT_EQ(sweep_.Influences["a"]->Contribution, LightContribution::Contributing);
  EXPECT_EQ(sweep_.Influences["b"], untouched);
}

// Region 4 is darker when lit than its baseline, 0.1 against 0.15, so its response is floored at
// zero. The other regions give 0.3 - 0.15 = 0.15.
TEST_F(MeasurementSweepTest, ResponseAtFloorsAndWeighs) {
  const auto camera = testing::FixedCamera();
  FaceSample before = Grey(0.1, camera), after = Grey(0.2, camera), lit = Grey(0.3, camera);
  lit.Regions[4].Mean = LinearRgb{0.1, 0.1, 0.1};
  const RgbList baseline(kRegionCount, LinearRgb{0.15, 0.15, 0.15});
  const auto r = Sweep::ResponseAt(before, lit, after, baseline, 0.5, 1, false);
  EXPECT_NEAR((*r.Delta)[0].R, 0.15, 1e-12);
  EXPECT_EQ((*r.Delta)[4], (LinearRgb{0, 0, 0}));
  // Highlights: 0.33 − (0.11 × 0.5 + 0.22 × 0.5); not floored.
  EXPECT_NEAR((*r.HighlightDelta)[0], 0.33 - 0.165, 1e-12);
  EXPECT_EQ(r.Confidence, lit.Confidence);
  // Only the last argument differs from the call above, and it alone brings the confidence to 0.4.
  EXPECT_EQ(Sweep::ResponseAt(before, lit, after, baseline, 0.5, 1, true).Confidence, 0.4);
}

TEST(MeasurementSweepClosingTest, ClosingReadingGivesUpAfterTenSeconds) {
  using namespace std::chrono_literals;
  auto clock = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor;
  LightingMeasurer measurer(executor.Get(), clock);
  // The face has turned away from where it was at the reference.
  testing::FaceSampleSpec turned = testing::GreySpec(0.2);
  turned.YawDegrees = 30;
  testing::ScriptedFaceSampler sampler(*clock, {{testing::BuildSample(turned), 33ms}});
  Sweep sweep(measurer, {}, sampler, *clock, FaceSource::Simulated, {}, {});
  sweep.Reference = testing::GreySample(0.2);
  const auto start = clock->Now();
  auto outcome = executor.Start(sweep.ReadClosingAsync());
  // The loop can cover 20 virtual seconds, twice the expected wait, so a reading that never gives
  // up ends in a failed assertion and not in a hang.
  for (int i = 0; i < 2000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  // Giving up is a normal result with no value, not an exception.
  EXPECT_FALSE(outcome.Value());
  EXPECT_GE(clock->Now() - start, 10s);
  EXPECT_LT(clock->Now() - start, 11s);
  executor.Run(measurer.DisposeAsync());
}

TEST(MeasurementSweepFormatTest, Level) {
  struct Case {
    double value;
    const char* text;
  };
  // One decimal at most, dropped when it is zero, so 12.04 gives "12". 2.25 is exact in binary and
  // must round up to 2.3, where rounding a tie to the even digit would give 2.2.
  const Case cases[] = {{5, "5"}, {99.9, "99.9"}, {0, "0"}, {12.04, "12"}, {2.25, "2.3"}};
  for (const auto& c : cases) EXPECT_EQ(Sweep::Level(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace lumora::looks

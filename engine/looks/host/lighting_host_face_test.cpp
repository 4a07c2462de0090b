// The face view's side of the host: the input taken at each publish and page changes posted to
// the owner thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/looks/host/lighting_host.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

// Page and face target in one object: FaceTarget() hands out this, so a single SelectRegion takes
// both the host's and the face view's selections.
class FacePage final : public ILightingPage, public IFaceViewTarget {
 public:
  void PageLoaded() override {}
  void Close() override {}
  std::optional<FaceRegion> SelectedRegion() const override { return selected; }
  void SelectRegion(std::optional<FaceRegion> next) override {
    // Notes the calling thread, which the test later compares with its own.
    on_owner = std::this_thread::get_id();
    selected = next;
  }
  bool Command(const PageWord&) override { return true; }
  LightingSnapshot Snapshot(const SnapshotArgs& args) override {
    LightingSnapshot s;
    s.Revision = args.Revision;
    return s;
  }
  std::optional<std::string> AppliedLookName() const override { return std::nullopt; }
  core::Task<void> CancelAsync() override { co_return; }
  core::Event<std::string>& Changed() override { return changed; }
  std::shared_ptr<const FaceSceneInput> FaceInput() override { return input; }
  IFaceViewTarget* FaceTarget() override { return this; }
  void SetHovered(std::optional<std::string>, std::optional<FaceRegion> region) override {
    hovered = region;
  }

  std::shared_ptr<const FaceSceneInput> input;
  std::optional<FaceRegion> selected;
  std::optional<FaceRegion> hovered;
  std::thread::id on_owner;
  core::Event<std::string> changed;
};

TEST(LightingHostFace, PublishTakesTheFaceInputAndPageChangesRunOnTheOwnerThread) {
  testing::VirtualClock clock;
  auto page = std::make_shared<FacePage>();
  auto input = std::make_shared<FaceSceneInput>();
  input->Interactive = {true, false, false, false, false};
  page->input = input;
  LightingHost& host = LightingHost::Start(clock, [page](LightingHost&) { return page; });
  // Nothing is taken before the first publish, though the page already holds an input.
  EXPECT_EQ(host.FaceInput(), nullptr);

  host.Open();
  host.Owner().Send([] {});
  // The publish must be on the clock before time moves, or the advance would not make it due.
  ASSERT_TRUE(clock.WaitForTimers(1));
  clock.Advance(LightingHost::kPublishDelay);
  host.Owner().Send([] {});
  // Compares pointers: the host hands out the page's own object, not a copy.
  EXPECT_EQ(host.FaceInput(), input);

  host.ApplyToPage([](IFaceViewTarget& target) { target.SelectRegion(FaceRegion::Forehead); });
  // ApplyToPage only posts the change, so an empty Send behind it makes sure it has run before the
  // checks.
  host.Owner().Send([] {});
  EXPECT_EQ(page->selected, FaceRegion::Forehead);
  // The check on selected shows that the call happened; this one shows that it was not on the
  // test's thread.
  EXPECT_NE(page->on_owner, std::this_thread::get_id());
}

}  // namespace
}  // namespace lumora::looks

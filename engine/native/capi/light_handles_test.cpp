#include "engine/native/capi/light_handles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The one way to make the group service draw an id it drew before: its ids come from RAND_bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/settings_light_group_store.h"
#include "testing/eventually.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::capi {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using ColourTintLight = testing::WithColour<testing::FakeTintableLight>;

// Function pointers carry no state: the fixture's calls are kept here.
std::mutex calls_mu;
std::vector<std::pair<std::int32_t, std::int32_t>> calls;
int lights_changed = 0;

void OnChange(std::int32_t handle, std::int32_t key) {
  std::lock_guard lock(calls_mu);
  calls.emplace_back(handle, key);
}
void OnLightsChanged() {
  std::lock_guard lock(calls_mu);
  ++lights_changed;
}

class LightHandlesTest : public ::testing::Test {
 protected:
  LightHandlesTest() {
    calls.clear();
    lights_changed = 0;
    slots_.SetChange(&OnChange);
    slots_.SetLightsChanged(&OnLightsChanged);
    Attach();
  }

  // Replaces the tables with new ones that follow the light list and the group service.
  void Attach() {
    handles_.reset();
    LightHandles::Services services;
    services.lights = &lights_;
    services.groups = &groups_;
    services.callbacks = &slots_;
    services.executor = runtime_.GetExecutor();
    services.tasks = &applies_;
    handles_ = LightHandles::Create(std::move(services));
    handles_->Attach();
  }

  ~LightHandlesTest() override { core::BlockOn(runtime_.GetExecutor(), applies_.DisposeAsync()); }

  // Waits until every call posted so far has run.
  void Drain() { boost::asio::post(callback_strand_, boost::asio::use_future).get(); }
  // Forgets the calls so far, those still on their way included.
  void ClearCalls() {
    Drain();
    std::lock_guard lock(calls_mu);
    calls.clear();
  }

  std::vector<std::int32_t> KeysFor(std::int32_t handle) {
    Drain();
    std::lock_guard lock(calls_mu);
    std::vector<std::int32_t> keys;
    for (const auto& [h, k] : calls) {
      if (h == handle) keys.push_back(k);
    }
    return keys;
  }

  core::Runtime runtime_{1, 1};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights_;
  core::LightGroupService groups_{std::make_shared<core::SettingsLightGroupStore>(settings_),
                                  &lights_};
  core::Executor callback_strand_ = runtime_.MakeStrand();
  core::TaskScope applies_{runtime_.GetExecutor()};
  CallbackSlots slots_{callback_strand_};
  std::shared_ptr<LightHandles> handles_;
};

TEST_F(LightHandlesTest, DeviceReportsAreAnnouncedInTheFanOutOrder) {
  auto light = std::make_shared<ColourTintLight>("desk");
  lights_.Add(light);
  ASSERT_EQ(handles_->Count(), 1);

  struct Case {
    const char* what;
    std::function<void()> report;
    std::vector<std::int32_t> keys;
  };
  const Case cases[] = {
      {"tint alone changes no swatch", [&] { light->ReportTint(20); }, {34}},
      {"brightness", [&] { light->ReportBrightness(40); }, {22, 41}},
      // The light's own power (21) comes from its view model, which hears the light after the
      // controller does.
      {"power", [&] { light->ReportIsOn(true); }, {20, 41, 21}},
      {"colour",
       [&] {
         light->ReportColour({255, 10, 200, 30});
       },
       {28, 27, 43, 41}},
      {"availability alone",
       [&] { light->ReportAvailability(core::LightAvailability::Connecting); },
       {4}},
      {"a change event without a change", [&] { light->RaisePropertyChanged(""); }, {}},
  };
  for (const Case& c : cases) {
    ClearCalls();
    c.report();
    EXPECT_THAT(KeysFor(0), ElementsAreArray(c.keys)) << c.what;
  }
}

// A screen light's shape moves with its state: it is read whole, not by the shared reading that
// leaves the shape out.
class FakeScreenLight : public testing::FakeLight, public core::IScreenLight {
 public:
  using FakeLight::FakeLight;
  double HueDegrees() const override { return 0; }
  double SizeFraction() const override { return 0.5; }
  bool IsHdrActive() const override { return false; }
  std::optional<std::string> SelectedShapeKey() const override {
    std::lock_guard lock(mu_);
    return shape_;
  }
  bool SavedIsOn() const override { return false; }
  void SetSavedPower(bool) override {}
  void ReportShape(std::string key) {
    {
      std::lock_guard lock(mu_);
      shape_ = std::move(key);
    }
    RaisePropertyChanged(core::light_property::kSelectedShapeKey);
  }

 private:
  mutable std::mutex mu_;
  std::string shape_ = "square";
};

TEST_F(LightHandlesTest, AScreenLightsShapeIsAnnounced) {
  auto light = std::make_shared<FakeScreenLight>("screen");
  lights_.Add(light);
  ASSERT_EQ(handles_->Count(), 1);
  ClearCalls();
  light->ReportShape("ring");
  EXPECT_THAT(KeysFor(0), ElementsAre(prop::kShape));
  ClearCalls();
  light->ReportBrightness(30);
  EXPECT_THAT(KeysFor(0), ElementsAre(prop::kBrightness, prop::kSwatch));
}

TEST_F(LightHandlesTest, GroupCapabilityChangeAnnouncesTheCapabilityKeysOnly) {
  lights_.Add(std::make_shared<ColourTintLight>("a"));
  auto group = groups_.CreateGroup("Desk");
  ClearCalls();
  groups_.AddMember(group->Id(), "a");
  const std::int32_t handle = LightHandles::kGroupBit;
  const auto keys = KeysFor(handle);
  const std::vector<std::int32_t> run = {30, 19, 31, 32, 33, 35, 44};
  EXPECT_NE(std::search(keys.begin(), keys.end(), run.begin(), run.end()), keys.end())
      << ::testing::PrintToString(keys);
  EXPECT_EQ(handles_->GetString(handle, 0), group->Id());
  EXPECT_EQ(handles_->GetString(handle, 1), "Desk");
  EXPECT_EQ(handles_->GetInt(handle, 2), 0);
  EXPECT_EQ(handles_->GetDouble(handle, 24), 50.0);
}

TEST_F(LightHandlesTest, AGroupKeepsItsEntryAcrossRebuildsAndAnnouncesItsName) {
  lights_.Add(std::make_shared<ColourTintLight>("a"));
  auto group = groups_.CreateGroup("Desk");
  groups_.AddMember(group->Id(), "a");
  handles_->RebuildGroups();
  ClearCalls();
  handles_->Rename(LightHandles::kGroupBit, "Shelf");
  EXPECT_EQ(handles_->GetString(LightHandles::kGroupBit, 1), "Shelf");
  const auto keys = KeysFor(LightHandles::kGroupBit);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1), 1) << ::testing::PrintToString(keys);
}

// While it lives, every random byte the process draws is the same fixed run, so the group
// service gives each new group the same id.
class FixedGroupIds {
 public:
  FixedGroupIds() : before_(RAND_get_rand_method()) { RAND_set_rand_method(&kMethod); }
  ~FixedGroupIds() { RAND_set_rand_method(before_); }
  FixedGroupIds(const FixedGroupIds&) = delete;
  FixedGroupIds& operator=(const FixedGroupIds&) = delete;

 private:
  static int Bytes(unsigned char* buffer, int count) {
    for (int i = 0; i < count; ++i) buffer[i] = static_cast<unsigned char>(0xa0 + i);
    return 1;
  }
  static int Status() { return 1; }
  static constexpr RAND_METHOD kMethod{nullptr, &Bytes, nullptr, nullptr, &Bytes, &Status};
  const RAND_METHOD* before_;
};

// Whether the group comes back before the tables heard of its deletion, as when another thread
// makes it between the deletion and its announcement.
class GroupMadeAgainTest : public LightHandlesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupMadeAgainTest, TheEntryFollowsTheNewGroupAndAnnouncesEachChangeOnce) {
  const bool before_announced = GetParam();
  auto light = std::make_shared<ColourTintLight>("a");
  lights_.Add(light);
  std::shared_ptr<core::LightGroupController> old_group, group;
  const FixedGroupIds fixed;
  // Subscribed ahead of the tables, so that it runs before they hear of the deletion.
  core::Subscription make_again;
  if (before_announced) {
    make_again = groups_.Changed().Subscribe([&] {
      if (old_group && !group && groups_.Groups()->empty()) group = groups_.CreateGroup("Shelf");
    });
    Attach();
  }
  old_group = groups_.CreateGroup("Desk");
  groups_.AddMember(old_group->Id(), "a");
  const std::int32_t handle = LightHandles::kGroupBit;
  ASSERT_EQ(handles_->GroupHandle(old_group->Id()), handle);
  EXPECT_EQ(handles_->GetString(handle, 1), "Desk");
  groups_.DeleteGroup(old_group->Id());
  if (!before_announced) {
    EXPECT_EQ(handles_->GroupHandle(old_group->Id()), -1);
    group = groups_.CreateGroup("Shelf");
  }
  ASSERT_TRUE(group);
  ASSERT_EQ(group->Id(), "group-a0a1a2a3");
  ASSERT_EQ(group->Id(), old_group->Id());
  ASSERT_NE(group, old_group);  // the old object lives on here, as in an apply still running
  groups_.AddMember(group->Id(), "a");

  // The entry reads and writes the new group.
  ASSERT_EQ(handles_->GroupHandle(group->Id()), handle);
  EXPECT_EQ(handles_->GetString(handle, 1), "Shelf");
  EXPECT_EQ(handles_->GetString(handle | 1, 0), "") << "one entry for the id";
  handles_->Rename(handle, "Lamp");
  EXPECT_EQ(group->Name(), "Lamp");
  EXPECT_EQ(old_group->Name(), "Desk");

  // Each change of the new group is announced once; the old object is no longer heard.
  ClearCalls();
  old_group->SetName("Gone");
  groups_.RenameGroup(group->Id(), "Stand");
  light->ReportBrightness(40);
  const auto keys = KeysFor(handle);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1), 1) << ::testing::PrintToString(keys);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 22), 1) << ::testing::PrintToString(keys);
  EXPECT_EQ(handles_->GetString(handle, 1), "Stand");
  EXPECT_EQ(handles_->GetDouble(handle, 22), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Orders, GroupMadeAgainTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? "BeforeTheDeletionWasAnnounced" : "AfterTheDeletionWasAnnounced";
});

// The light and the group behind the first ones move down when those go: their changes follow
// them to their new handles, none is announced at a handle they had before.
TEST_F(LightHandlesTest, ChangesAreAnnouncedAtTheHandlesTheEntriesMovedTo) {
  auto gone = std::make_shared<ColourTintLight>("a");
  auto kept = std::make_shared<ColourTintLight>("b");
  lights_.Add(gone);
  lights_.Add(kept);
  auto first = groups_.CreateGroup("First");
  auto second = groups_.CreateGroup("Second");
  groups_.AddMember(first->Id(), "a");
  groups_.AddMember(second->Id(), "b");
  ASSERT_EQ(handles_->GroupHandle(second->Id()), LightHandles::kGroupBit | 1);
  groups_.DeleteGroup(first->Id());
  lights_.Remove("a");
  ASSERT_EQ(handles_->GroupHandle(second->Id()), LightHandles::kGroupBit);
  ASSERT_EQ(handles_->GetString(0, 0), "b");
  ClearCalls();
  kept->ReportBrightness(40);
  EXPECT_THAT(KeysFor(0), ElementsAre(22, 41));
  const auto group_keys = KeysFor(LightHandles::kGroupBit);
  EXPECT_EQ(std::count(group_keys.begin(), group_keys.end(), 22), 1)
      << ::testing::PrintToString(group_keys);
  EXPECT_THAT(KeysFor(1), IsEmpty());
  EXPECT_THAT(KeysFor(LightHandles::kGroupBit | 1), IsEmpty());
}

TEST_F(LightHandlesTest, OutputKeysAfterAPresetOrSceneGoToTheLightOrGroupWithThatId) {
  lights_.Add(std::make_shared<ColourTintLight>("a"));
  auto group = groups_.CreateGroup("Desk");
  ClearCalls();
  handles_->NotifyOutputProps("a");
  handles_->NotifyOutputProps(group->Id());
  handles_->NotifyOutputProps("nobody");
  const std::vector<std::int32_t> output = {20, 22, 29, 26, 28, 27, 43, 41};
  EXPECT_THAT(KeysFor(0), ElementsAreArray(output));
  EXPECT_THAT(KeysFor(LightHandles::kGroupBit), ElementsAreArray(output));
  Drain();
  std::lock_guard lock(calls_mu);
  EXPECT_EQ(calls.size(), 2 * output.size());
}

TEST_F(LightHandlesTest, AddingALightRebuildsOnceAndHandlesFollowTheList) {
  lights_.Add(std::make_shared<testing::FakeLight>("first"));
  lights_.Add(std::make_shared<testing::FakeLight>("second"));
  Drain();
  EXPECT_EQ(lights_changed, 2);
  lights_.Remove("first");
  Drain();
  EXPECT_EQ(lights_changed, 3);
  EXPECT_EQ(handles_->Count(), 1);
  EXPECT_EQ(handles_->GetString(0, 0), "second");
  EXPECT_EQ(handles_->GetString(1, 0), "");
}

TEST_F(LightHandlesTest, ABatchOfLightsIsOneRebuildAndOneCallback) {
  std::vector<std::shared_ptr<core::ILight>> batch;
  for (const char* id : {"one", "two", "three"}) {
    batch.push_back(std::make_shared<testing::FakeLight>(id));
  }
  lights_.AddRange(batch);
  Drain();
  EXPECT_EQ(lights_changed, 1);
  ASSERT_EQ(handles_->Count(), 3);
  EXPECT_EQ(handles_->GetString(0, 0), "one");
  EXPECT_EQ(handles_->GetString(2, 0), "three");
}

TEST_F(LightHandlesTest, ToneOfALightWithoutToneIsAbsentNotEmpty) {
  lights_.Add(std::make_shared<testing::FakeLight>("plain"));
  EXPECT_EQ(handles_->GetString(0, 29), std::nullopt);
  EXPECT_EQ(handles_->GetString(0, 23), "");
  EXPECT_EQ(handles_->ToneCount(0), 0);
  EXPECT_TRUE(handles_->ToneAccurateAt(0, 0));
  EXPECT_EQ(handles_->ToneControlAt(0, 0), 0);
}

using testing::Eventually;

TEST_F(LightHandlesTest, AClampedWriteIsAnnouncedAgainAfterTheApply) {
  lights_.Add(std::make_shared<ColourTintLight>("desk"));
  handles_->SetDouble(0, 22, 150);
  // Once from the light's own report, once more because the resolver changed the request.
  ASSERT_TRUE(Eventually([&] {
    const auto keys = KeysFor(0);
    return std::count(keys.begin(), keys.end(), 22) == 2;
  })) << ::testing::PrintToString(KeysFor(0));
  EXPECT_EQ(handles_->GetDouble(0, 22), 100.0);
}

TEST_F(LightHandlesTest, AHueThatGivesTheSameColourStillAsksForHueAndSaturation) {
  auto light = std::make_shared<ColourTintLight>("desk");
  lights_.Add(light);
  light->ReportColour({255, 255, 0, 0});
  ClearCalls();
  handles_->SetDouble(0, 27, handles_->GetDouble(0, 27));
  ASSERT_TRUE(Eventually([&] {
    const auto keys = KeysFor(0);
    return std::find(keys.begin(), keys.end(), 43) != keys.end();
  }));
  // The colour itself did not change (no 28); the tone may have switched to colour on the way.
  const auto keys = KeysFor(0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 28), 0) << ::testing::PrintToString(keys);
  EXPECT_THAT(std::vector<std::int32_t>(keys.end() - 2, keys.end()), ElementsAre(27, 43));
}

TEST_F(LightHandlesTest, WithoutACallbackNothingIsCalled) {
  auto light = std::make_shared<ColourTintLight>("desk");
  lights_.Add(light);
  slots_.SetChange(nullptr);
  light->ReportBrightness(70);
  Drain();
  EXPECT_THAT(calls, IsEmpty());
  // The cached state was not advanced either: once a callback is back, the change still shows.
  slots_.SetChange(&OnChange);
  light->ReportBrightness(70);
  EXPECT_THAT(KeysFor(0), ElementsAre(22, 41));
}

}  // namespace
}  // namespace lumora::capi

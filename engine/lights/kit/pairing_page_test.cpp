/*
 * Checks the parts of a pairing page that need no running step: what a snapshot holds before
 * anything is written to it, how the marks answer with and without a check, and how a registration
 * hands the maker's check on. The flow used here overrides only what `IPairingFlow` asks for and
 * takes its marks from `PairedMarks`.
 */
#include "engine/lights/kit/pairing_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace lumora::lights::kit {
namespace {

// The snapshot's default initializer names `Steps::Idle`, so an enumeration given to it must have
// that value.
enum class Steps { Idle, Searching };

TEST(PairingPageTest, ASnapshotStartsIdleAndEmpty) {
  const CandidatePairingSnapshot<Steps, std::string> snapshot;
  EXPECT_EQ(snapshot.State, Steps::Idle);
  EXPECT_TRUE(snapshot.Message.empty());
  EXPECT_TRUE(snapshot.Candidates.empty());
  EXPECT_TRUE(snapshot.PairedName.empty());
}

TEST(PairingPageTest, NothingIsMarkedPairedUntilTheMakerSetsItsCheck) {
  PairedMarks<std::string_view> marks;
  EXPECT_FALSE(marks.IsPaired("bf01"));
  marks.SetPairedCheck([](std::string_view id) { return id == "bf01"; });
  EXPECT_TRUE(marks.IsPaired("bf01"));
  EXPECT_FALSE(marks.IsPaired("bf02"));
}

class Flow final : public IPairingFlow, public PairedMarks<std::string_view> {
 public:
  void Cancel() override {}
  core::Event<>& Changed() override { return changed_; }

 private:
  core::Event<> changed_;
};

TEST(PairingPageTest, TheRealFlowAndEveryMockGetTheMakersCheck) {
  auto real = std::make_shared<Flow>();
  int mocks = 0;
  const PairingFlowRegistration registration = MarkedRegistration<Flow>(
      "Lamp", "[Lamp]", real,
      [&mocks] {
        ++mocks;
        return std::make_shared<Flow>();
      },
      [](std::string_view id) { return id == "bf01"; });
  EXPECT_EQ(registration.family, "Lamp");
  EXPECT_EQ(registration.fault_tag, "[Lamp]");
  // The registration got a copy of the pointer, so the test can still compare it and ask it.
  EXPECT_EQ(registration.real, real);
  EXPECT_TRUE(real->IsPaired("bf01"));
  EXPECT_EQ(mocks, 0) << "a mock is made only when asked for";
  for (int i = 1; i <= 2; ++i) {
    // `make_mock` returns the base interface; `IsPaired` is reached only through the cast.
    const auto mock = std::dynamic_pointer_cast<Flow>(registration.make_mock());
    ASSERT_NE(mock, nullptr);
    EXPECT_TRUE(mock->IsPaired("bf01"));
    EXPECT_FALSE(mock->IsPaired("bf02"));
    EXPECT_EQ(mocks, i);
  }
}

}  // namespace
}  // namespace lumora::lights::kit

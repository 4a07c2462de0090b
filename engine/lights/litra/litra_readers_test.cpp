#include "engine/lights/litra/litra_readers.h"

#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/hid_litra_link.h"
#include "testing/hid/fake_litra.h"
#include "testing/hid/litra_test_bed.h"

namespace lumora::litra {
namespace {

using testing::FakeLitra;

class LitraReadersTest : public ::testing::Test {
 protected:
  std::shared_ptr<ILitraLink> Plug(FakeLitra& fake) {
    fake.PlugInto(*bed_.devices);
    auto link = HidLitraLink::Create(bed_.devices, fake.GetOptions().path, 20, bed_.Executor());
    links_.push_back(link);
    return link;
  }
  void TearDown() override {
    for (auto& l : links_) bed_.Run(l->DisposeAsync());
  }

  testing::LitraTestBed bed_;
  std::vector<std::shared_ptr<ILitraLink>> links_;
};

struct StateCase {
  int product_id;
  FakeLitraDevice::State device;
  LitraReadState read;
};

class StateReads : public LitraReadersTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateReads, GivePowerPercentAndKelvinWithinTheModel) {
  FakeLitra fake(
      {.product_id = GetParam().product_id, .backlight = false, .state = GetParam().device});
  auto link = Plug(fake);
  const LitraModel model = *LitraModel::ByProductId(GetParam().product_id);
  EXPECT_EQ(bed_.Run(LitraStateReader::ReadAsync(link, model, {})), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateReads,
    ::testing::Values(
        StateCase{0xC900, {.Lumens = 20, .Kelvin = 2700, .On = true}, {true, 0, 2700}},
        StateCase{0xC900, {.Lumens = 250, .Kelvin = 6500}, {false, 100, 6500}},
        StateCase{0xC900, {.Lumens = 300, .Kelvin = 4000}, {false, 100, 4000}},
        StateCase{0xC903, {.Lumens = 215, .Kelvin = 2000}, {false, 50, 2700}},
        StateCase{0xC903, {.Lumens = 215, .Kelvin = 7000}, {false, 50, 6500}}));

TEST_F(LitraReadersTest, AStopAfterThePowerQuerySendsNothingMore) {
  FakeLitra fake({.state = {.On = true}});
  auto link = Plug(fake);
  int asked = 0;
  const LitraReadState state = bed_.Run(LitraStateReader::ReadAsync(
      link, *LitraModel::ByProductId(0xC903), {}, [&] { return ++asked > 1; }));
  EXPECT_EQ(state, (LitraReadState{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(fake.Log().Count(), 1u);
}

TEST_F(LitraReadersTest, AQueryWithoutAnAnswerLeavesItsValueAbsentAndGoesOn) {
  FakeLitra fake({.state = {.Lumens = 215}});
  fake.PlugInto(*bed_.devices, [](hid::HidResponder inner) -> hid::HidResponder {
    return [inner](std::span<const std::uint8_t> r) {
      return r[3] == 0x0C ? std::vector<testing::HidReport>{} : inner(r);
    };
  });
  auto link = HidLitraLink::Create(bed_.devices, fake.GetOptions().path, 20, bed_.Executor());
  links_.push_back(link);
  const LitraReadState state =
      bed_.Run(LitraStateReader::ReadAsync(link, *LitraModel::ByProductId(0xC903), {}));
  EXPECT_EQ(state, (LitraReadState{std::nullopt, 50, 4500}));
}

TEST_F(LitraReadersTest, ANullLinkIsRefused) {
  EXPECT_THROW(bed_.Run(LitraStateReader::ReadAsync(nullptr, *LitraModel::ByProductId(0xC903), {})),
               core::ArgumentNullError);
  EXPECT_THROW(bed_.Run(LitraSerialReader::ReadAsync(nullptr, {})), core::ArgumentNullError);
}

struct SerialCase {
  const char* name;
  std::optional<std::string> hidpp_serial;
  std::optional<std::string> read;
  std::size_t requests;
};

class SerialReads : public LitraReadersTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialReads, AskDeviceInformationAndTrimTheText) {
  FakeLitra fake({.kit_serial = std::nullopt, .hidpp_serial = GetParam().hidpp_serial});
  auto link = Plug(fake);
  EXPECT_EQ(bed_.Run(LitraSerialReader::ReadAsync(link, {})), GetParam().read);
  EXPECT_EQ(fake.Log().Count(), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialReads,
    ::testing::Values(SerialCase{"no feature", std::nullopt, std::nullopt, 1},
                      SerialCase{"padded", std::string("  ABCDEF\0\0\0\0", 12), "ABCDEF", 2},
                      SerialCase{"full", "2220AB01CDEF", "2220AB01CDEF", 2},
                      SerialCase{"blank", std::string("  \0\0", 4), std::nullopt, 2}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace lumora::litra

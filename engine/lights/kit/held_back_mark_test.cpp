#include "engine/lights/kit/held_back_mark.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::lights::kit {
namespace {

// Steps: 'v' a new value, 'h' hold back (switch-off), 'r' restore (switch-on), 'o' / 'n' a failed
// send that took the value put back while off / on, 'O' / 'N' the same for a send that did not.
struct MarkCase {
  const char* name;
  std::string steps;
  bool pending;
  bool held;
};

class HeldBackMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(HeldBackMarkTest, KeepsAValueBackWhileOffAndSendsItOnceOn) {
  HeldBackMark mark;
  for (char step : GetParam().steps) {
    switch (step) {
      case 'v':
        mark.pending = true;
        break;
      case 'h':
        mark.HoldBack();
        break;
      case 'r':
        mark.Restore();
        break;
      default:
        mark.PutBack(step == 'o' || step == 'n', step == 'o' || step == 'O');
    }
  }
  EXPECT_EQ(mark.pending, GetParam().pending);
  EXPECT_EQ(mark.held, GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HeldBackMarkTest,
    ::testing::Values(MarkCase{"nothing_to_hold", "hr", false, false},
                      MarkCase{"held_while_off", "vh", false, true},
                      MarkCase{"sent_once_on", "vhr", true, false},
                      MarkCase{"a_second_switch_off_keeps_it", "vhh", false, true},
                      MarkCase{"a_value_while_off_joins_the_held", "vhvh", false, true},
                      MarkCase{"switch_on_keeps_a_pending_value", "vr", true, false},
                      MarkCase{"failed_while_off_is_held", "o", false, true},
                      MarkCase{"failed_while_on_is_pending", "n", true, false},
                      MarkCase{"a_send_without_it_puts_nothing_back", "ON", false, false},
                      MarkCase{"held_and_pending_at_once", "vhn", true, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumora::lights::kit

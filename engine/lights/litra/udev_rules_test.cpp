// The shipped udev rules give the seat's user every light the model table knows, over USB and
// Bluetooth alike.
#include <fmt/format.h>
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/lights/litra/litra_model.h"

namespace lumora::litra {
namespace {

// The KERNELS globs of the rules that tag hidraw nodes for the seat.
std::vector<std::string> TaggedHidParents() {
  std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/packaging/udev/70-lumora-lights.rules");
  EXPECT_TRUE(in.good());
  const std::string head = R"(SUBSYSTEM=="hidraw", SUBSYSTEMS=="hid", KERNELS==")";
  const std::string tail = R"(", TAG+="uaccess")";
  std::vector<std::string> globs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > head.size() + tail.size() && line.starts_with(head) && line.ends_with(tail)) {
      globs.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
    }
  }
  return globs;
}

bool Tagged(const std::vector<std::string>& globs, const std::string& hid_parent) {
  for (const auto& g : globs) {
    if (fnmatch(g.c_str(), hid_parent.c_str(), 0) == 0) return true;
  }
  return false;
}

TEST(UdevRulesTest, EveryModelIsTaggedOnItsBus) {
  const std::vector<std::string> globs = TaggedHidParents();
  for (int product : {0xC900, 0xC901, 0xB901, 0xC903, 0xB903}) {
    const LitraModel model = *LitraModel::ByProductId(product);
    const int bus = model.Connectivity == core::Connectivity::Bluetooth ? 0x05 : 0x03;
    // The kernel names a hid device "%04X:%04X:%04X.%04X".
    const std::string parent = fmt::format("{:04X}:046D:{:04X}.000A", bus, product);
    EXPECT_TRUE(Tagged(globs, parent)) << parent;
  }
  EXPECT_TRUE(Tagged(globs, "0003:0FD9:00BC.0001"));
  EXPECT_FALSE(Tagged(globs, "0003:046D:C52B.0003"));  // a receiver is not ours
}

}  // namespace
}  // namespace lumora::litra

/*
 * Checks which ids may be used as they are and what replaces the others. A table of cases drives
 * the key-safety rule and the replacement together, and fixed digests pin the hash.
 */
#include "engine/core/model/light_id.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::core {
namespace {

// The name becomes the suffix of the generated test's name, so it has to be unique and free of
// spaces or punctuation.
struct SafetyCase {
  const char* name;
  std::string id;
  bool key_safe;
};

class LightIdSafetyTest : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(LightIdSafetyTest, SafeKeepsKeySafeIdsAndHashesTheRest) {
  const SafetyCase& c = GetParam();
  EXPECT_EQ(LightId::IsKeySafe(c.id), c.key_safe);
  const std::string safe = LightId::Safe(c.id);
  if (c.key_safe) {
    EXPECT_EQ(safe, c.id);
  } else {
    EXPECT_EQ(safe, "h" + LightId::Hash(c.id));
    ASSERT_EQ(safe.size(), 17u);
    // The search starts at index 1 to skip the leading "h", which is no hexadecimal digit.
    EXPECT_EQ(safe.find_first_not_of("0123456789abcdef", 1), std::string::npos) << safe;
  }
  EXPECT_TRUE(LightId::IsKeySafe(safe));
}

// Lengths 128 and 129 sit on either side of the limit. The NUL case passes its length explicitly,
// as the string would otherwise end after "a".
INSTANTIATE_TEST_SUITE_P(Cases, LightIdSafetyTest,
                         ::testing::Values(SafetyCase{"Plain", "elgato-KL.3_a9", true},
                                           SafetyCase{"OneCharacter", "x", true},
                                           SafetyCase{"Exactly128", std::string(128, 'a'), true},
                                           SafetyCase{"Length129", std::string(129, 'a'), false},
                                           SafetyCase{"Empty", "", false},
                                           SafetyCase{"Blank", "hue light", false},
                                           SafetyCase{"Slash", "hue/1", false},
                                           SafetyCase{"Colon", "AA:BB:CC", false},
                                           SafetyCase{"NonAsciiLetter", "l\u00E4mpchen", false},
                                           SafetyCase{"NulByte", std::string("a\0b", 3), false}),
                         [](const auto& test) { return test.param.name; });

TEST(LightIdTest, HashIsTheFirstEightBytesOfSha256) {
  // SHA-256("") = e3b0c44298fc1c14 9afbf4c8996fb924...
  EXPECT_EQ(LightId::Hash(""), "e3b0c44298fc1c14");
  // An empty id is not key-safe, so it too gets a usable replacement.
  EXPECT_EQ(LightId::Safe(""), "he3b0c44298fc1c14");
  // SHA-256("abc") = ba7816bf8f01cfea 414140de5dae2223...
  EXPECT_EQ(LightId::Hash("abc"), "ba7816bf8f01cfea");
  // The UTF-8 bytes are hashed, so two spellings of one letter are two ids.
  EXPECT_NE(LightId::Safe("caf\u00E9"), LightId::Safe("cafe\u0301"));
}

}  // namespace
}  // namespace lumora::core

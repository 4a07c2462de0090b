/*
 * Checks the exact text for standard, nested and non-standard exceptions in each form, and the
 * message-only variant with its fallback. The expected strings contain the full namespace path, so
 * moving the helper types changes them.
 */
#include "engine/core/log/exception_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumora::core {
namespace {

namespace outer::inner {
// Sits two namespaces deep so that the full and the short name clearly differ.
struct DeviceStalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Has no std::exception base, so it reaches the catch-all branch and offers no message.
struct NotStandard {};
}  // namespace outer::inner

// Wraps a value as an exception pointer without a throw in the test. The exception has the static
// type E, so a derived object must be passed as its own type.
template <class E>
std::exception_ptr Thrown(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(ExceptionTextTest, TypeAndMessageInEachForm) {
  const auto stalled = Thrown(outer::inner::DeviceStalled("device stalled"));
  const auto odd = Thrown(outer::inner::NotStandard{});
  const auto plain = Thrown(std::runtime_error("disk full"));
  // Changes all the texts but keeps the full type name; the NoError and Unknown texts are used
  // whole, without the separator being added.
  const ExceptionTextForm dashed{
      .Separator = " -- ", .NoError = "unknown -- no error", .Unknown = "unknown -- other"};
  const ExceptionTextForm short_names{.ShortTypeName = true};
  struct Case {
    const char* what;
    std::exception_ptr error;
    ExceptionTextForm form;
    const char* expected;
  };
  const Case cases[] = {
      {"standard", plain, {}, "std::runtime_error: disk full"},
      {"nested type",
       stalled,
       {},
       "lumora::core::(anonymous namespace)::outer::inner::DeviceStalled: device stalled"},
      {"not a std::exception gives its type",
       odd,
       {},
       "lumora::core::(anonymous namespace)::outer::inner::NotStandard"},
      {"null", nullptr, {}, "no error"},
      {"short type name", stalled, short_names, "DeviceStalled: device stalled"},
      {"short name of a non-standard type", odd, short_names, "NotStandard"},
      {"short name of a top-level std type", plain, short_names, "runtime_error: disk full"},
      {"own separator", plain, dashed, "std::runtime_error -- disk full"},
      {"own text for a non-standard exception", odd, dashed, "unknown -- other"},
      {"own text for no error", nullptr, dashed, "unknown -- no error"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExceptionText(c.error, c.form), c.expected) << c.what;
  // The one-argument overload must match a default form, both with a message and with a type name
  // only.
  EXPECT_EQ(ExceptionText(plain), ExceptionText(plain, {}));
  EXPECT_EQ(ExceptionText(odd), ExceptionText(odd, {}));
}

TEST(ExceptionTextTest, MessageAloneFallsBackForAnythingElse) {
  EXPECT_EQ(ExceptionMessage(Thrown(std::logic_error("bad state"))), "bad state");
  EXPECT_EQ(ExceptionMessage(Thrown(outer::inner::NotStandard{})), "unknown error");
  // Even an int can be thrown; it has no message, so the caller's fallback is returned.
  EXPECT_EQ(ExceptionMessage(Thrown(42), "unknown failure"), "unknown failure");
  EXPECT_EQ(ExceptionMessage(nullptr, "nothing"), "nothing");
}

}  // namespace
}  // namespace lumora::core

/*
 * Runs IsCancellation over no failure, a cancellation, a plain runtime_error and a thrown int. The
 * runtime_error shows that sharing OperationCanceled's base class is not enough, and the int that
 * non-standard exceptions are caught too.
 */
#include "engine/base/runtime/cancellation.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace lumora::core {
namespace {

TEST(CancellationTest, OnlyAnOperationCanceledIsACancellation) {
  struct Case {
    const char* what;
    std::exception_ptr failure;
    bool cancellation;
  };
  const Case cases[] = {
      {"none", nullptr, false},
      {"cancelled", std::make_exception_ptr(OperationCanceled()), true},
      {"another failure", std::make_exception_ptr(std::runtime_error("x")), false},
      {"no std::exception", std::make_exception_ptr(7), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCancellation(c.failure), c.cancellation) << c.what;
}

}  // namespace
}  // namespace lumora::core

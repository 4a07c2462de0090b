#include "testing/test_executor.h"

namespace lumora::testing {

std::size_t TestExecutor::RunUntilIdle() {
  std::size_t total = 0;
  for (;;) {
    io_.restart();
    const std::size_t ran = io_.poll();
    if (ran == 0) return total;
    total += ran;
  }
}

}  // namespace lumora::testing

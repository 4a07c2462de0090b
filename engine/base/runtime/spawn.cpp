/*
 * Holds the process-wide sink and sorts each failure by type: cancellation is dropped, anything
 * else goes to the sink or, with none set, to standard error.
 */
#include "engine/base/runtime/spawn.h"

#include <cstdio>

#include "engine/base/runtime/cancellation.h"

namespace lumora::core {
namespace {
UnhandledTaskSink& Sink() {
  static UnhandledTaskSink sink;
  return sink;
}
}  // namespace

void SetUnhandledTaskSink(UnhandledTaskSink sink) { Sink() = std::move(sink); }

void ReportUnhandledTask(const std::string& what, std::exception_ptr error) {
  try {
    // Rethrowing reveals the exception's type to the handlers below; error must not be null here.
    std::rethrow_exception(error);
  } catch (const OperationCanceled&) {
    return;  // a stopped loop is not a failure
  } catch (const std::exception& e) {
    if (Sink()) {
      Sink()(what, error);
    } else {
      std::fprintf(stderr, "%s failed: %s\n", what.c_str(), e.what());
    }
  } catch (...) {
    if (Sink()) {
      Sink()(what, error);
    } else {
      std::fprintf(stderr, "%s failed: unknown error\n", what.c_str());
    }
  }
}

}  // namespace lumora::core

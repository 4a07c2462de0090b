// Timestamps at the stages of one light write, read by the write benchmarks to see where the time
// between the C call and the wire goes. Compiled in only when the build is configured with
// LUMORA_STAGE_TRACE=ON (which defines LUMORA_STAGE_TRACE for the files that mark a stage, listed
// in engine/native/CMakeLists.txt); otherwise a mark is nothing at all.
#pragma once

#include <cstdint>

namespace lumora::core::trace {

enum class Stage : int {
  kHandedOff,    // the C call handed the apply to the engine's pool
  kApplyStart,   // the apply runs on the pool
  kLightStaged,  // the light staged the value for its writer
  kWriterWake,   // the writer's loop begins a pass
  kSendStart,    // the maker's send took the pending values
  kHttpSubmit,   // the HTTP client was handed the request
  kHttpStart,    // the request starts on the client's loop
  kHttpWritten,  // libcurl returned from sending it
  kCount
};

#ifdef LUMORA_STAGE_TRACE
// Keeps the steady-clock time of the latest pass through `stage`.
void Mark(Stage stage);
// Copies the latest times (nanoseconds of the steady clock, 0 for a stage not passed since the
// last take) into `out` and clears them.
void Take(std::int64_t (&out)[static_cast<int>(Stage::kCount)]);
#define LUMORA_TRACE_STAGE(stage) ::lumora::core::trace::Mark(::lumora::core::trace::Stage::stage)
#else
#define LUMORA_TRACE_STAGE(stage) ((void)0)
#endif

}  // namespace lumora::core::trace

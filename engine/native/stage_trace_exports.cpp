// A stage-trace build's one export beyond the C interface: the write benchmarks read the stage
// times of the latest write through it. Other builds define nothing here.
#include "engine/base/runtime/stage_trace.h"

#ifdef LUMORA_STAGE_TRACE
extern "C" __attribute__((visibility("default"))) void lumora_stage_trace_take(
    std::int64_t (*out)[static_cast<int>(lumora::core::trace::Stage::kCount)]);

void lumora_stage_trace_take(
    std::int64_t (*out)[static_cast<int>(lumora::core::trace::Stage::kCount)]) {
  lumora::core::trace::Take(*out);
}
#endif

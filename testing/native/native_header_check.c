/* The header is C as well as C++: this file is compiled as C11 into the test program. */
#include "lumora/native.h"

/* A C binder's table, built from the same list. */
struct LmCBinding {
#define LM_C_FIELD(ret, name, params, guard) ret(*name) params;
  LM_FUNCTIONS(LM_C_FIELD)
#undef LM_C_FIELD
};

int lumora_native_header_is_c(void);
int lumora_native_header_is_c(void) {
  struct LmCBinding binding = {0};
  lm_change_callback change = 0;
  lm_notify_callback notify = 0;
  return binding.lm_version == 0 && change == 0 && notify == 0;
}

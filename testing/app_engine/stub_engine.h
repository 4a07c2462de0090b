// The control side of the stub engine (libLumora.StubEngine*.so): a library with the engine's
// exports from native.h's list, each answering zero (null for a text) unless a test scripts an
// answer, and each recording its calls with the calling thread. Tests reach these functions
// with dlsym on the library that the binder opened.
//
// Answers are scripted by name ("lm_light_count" -> "3", "lm_version" -> "1.2.3"), through
// lumora_stub_answer or the environment variable LUMORA_STUB_ANSWERS ("name=value;name=value").
// With LUMORA_STUB_CALL_LOG set, every call is also appended to that file as one line: the
// process id, a blank, the function's name and, for lm_log_write, a blank and
// "level|category|message".
#pragma once

#include <stdint.h>

extern "C" {
using lumora_stub_reset_fn = void (*)();
using lumora_stub_answer_fn = void (*)(const char* name, const char* value);
using lumora_stub_count_fn = int32_t (*)(const char* name);
// The thread id (gettid) of the `nth` call of `name`, -1 when there is none.
using lumora_stub_thread_fn = int64_t (*)(const char* name, int32_t nth);
// Every call in order, names joined by ","; lm_log_write calls carry "(level|category|message)".
// Malloc'd; release with free.
using lumora_stub_calls_fn = char* (*)();
}

/* Looks (intelligent lighting) for the app.
 *
 * Same conventions as native.h. The page lives on an engine thread of its own, "Intelligent
 * lighting"; lm_lighting_open, lm_lighting_close and lm_lighting_command only hand their work to
 * it and return at once, so a word's effect shows only in a later snapshot.
 *
 * After every publish (at most one per 30 ms, however many changes came together) the engine
 * calls the changed callback, with no arguments, on that thread; the callback should only queue
 * a reload on the app's own thread. The reload reads lm_lighting_snapshot, a malloc'd copy of
 * the last published JSON document ("" before the first publish), released with lm_string_free.
 * One slot; the latest registration wins and null switches it off.
 *
 * lm_lighting_command takes a word, a text and a number; words are matched whole and
 * case-sensitively, an unknown word is logged and ignored. Null text reads as "". */
#ifndef LUMORA_NATIVE_LIGHTING_H
#define LUMORA_NATIVE_LIGHTING_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lm_lighting_changed_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_LIGHTING_FUNCTIONS(X)                                                     \
  X(void, lm_lighting_open, (void), "Open")                                          \
  X(void, lm_lighting_close, (void), "Close")                                        \
  X(void, lm_lighting_set_changed_callback, (lm_lighting_changed_callback callback), \
    "SetChangedCallback")                                                            \
  X(char*, lm_lighting_snapshot, (void), "Snapshot")                                 \
  X(void, lm_lighting_command, (const char* word, const char* text, double number), "Command")

#define LM_LIGHTING_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_LIGHTING_FUNCTIONS(LM_LIGHTING_DECLARE_FUNCTION)
#undef LM_LIGHTING_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_LIGHTING_H */

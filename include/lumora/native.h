/* The C interface of the Lumora engine (libLumora.Native.so).
 *
 * Every function is plain C: integers, doubles, UTF-8 strings and 0xAARRGGBB colours. Strings the
 * engine returns are malloc'd copies the caller releases with lm_string_free; a null string passed
 * in reads as empty. No function lets a failure cross this boundary. */
#ifndef LUMORA_NATIVE_H
#define LUMORA_NATIVE_H

#include <stdint.h>

#if defined(LUMORA_NATIVE_BUILD)
#define LM_API __attribute__((visibility("default")))
#else
#define LM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's version text, e.g. "0.1.0". Release with lm_string_free. */
LM_API char* lm_version(void);
LM_API void lm_string_free(char* s);

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_H */

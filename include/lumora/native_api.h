/* The export attribute of the engine's C functions, shared by every family header. */
#ifndef LUMORA_NATIVE_API_H
#define LUMORA_NATIVE_API_H

#if defined(LUMORA_NATIVE_BUILD)
#define LM_API __attribute__((visibility("default")))
#else
#define LM_API
#endif

#endif /* LUMORA_NATIVE_API_H */

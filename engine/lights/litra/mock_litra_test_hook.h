/* Tests only: how a test program watches the fake Beam LX of mock pairing inside the engine
 * library it loaded. A host program that defines and exports this function is called for every
 * report the fake takes, with the fake's state once it took it (on 1, off 0). The app defines no
 * such function, so nothing calls out there. Called on the engine's blocking pool, outside every
 * engine lock; it must return quickly and must not call back into the engine. */
#ifndef LUMORA_MOCK_LITRA_TEST_HOOK_H
#define LUMORA_MOCK_LITRA_TEST_HOOK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMORA_MOCK_LITRA_TEST_HOOK_NAME "lumora_test_mock_litra_report"

typedef void (*lumora_mock_litra_test_hook)(const uint8_t* report, size_t length, int32_t lumens,
                                            int32_t kelvin, int32_t backlight_percent, int32_t on);

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_MOCK_LITRA_TEST_HOOK_H */

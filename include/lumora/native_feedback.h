/* User feedback in the Lumora engine: the app's feedback form sends an address, comments and a
 * free text, optionally as an error report about a crash event, and reads the state back.
 *
 * States (lm_feedback_state): 0 idle, 1 sending, 2 sent (lm_feedback_message is the record id),
 * 3 failed (lm_feedback_message says why; release it with lm_string_free). lm_feedback_send and
 * lm_feedback_send_error return at once; the callback registered with lm_feedback_set_callback
 * is called after every state change, on the thread that made it, and must only schedule work.
 * A send while one is running changes nothing. lm_feedback_set_include_logs makes later sends
 * upload an archive of app information, lights and logs. lm_feedback_email_valid answers 1 for
 * one mailbox (RFC 5322); lm_feedback_comment_limit is 1000 (UTF-16 code units). */
#ifndef LUMORA_NATIVE_FEEDBACK_H
#define LUMORA_NATIVE_FEEDBACK_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The feedback change callback. */
typedef void (*lm_feedback_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_FEEDBACK_FUNCTIONS(X)                                                                   \
  X(void, lm_feedback_set_callback, (lm_feedback_callback cb), "SetCallback")                      \
  X(void, lm_feedback_send, (const char* email, const char* comments, const char* data), "Send")   \
  X(void, lm_feedback_send_error,                                                                  \
    (const char* email, const char* comments, const char* data, const char* eventId), "SendError") \
  X(int32_t, lm_feedback_state, (void), "State")                                                   \
  X(char*, lm_feedback_message, (void), "Message")                                                 \
  X(void, lm_feedback_reset, (void), "Reset")                                                      \
  X(int32_t, lm_feedback_email_valid, (const char* email), "EmailValid")                           \
  X(int32_t, lm_feedback_comment_limit, (void), "CommentLimit")                                    \
  X(void, lm_feedback_set_include_logs, (int32_t include), "SetIncludeLogs")

#define LM_FEEDBACK_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_FEEDBACK_FUNCTIONS(LM_FEEDBACK_DECLARE_FUNCTION)
#undef LM_FEEDBACK_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_FEEDBACK_H */

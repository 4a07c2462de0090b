/* Groups, the light navigator, saved connections and web links of the Lumora engine.
 *
 * Same conventions as native.h: int32_t integers and Booleans (results exactly 1 or 0), strings
 * in as NUL-terminated UTF-8 (null reads as ""), strings out malloc'd and released with
 * lm_string_free (null: absent or failed). An index, id or handle that names nothing answers "",
 * 0 or -1, never a failure.
 *
 * Groups: a group handle is the group's position in the engine's group list with bit 30 set
 * (0x40000000 | index); like light handles, positions move whenever the groups change.
 *
 * Navigator: one navigator at a time, for the order key of the last lm_nav_layout (the setting
 * under which the row order is kept); an empty key removes it. Row ids are a light id or "grp:"
 * and a group id. Row kinds: 0 loose light, 1 member, 2 member of a collapsed folder, 3 folder,
 * 4 collapsed folder. Drops: zone 0 on row, 1 beside row, 2 above all, 3 below all, 4 below
 * folder; band 0 above, 1 middle, 2 below; hint 0 none, 1 create group, 2 add to group, 3 move to
 * group, 4 remove from group, 5 move here. lm_nav_drop_decide stores its decision:
 * lm_nav_drop_string 0 highlight row, 1 mark row, 2 landing group; lm_nav_drop_int 0 mark below,
 * 1 whether performing it would change anything. lm_nav_drop_perform answers null when nothing
 * changed, the new group's id when the drop made one, else "".
 *
 * Threads: every function here may be called from any thread. The group edits (create, delete,
 * rename, add member, remove member) and every lm_nav_ function run one at a time; the group
 * lookups run beside them. The rows and the stored decision are the navigator's, not the
 * caller's: a layout on one thread replaces what another thread reads next.
 *
 * The groups-changed callback fires after any change of the groups or of the navigator's order;
 * the connection callback after any change of the saved connections. Both run on the thread of
 * the change; null switches them off. A change made by one of the calls above is announced once,
 * after that call let go of its lock and before it returns, so the callback may call back. */
#ifndef LUMORA_NATIVE_GROUPS_H
#define LUMORA_NATIVE_GROUPS_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Re-read the groups and lay the navigator out again. */
typedef void (*lm_groups_changed_callback)(void);
/* Count the saved connections again. */
typedef void (*lm_connection_callback)(void);

/* X(return type, name, (parameters), "Guard name"), like the families of native.h. */
#define LM_GROUP_FUNCTIONS(X)                                                                  \
  X(int32_t, lm_group_count, (void), "GroupCount")                                             \
  X(char*, lm_group_id, (int32_t index), "GroupId")                                            \
  X(char*, lm_group_name, (const char* group_id), "GroupName")                                 \
  X(int32_t, lm_group_handle, (const char* group_id), "GroupHandle")                           \
  X(char*, lm_group_of, (const char* light_id), "GroupOf")                                     \
  X(char*, lm_group_create, (const char* name), "GroupCreate")                                 \
  X(void, lm_group_delete, (const char* group_id), "GroupDelete")                              \
  X(void, lm_group_rename, (const char* group_id, const char* name), "GroupRename")            \
  X(void, lm_group_add_member, (const char* group_id, const char* light_id), "GroupAddMember") \
  X(void, lm_group_remove_member, (const char* light_id), "GroupRemoveMember")                 \
  X(void, lm_set_groups_changed_callback, (lm_groups_changed_callback callback),               \
    "SetGroupsChangedCallback")

#define LM_NAV_FUNCTIONS(X)                                                                      \
  X(int32_t, lm_nav_layout, (const char* order_key, const char* collapsed_folders), "NavLayout") \
  X(char*, lm_nav_row_id, (int32_t index), "NavRowId")                                           \
  X(int32_t, lm_nav_row_kind, (int32_t index), "NavRowKind")                                     \
  X(int32_t, lm_nav_drop_decide,                                                                 \
    (const char* dragged_row_id, int32_t zone, const char* over_row_id, int32_t band),           \
    "NavDropDecide")                                                                             \
  X(char*, lm_nav_drop_string, (int32_t field), "NavDropString")                                 \
  X(int32_t, lm_nav_drop_int, (int32_t field), "NavDropInt")                                     \
  X(char*, lm_nav_drop_perform,                                                                  \
    (const char* dragged_row_id, int32_t zone, const char* over_row_id, int32_t band),           \
    "NavDropPerform")                                                                            \
  X(char*, lm_nav_group_lights, (const char* light_ids), "NavGroupLights")

/* The saved Hue bridges, then the Home Assistant servers. lm_connection_count takes a snapshot
 * that the three readers read until the next count; lm_connection_forget returns at once. */
#define LM_CONNECTION_FUNCTIONS(X)                                                      \
  X(void, lm_connection_set_callback, (lm_connection_callback callback), "SetCallback") \
  X(int32_t, lm_connection_count, (void), "Count")                                      \
  X(char*, lm_connection_id, (int32_t index), "Id")                                     \
  X(char*, lm_connection_title, (int32_t index), "Title")                               \
  X(char*, lm_connection_detail, (int32_t index), "Detail")                             \
  X(void, lm_connection_forget, (const char* connection_id), "Forget")

/* Web pages the app opens. The maker's pages carry utm_source and utm_campaign; brand keys
 * ("amaran", "elgato", "godox", "razer", "tuya", "hue", "homeassistant") and guide keys
 * ("platform", "tinytuya") are compared exactly and answer "" for any other key. */
#define LM_WEB_LINK_FUNCTIONS(X)                                           \
  X(char*, lm_link_changelog, (void), "Changelog")                         \
  X(char*, lm_link_help, (void), "Help")                                   \
  X(char*, lm_link_privacy, (void), "Privacy")                             \
  X(char*, lm_link_terms, (void), "Terms")                                 \
  X(char*, lm_link_community, (void), "Community")                         \
  X(char*, lm_link_brand_support, (const char* brand_key), "BrandSupport") \
  X(char*, lm_link_tuya_guide, (const char* guide_key), "GuideLink")

#define LM_GROUPS_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_GROUP_FUNCTIONS(LM_GROUPS_DECLARE_FUNCTION)
LM_NAV_FUNCTIONS(LM_GROUPS_DECLARE_FUNCTION)
LM_CONNECTION_FUNCTIONS(LM_GROUPS_DECLARE_FUNCTION)
LM_WEB_LINK_FUNCTIONS(LM_GROUPS_DECLARE_FUNCTION)
#undef LM_GROUPS_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_GROUPS_H */

// NativeLib's wrappers of the all-lights switch, effects, scenes, scene links and scene drafts.
#include <QByteArray>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {
namespace {

// Forwards calls on lights, scenes, scene links and scene drafts to the engine through a table of
// C function pointers, any of which may be null. A direct wrapper tests its slot first and returns
// a neutral value if it is null, then checks the thread, encodes its texts as UTF-8 and makes the
// call; take() turns a returned char* into a QString. toggleEntryFrom and sceneDraftLifecycle
// instead hand function pointers to the caller, to be called without a NativeLib. takeWith serves
// those toggle callables: it is given the release function, copies the text before releasing it,
// and reads null as empty.
QString takeWith(void (*release)(char*), char* text) {
  if (text == nullptr) return {};
  QString out = QString::fromUtf8(text);
  release(text);
  return out;
}

}  // namespace

// ---- the all-lights switch and effects ----

std::optional<NativeLib::ToggleAction> NativeLib::toggleEntryFrom(const NativeFunctionTable& t,
                                                                  ToggleSource from) {
  // The pointers are copied out of the table and captured by value, so the returned callable keeps
  // working without the table, and slots changed later do not affect it. They are addresses inside
  // the engine library, which has to stay loaded for as long as the callable is used.
  const auto release = t.lm_string_free;
  // The variants are tried from most to least informative. The two that return text also need
  // lm_string_free, since the text could not be released without it; if it is missing, the choice
  // falls through to the plain toggle even when both of them are bound.
  if (const auto fromSource = t.lm_lights_toggle_all_from;
      fromSource != nullptr && release != nullptr) {
    const int32_t source = static_cast<int32_t>(from);
    // -1: no preference, the engine switches off or restores as its state says.
    return ToggleAction(
        [fromSource, release, source] { return takeWith(release, fromSource(-1, source)); });
  }
  // This variant has no parameter for the source, so from has no effect here or in the plain
  // toggle below.
  if (const auto withName = t.lm_lights_toggle_all_with_name;
      withName != nullptr && release != nullptr) {
    return ToggleAction([withName, release] { return takeWith(release, withName()); });
  }
  // Returns no text and so does not need lm_string_free; the empty QString gives the caller the
  // same result type as the other variants.
  if (const auto plain = t.lm_lights_toggle_all; plain != nullptr) {
    return ToggleAction([plain] {
      plain();
      return QString();
    });
  }
  return std::nullopt;
}

// Only reads the table and calls nothing in the engine. The toggle happens when the caller runs
// the returned action, and that action does no thread check of its own.
std::optional<NativeLib::ToggleAction> NativeLib::toggleAllLightsEntry(ToggleSource from) const {
  return toggleEntryFrom(table_, from);
}

// Empty text can mean that the function is missing or that the engine had no name to give; the
// caller cannot tell them apart.
QString NativeLib::lightsRestoreName() const {
  if (table_.lm_lights_restore_name == nullptr) return {};
  checkThread("lightsRestoreName");
  return take(table_.lm_lights_restore_name());
}

void NativeLib::lightPlayEffect(int32_t handle, const QString& effectId,
                                uint32_t colourARGB) const {
  if (table_.lm_light_play_effect == nullptr) return;
  checkThread("lightPlayEffect");
  // The Utf8 temporary lives until the end of this statement, so the engine can read the pointer
  // during the call but must not keep it. The same holds for the inline Utf8 arguments further
  // down.
  table_.lm_light_play_effect(handle, Utf8(effectId), colourARGB);
}

// ---- scenes ----

QString NativeLib::sceneName(const QString& sceneId) const {
  if (table_.lm_scene_name == nullptr) return {};
  checkThread("sceneName");
  // take() runs inside the same full expression, so the encoded id is still alive while the result
  // is being copied.
  return take(table_.lm_scene_name(Utf8(sceneId)));
}

QString NativeLib::sceneCapture(const QString& name) const {
  if (table_.lm_scene_capture == nullptr) return {};
  checkThread("sceneCapture");
  return take(table_.lm_scene_capture(Utf8(name)));
}

void NativeLib::sceneRecapture(const QString& sceneId) const {
  if (table_.lm_scene_recapture == nullptr) return;
  checkThread("sceneRecapture");
  table_.lm_scene_recapture(Utf8(sceneId));
}

void NativeLib::sceneRename(const QString& sceneId, const QString& name) const {
  if (table_.lm_scene_rename == nullptr) return;
  checkThread("sceneRename");
  table_.lm_scene_rename(Utf8(sceneId), Utf8(name));
}

void NativeLib::sceneDelete(const QString& sceneId) const {
  if (table_.lm_scene_delete == nullptr) return;
  checkThread("sceneDelete");
  table_.lm_scene_delete(Utf8(sceneId));
}

void NativeLib::sceneApply(const QString& sceneId) const {
  if (table_.lm_scene_apply == nullptr) return;
  checkThread("sceneApply");
  table_.lm_scene_apply(Utf8(sceneId));
}

// Falls back to applying the scene when the engine cannot toggle. On such an engine a second call
// applies the scene again and does not switch it off.
void NativeLib::sceneToggle(const QString& sceneId) const {
  if (table_.lm_scene_toggle == nullptr) {
    // sceneApply tests its own slot and checks the thread itself, so with both functions missing
    // this does nothing.
    sceneApply(sceneId);
    return;
  }
  checkThread("sceneToggle");
  table_.lm_scene_toggle(Utf8(sceneId));
}

// nullopt means that the engine has no such function. Column 0 is a real answer, so 0 could not be
// used as the neutral value here.
std::optional<int32_t> NativeLib::sceneColumn(const QString& sceneId) const {
  if (table_.lm_scene_column == nullptr) return std::nullopt;
  checkThread("sceneColumn");
  return table_.lm_scene_column(Utf8(sceneId));
}

// False covers both a move the engine answered with 0 and an engine without the function.
bool NativeLib::sceneMove(const QString& sceneId, int32_t column, int32_t slot) const {
  if (table_.lm_scene_move == nullptr) return false;
  checkThread("sceneMove");
  return table_.lm_scene_move(Utf8(sceneId), column, slot) != 0;
}

// Asks the engine where a card at height y would land. nullopt means either no target or no such
// function.
std::optional<NativeLib::SceneDropTarget> NativeLib::sceneDropTarget(
    double y, const QList<QRectF>& cards, std::optional<int32_t> dragged) const {
  if (table_.lm_scene_drop_target == nullptr) return std::nullopt;
  checkThread("sceneDropTarget");
  std::vector<double> edges;
  // Two doubles per card, top then height, while the count passed on is the number of cards. Three
  // cards 40 high at 0, 50 and 100 give 0, 40, 50, 40, 100, 40 with a count of 3. Left edge and
  // width are not sent.
  edges.reserve(static_cast<size_t>(cards.size()) * 2);
  for (const QRectF& card : cards) {
    edges.push_back(card.top());
    edges.push_back(card.height());
  }
  // The header's order is (cards, count, dragged, y).
  const int32_t answer =
      table_.lm_scene_drop_target(edges.empty() ? nullptr : edges.data(),
                                  static_cast<int32_t>(cards.size()), dragged.value_or(-1), y);
  // Must come before the unpacking: -1 has all its bits set and would otherwise read as 32767,
  // 32767, true.
  if (answer < 0) return std::nullopt;
  // A non-negative answer packs three values: bits 0 to 14, bits 15 to 29, and a flag in bit 30.
  // For example 65539 is 3 + 2 * 32768, which gives 3, 2 and false. Each number can therefore be
  // at most 32767.
  return SceneDropTarget{answer & 0x7FFF, (answer >> 15) & 0x7FFF, (answer & (1 << 30)) != 0};
}

// ---- scene links ----

QString NativeLib::sceneLinkStatusText(int32_t kind) const {
  if (table_.lm_scene_link_status_text == nullptr) return {};
  checkThread("sceneLinkStatusText");
  return take(table_.lm_scene_link_status_text(kind));
}

QString NativeLib::sceneLinkActionText(int32_t kind) const {
  if (table_.lm_scene_link_action_text == nullptr) return {};
  checkThread("sceneLinkActionText");
  return take(table_.lm_scene_link_action_text(kind));
}

QString NativeLib::sceneLinkRunActionJSON(int32_t kind, const QString& action) const {
  if (table_.lm_scene_link_run_action == nullptr) return {};
  checkThread("sceneLinkRunActionJSON");
  return take(table_.lm_scene_link_run_action(kind, Utf8(action)));
}

// The engine's text is returned unparsed. A missing function or a null answer gives an empty
// string, which is not valid JSON, unlike the "[]" of an empty list, so callers have to expect it.
QString NativeLib::sceneLinkChoicesJSON(int32_t kind, const QString& sceneId) const {
  if (table_.lm_scene_link_choices == nullptr) return {};
  checkThread("sceneLinkChoicesJSON");
  return take(table_.lm_scene_link_choices(kind, Utf8(sceneId)));
}

void NativeLib::sceneLinkToggle(int32_t kind, const QString& sceneId,
                                const QString& outsideId) const {
  if (table_.lm_scene_link_toggle == nullptr) return;
  checkThread("sceneLinkToggle");
  table_.lm_scene_link_toggle(kind, Utf8(sceneId), Utf8(outsideId));
}

// ---- scene drafts ----

bool NativeLib::supportsSceneDrafts() const {
  const auto& t = table_;
  return t.lm_scene_draft_begin != nullptr && t.lm_scene_draft_cancel != nullptr &&
         t.lm_scene_draft_save != nullptr && t.lm_scene_draft_row_count != nullptr &&
         t.lm_scene_draft_row_light_id != nullptr && t.lm_scene_draft_get_double != nullptr &&
         t.lm_scene_draft_set_double != nullptr && t.lm_scene_preview_suspend != nullptr &&
         t.lm_scene_preview_resume != nullptr && t.lm_scene_preview_restore_room != nullptr;
}

QString NativeLib::sceneDraftName(const QString& token) const {
  if (table_.lm_scene_draft_name == nullptr) return {};
  checkThread("sceneDraftName");
  return take(table_.lm_scene_draft_name(Utf8(token)));
}

void NativeLib::sceneDraftSetName(const QString& token, const QString& name) const {
  if (table_.lm_scene_draft_set_name == nullptr) return;
  checkThread("sceneDraftSetName");
  table_.lm_scene_draft_set_name(Utf8(token), Utf8(name));
}

bool NativeLib::sceneDraftCanSave(const QString& token) const {
  if (table_.lm_scene_draft_can_save == nullptr) return false;
  checkThread("sceneDraftCanSave");
  return table_.lm_scene_draft_can_save(Utf8(token)) != 0;
}

// 0 can also mean that the engine lacks the function.
int32_t NativeLib::sceneDraftAbsentCount(const QString& token) const {
  if (table_.lm_scene_draft_absent_count == nullptr) return 0;
  checkThread("sceneDraftAbsentCount");
  return table_.lm_scene_draft_absent_count(Utf8(token));
}

// Both slots are needed, so both are tested before the engine is called.
QList<QString> NativeLib::sceneDraftRowLightIds(const QString& token) const {
  const auto count = table_.lm_scene_draft_row_count;
  const auto id = table_.lm_scene_draft_row_light_id;
  if (count == nullptr || id == nullptr) return {};
  checkThread("sceneDraftRowLightIds");
  // The token is encoded once and the buffer is kept for the count and for every row.
  const Utf8 t(token);
  // The count is read once, before the loop. Zero or a negative number gives an empty list.
  const int32_t n = count(t);
  QList<QString> out;
  // A null id is added as empty text and not skipped, so positions in the list still match the
  // engine's row numbers.
  for (int32_t i = 0; i < n; ++i) out.push_back(take(id(t, i)));
  return out;
}

// Works like sceneDraftRowLightIds but on the addable pair of functions, which supportsSceneDrafts
// does not ask for; without them the list is empty.
QList<QString> NativeLib::sceneDraftAddableLightIds(const QString& token) const {
  const auto count = table_.lm_scene_draft_addable_count;
  const auto id = table_.lm_scene_draft_addable_light_id;
  if (count == nullptr || id == nullptr) return {};
  checkThread("sceneDraftAddableLightIds");
  const Utf8 t(token);
  const int32_t n = count(t);
  QList<QString> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(take(id(t, i)));
  return out;
}

bool NativeLib::sceneDraftAddLight(const QString& token, const QString& lightId) const {
  if (table_.lm_scene_draft_add_light == nullptr) return false;
  checkThread("sceneDraftAddLight");
  return table_.lm_scene_draft_add_light(Utf8(token), Utf8(lightId)) != 0;
}

bool NativeLib::sceneDraftRemoveLight(const QString& token, const QString& lightId) const {
  if (table_.lm_scene_draft_remove_light == nullptr) return false;
  checkThread("sceneDraftRemoveLight");
  return table_.lm_scene_draft_remove_light(Utf8(token), Utf8(lightId)) != 0;
}

void NativeLib::sceneDraftSelectTone(const QString& token, const QString& lightId,
                                     const QString& toneId) const {
  if (table_.lm_scene_draft_select_tone == nullptr) return;
  checkThread("sceneDraftSelectTone");
  table_.lm_scene_draft_select_tone(Utf8(token), Utf8(lightId), Utf8(toneId));
}

int32_t NativeLib::sceneDraftGetInt(const QString& token, const QString& lightId,
                                    PropId key) const {
  if (table_.lm_scene_draft_get_int == nullptr) return 0;
  checkThread("sceneDraftGetInt");
  return table_.lm_scene_draft_get_int(Utf8(token), Utf8(lightId), keyOf(key));
}

// 0 is returned when the slot is missing and can also be a real value. supportsSceneDrafts covers
// this getter, so after a true answer from it the slot is bound.
double NativeLib::sceneDraftGetDouble(const QString& token, const QString& lightId,
                                      PropId key) const {
  if (table_.lm_scene_draft_get_double == nullptr) return 0;
  checkThread("sceneDraftGetDouble");
  return table_.lm_scene_draft_get_double(Utf8(token), Utf8(lightId), keyOf(key));
}

QString NativeLib::sceneDraftGetString(const QString& token, const QString& lightId,
                                       PropId key) const {
  if (table_.lm_scene_draft_get_string == nullptr) return {};
  checkThread("sceneDraftGetString");
  return take(table_.lm_scene_draft_get_string(Utf8(token), Utf8(lightId), keyOf(key)));
}

// Without the function the result is 0, with all four bytes zero, which a caller cannot tell from
// the same value coming from the engine.
uint32_t NativeLib::sceneDraftGetColor(const QString& token, const QString& lightId,
                                       PropId key) const {
  if (table_.lm_scene_draft_get_color == nullptr) return 0;
  checkThread("sceneDraftGetColor");
  return table_.lm_scene_draft_get_color(Utf8(token), Utf8(lightId), keyOf(key));
}

// The setters return nothing, so a value given to an engine without the function is dropped
// without notice.
void NativeLib::sceneDraftSetInt(const QString& token, const QString& lightId, PropId key,
                                 int32_t value) const {
  if (table_.lm_scene_draft_set_int == nullptr) return;
  checkThread("sceneDraftSetInt");
  table_.lm_scene_draft_set_int(Utf8(token), Utf8(lightId), keyOf(key), value);
}

void NativeLib::sceneDraftSetDouble(const QString& token, const QString& lightId, PropId key,
                                    double value) const {
  if (table_.lm_scene_draft_set_double == nullptr) return;
  checkThread("sceneDraftSetDouble");
  table_.lm_scene_draft_set_double(Utf8(token), Utf8(lightId), keyOf(key), value);
}

QString NativeLib::sceneDraftSave(const QString& token) const {
  if (table_.lm_scene_draft_save == nullptr) return {};
  checkThread("sceneDraftSave");
  return take(table_.lm_scene_draft_save(Utf8(token)));
}

// Hands out the raw begin, cancel and release functions together or not at all, because the text
// from begin has to go back through release. Calls made through them skip this class's null tests,
// thread check and text conversion, so the caller passes UTF-8 and frees the token itself.
std::optional<NativeLib::SceneDraftLifecycle> NativeLib::sceneDraftLifecycle() const {
  const auto& t = table_;
  if (!loaded_ || t.lm_scene_draft_begin == nullptr || t.lm_scene_draft_cancel == nullptr ||
      t.lm_string_free == nullptr) {
    return std::nullopt;
  }
  return SceneDraftLifecycle{t.lm_scene_draft_begin, t.lm_scene_draft_cancel, t.lm_string_free};
}

}  // namespace lumora::app

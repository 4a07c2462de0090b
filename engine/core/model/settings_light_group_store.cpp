/*
 * Keeps light group definitions as text in the settings service, with the id list serving as the
 * index. Load walks that list and reads two further keys for each id, so a group whose id is not
 * listed is not loaded. Save and Delete read the list afresh, change it only when needed, and then
 * write or remove the group's own keys.
 */
#include "engine/core/model/settings_light_group_store.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

constexpr char kIdsKey[] = "lightgroups.ids";
constexpr char kDefaultName[] = "Group";

std::string NameKey(std::string_view id) { return "lightgroup." + std::string(id) + ".name"; }
std::string MembersKey(std::string_view id) { return "lightgroup." + std::string(id) + ".members"; }

}  // namespace

SettingsLightGroupStore::SettingsLightGroupStore(std::shared_ptr<ISettingsService> settings)
    : settings_(std::move(settings)) {
  if (!settings_) throw ArgumentNullError("settings");
}

std::vector<std::string> SettingsLightGroupStore::SplitList(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a further comma, substr takes all the remaining text, so the last part is handled
    // before the loop ends. For "a, ,b" the result is "a" and "b".
    const std::string_view part = TrimWhiteSpace(text.substr(0, comma));
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

std::string SettingsLightGroupStore::JoinList(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    // The separator depends on the text so far, not on the index, so leading empty parts leave no
    // comma behind.
    if (!out.empty()) out += ',';
    out += part;
  }
  return out;
}

std::vector<LightGroupDefinition> SettingsLightGroupStore::Load() {
  std::vector<LightGroupDefinition> groups;
  for (std::string& id : SplitList(settings_->Get(kIdsKey, ""))) {
    LightGroupDefinition d;
    d.Name = settings_->Get(NameKey(id), kDefaultName);
    d.MemberIds = SplitList(settings_->Get(MembersKey(id), ""));
    // The id is moved last because both keys above are built from it.
    d.Id = std::move(id);
    groups.push_back(std::move(d));
  }
  return groups;
}

void SettingsLightGroupStore::Save(const LightGroupDefinition& definition) {
  std::vector<std::string> ids = SplitList(settings_->Get(kIdsKey, ""));
  // An id already listed keeps its place, so saving a group again rewrites only its name and
  // members.
  if (std::find(ids.begin(), ids.end(), definition.Id) == ids.end()) {
    ids.push_back(definition.Id);
    settings_->Set(kIdsKey, std::string_view(JoinList(ids)));
  }
  settings_->Set(NameKey(definition.Id), std::string_view(definition.Name));
  settings_->Set(MembersKey(definition.Id), std::string_view(JoinList(definition.MemberIds)));
}

void SettingsLightGroupStore::Delete(const std::string& group_id) {
  std::vector<std::string> ids = SplitList(settings_->Get(kIdsKey, ""));
  auto it = std::find(ids.begin(), ids.end(), group_id);
  if (it != ids.end()) {
    ids.erase(it);
    settings_->Set(kIdsKey, std::string_view(JoinList(ids)));
  }
  // The two keys are deleted even when the id was not in the list.
  settings_->Delete(NameKey(group_id));
  settings_->Delete(MembersKey(group_id));
}

}  // namespace lumora::core

/*
 * Turns a source's list of scene links into JSON text in the settings service and back. Both
 * directions take their settings key from Key, so a load finds what a save for the same source
 * wrote. Reading is forgiving: Parse throws on a malformed shape, and Load turns that into a
 * warning and an empty list. The store keeps no links of its own, so Load reads the settings
 * afresh on each call.
 */
#include "engine/scenes/links/scene_link_store.h"

#include <fmt/format.h>

#include <boost/json.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"

namespace lumora::scenes::links {
namespace {

constexpr std::string_view kCategory = "scene-links";

// A member that must be present and hold text or null.
std::optional<std::string> TextMember(const boost::json::object& element, std::string_view name) {
  const auto* value = element.if_contains(name);
  if (value == nullptr) throw std::runtime_error(fmt::format("member \"{}\" is missing", name));
  if (value->is_null()) return std::nullopt;
  if (!value->is_string()) throw std::runtime_error(fmt::format("member \"{}\" is not text", name));
  return std::string(value->as_string());
}

std::vector<SceneLink> Parse(const std::string& text) {
  const auto root = json::Parse(text);
  if (!root.is_array()) throw std::runtime_error("the stored value is not an array");
  std::vector<SceneLink> links;
  for (const auto& element : root.as_array()) {
    if (!element.is_object()) throw std::runtime_error("a stored link is not an object");
    const auto& object = element.as_object();
    auto id = TextMember(object, "id");
    auto scene = TextMember(object, "scene");
    // A null or empty id or scene drops just this element, and does so before name is read:
    // {"id":"a","scene":""} is skipped although it has no name member. A kept element without name
    // throws, which costs the whole list.
    if (!id || id->empty() || !scene || scene->empty()) continue;
    auto name = TextMember(object, "name");
    links.push_back({*id, name ? std::move(*name) : *id, std::move(*scene)});
  }
  return links;
}

}  // namespace

SceneLinkStore::SceneLinkStore(std::shared_ptr<core::ISettingsService> settings)
    : settings_(std::move(settings)) {
  if (!settings_) throw core::ArgumentNullError("settings");
}

std::string SceneLinkStore::Key(SceneLinkSource source) {
  switch (source) {
    case SceneLinkSource::Kivo:
      return "sceneLinks.kivo";
    case SceneLinkSource::Obs:
      return "sceneLinks.obs";
  }
  // Reached by a value cast from outside the enum, so no such value can read or write a setting.
  throw core::ArgumentError("source", "Unknown scene link source.");
}

std::vector<SceneLink> SceneLinkStore::Load(SceneLinkSource source) const {
  const auto key = Key(source);
  const auto text = settings_->GetText(key).value_or("");
  // Having nothing stored is normal, as after saving an empty list, so it returns before the
  // parser could fail and log a warning.
  if (text.empty()) return {};
  try {
    return Parse(text);
  } catch (const std::exception& e) {
    core::AppLog::Warning(kCategory, fmt::format("ignoring unreadable {}: {}", key, e.what()));
    return {};
  }
}

void SceneLinkStore::Save(SceneLinkSource source, const std::vector<SceneLink>& links) const {
  const auto key = Key(source);
  if (links.empty()) {
    settings_->Delete(key);
    return;
  }
  json::JsonWriter writer;
  writer.BeginArray();
  for (const auto& link : links) {
    writer.BeginObject()
        .Key("id")
        .String(link.ExternalId)
        .Key("name")
        .String(link.ExternalName)
        .Key("scene")
        .String(link.SceneId)
        .EndObject();
  }
  writer.EndArray();
  settings_->SetText(key, writer.Text());
}

}  // namespace lumora::scenes::links

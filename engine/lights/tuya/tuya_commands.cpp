/*
 * Builds the JSON body and picks the command number for queries, sets and heartbeats, and reads
 * data points out of a light's JSON. The protocol version decides both the number and the shape of
 * the body, so the two are chosen together and returned as one TuyaRequest. Parsing is lenient:
 * text that cannot be used gives no map instead of an exception, and a single unusable value does
 * not cost the others.
 */
#include "engine/lights/tuya/tuya_commands.h"

#include <boost/json.hpp>
#include <limits>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/lights/tuya/tuya_codec.h"

namespace lumora::tuya {

namespace {

TuyaRequest Make(std::uint32_t command, json::JsonWriter& w) {
  const std::string text = w.Take();
  return {command, Bytes(text.begin(), text.end())};
}

void WriteValue(json::JsonWriter& w, const TuyaDpValue& v) {
  // The tests ask whether a kind is present, not what it holds, so a flag of false is still
  // written as false and does not fall through to null.
  if (v.Flag()) {
    w.Bool(*v.Flag());
  } else if (v.Number()) {
    w.Integer(*v.Number());
  } else if (v.Text()) {
    w.String(*v.Text());
  } else {
    w.Null();
  }
}

void WriteDps(json::JsonWriter& w, const TuyaDpMap& dps) {
  w.Key("dps").BeginObject();
  for (const auto& [id, value] : dps) {
    w.Key(id);
    WriteValue(w, value);
  }
  w.EndObject();
}

}  // namespace

TuyaRequest TuyaCommands::Query(TuyaVersion version, std::string_view dev_id, std::int64_t time,
                                const std::vector<std::string>* dp_ids) {
  json::JsonWriter w;
  // Explicit ids take precedence over the version: each is sent with null as its value under the
  // control command, in the same body for all versions.
  if (dp_ids != nullptr) {
    w.BeginObject();
    w.Key("devId").String(dev_id).Key("uid").String(dev_id).Key("t").String(std::to_string(time));
    w.Key("dps").BeginObject();
    for (const std::string& id : *dp_ids) w.Key(id).Null();
    w.EndObject().EndObject();
    return Make(TuyaCommand::kControlNew, w);
  }
  if (AtLeast34(version)) return {TuyaCommand::kQueryNew, Bytes{'{', '}'}};
  w.BeginObject();
  w.Key("gwId").String(dev_id).Key("devId").String(dev_id).Key("uid").String(dev_id);
  w.Key("t").String(std::to_string(time));
  w.EndObject();
  return Make(TuyaCommand::kQuery33, w);
}

TuyaRequest TuyaCommands::Set(TuyaVersion version, std::string_view dev_id, std::int64_t time,
                              const TuyaDpMap& dps) {
  json::JsonWriter w;
  w.BeginObject();
  // From 3.4 on the points sit inside "data" and the time is a number; the older form has "dps" at
  // the top level and the time as a string.
  if (AtLeast34(version)) {
    w.Key("protocol").Integer(5).Key("t").Integer(time);
    w.Key("data").BeginObject();
    WriteDps(w, dps);
    w.EndObject();
    w.EndObject();
    return Make(TuyaCommand::kControlNew, w);
  }
  w.Key("devId").String(dev_id).Key("uid").String(dev_id).Key("t").String(std::to_string(time));
  WriteDps(w, dps);
  w.EndObject();
  return Make(TuyaCommand::kSet33, w);
}

TuyaRequest TuyaCommands::Heartbeat(std::string_view dev_id) {
  json::JsonWriter w;
  w.BeginObject().Key("gwId").String(dev_id).Key("devId").String(dev_id).EndObject();
  return Make(TuyaCommand::kHeartbeat, w);
}

std::optional<TuyaDpMap> TuyaCommands::ParseDps(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  boost::json::value root;
  try {
    root = json::Parse(*text);
  } catch (const json::JsonError&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  const boost::json::object& object = root.get_object();
  const boost::json::value* dps = object.if_contains("dps");
  // "data" is consulted when the top level has no "dps" member. A top-level "dps" of the wrong
  // type is not replaced by the nested one: {"dps":5,"data":{"dps":{}}} gives none.
  if (dps == nullptr) {
    if (const boost::json::value* data = object.if_contains("data");
        data != nullptr && data->is_object()) {
      dps = data->get_object().if_contains("dps");
    }
  }
  if (dps == nullptr || !dps->is_object()) return std::nullopt;
  TuyaDpMap map;
  for (const auto& member : dps->get_object()) {
    const boost::json::value& v = member.value();
    std::string id(member.key());
    switch (v.kind()) {
      case boost::json::kind::string:
        map.Set(std::move(id), TuyaDpValue::Of(std::string(v.get_string())));
        break;
      case boost::json::kind::int64:
        map.Set(std::move(id), TuyaDpValue::Of(v.get_int64()));
        break;
      case boost::json::kind::uint64:
        // Points hold signed 64-bit numbers. A larger value would turn negative in the cast, so it
        // is left out and the remaining points are kept.
        if (v.get_uint64() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          map.Set(std::move(id), TuyaDpValue::Of(static_cast<std::int64_t>(v.get_uint64())));
        }
        break;
      case boost::json::kind::bool_:
        map.Set(std::move(id), TuyaDpValue::Of(v.get_bool()));
        break;
      case boost::json::kind::null:
        map.Set(std::move(id), TuyaDpValue());
        break;
      default:
        break;  // fractions, objects and arrays are not data-point values
    }
  }
  // An empty "dps" object gives an empty map, which callers can tell from none.
  return map;
}

bool TuyaCommands::IsDevice22Refusal(std::optional<std::string_view> text) {
  if (!text) return false;
  // Searching within the text also finds the phrase inside a longer message such as "json obj data
  // unvalid".
  return text->find("data unvalid") != std::string_view::npos ||
         text->find("data format error") != std::string_view::npos;
}

}  // namespace lumora::tuya

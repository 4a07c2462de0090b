#include "engine/lights/amaran/sidus_records.h"

#include <boost/json.hpp>
#include <charconv>
#include <limits>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/text/ascii_case.h"

namespace lumora::amaran {
namespace {

namespace bj = boost::json;
using json::JsonError;

// The member of that name in any letter case, an exact match winning over the others; none
// when it is absent or null.
const bj::value* Member(const bj::object& object, std::string_view name) {
  const bj::value* found = object.if_contains(name);
  for (auto it = object.begin(); found == nullptr && it != object.end(); ++it) {
    if (text::EqualsIgnoreAsciiCase(it->key(), name)) found = &it->value();
  }
  return found == nullptr || found->is_null() ? nullptr : found;
}

// The member of that name is not what the record takes: `is` says what it is instead.
JsonError Unexpected(std::string_view name, std::string_view is) {
  return JsonError("The amaran reply's \"" + std::string(name) + "\" " + std::string(is) + ".");
}

template <class T>
T Integer(const bj::object& object, std::string_view name) {
  const bj::value* v = Member(object, name);
  if (v == nullptr) return 0;
  const auto fail = [&] { return Unexpected(name, "is not a whole number"); };
  if (v->is_int64()) {
    const std::int64_t n = v->get_int64();
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) throw fail();
    return static_cast<T>(n);
  }
  if (v->is_uint64()) {
    const std::uint64_t n = v->get_uint64();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) throw fail();
    return static_cast<T>(n);
  }
  if (v->is_string()) {
    const bj::string& s = v->get_string();
    T n{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) throw fail();
    return n;
  }
  throw fail();
}

std::optional<std::string> OptionalText(const bj::object& object, std::string_view name) {
  const bj::value* v = Member(object, name);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throw Unexpected(name, "is not text");
  return std::string(v->get_string());
}

// A missing or null text reads as empty: the records' text members are never absent.
std::string Text(const bj::object& object, std::string_view name) {
  return OptionalText(object, name).value_or("");
}

const bj::object* OptionalObject(const bj::object& object, std::string_view name) {
  const bj::value* v = Member(object, name);
  if (v == nullptr) return nullptr;
  if (!v->is_object()) throw Unexpected(name, "is not an object");
  return &v->get_object();
}

template <class T, class Read>
std::vector<T> List(const bj::object& object, std::string_view name, Read read) {
  std::vector<T> out;
  const bj::value* v = Member(object, name);
  if (v == nullptr) return out;
  if (!v->is_array()) throw Unexpected(name, "is not a list");
  for (const bj::value& element : v->get_array()) {
    if (element.is_null()) continue;  // nothing to import from an empty slot
    if (!element.is_object()) throw Unexpected(name, "holds a non-object");
    out.push_back(read(element.get_object()));
  }
  return out;
}

SidusLoginData ReadLoginData(const bj::object& o) {
  SidusLoginData data;
  data.Id = Integer<std::int64_t>(o, "id");
  data.Token = Text(o, "token");
  data.ExpireTime = Integer<std::int64_t>(o, "expire_time");
  if (const bj::object* info = OptionalObject(o, "user_info")) {
    data.UserInfo = SidusUserInfo{.FirstName = OptionalText(*info, "first_name"),
                                  .LastName = OptionalText(*info, "last_name"),
                                  .Avatar = OptionalText(*info, "avatar")};
  }
  return data;
}

SidusPackData ReadPackData(const bj::object& o) {
  SidusPackData data;
  if (const bj::object* meshs = OptionalObject(o, "meshs")) {
    data.Meshs = SidusMeshSet{.Existing = List<SidusMeshDto>(*meshs, "existing", [](const auto& m) {
                                return SidusMeshDto{.MeshUuid = Text(m, "mesh_uuid"),
                                                    .NetKey = Text(m, "net_key"),
                                                    .AppKey = Text(m, "app_key")};
                              })};
  }
  if (const bj::object* fixtures = OptionalObject(o, "fixtures")) {
    data.Fixtures = SidusFixtureSet{
        .Existing = List<SidusFixtureDto>(*fixtures, "existing", [](const auto& f) {
          return SidusFixtureDto{.MeshUuid = Text(f, "mesh_uuid"),
                                 .NodeAddress = Integer<std::int32_t>(f, "node_address"),
                                 .MacAddress = Text(f, "mac_address"),
                                 .Code = Text(f, "code"),
                                 .NodeName = Text(f, "node_name"),
                                 .Name = Text(f, "name"),
                                 .DeviceKey = Text(f, "device_key")};
        })};
  }
  return data;
}

template <class D, class Read>
std::optional<SidusEnvelope<D>> ReadEnvelope(std::string_view body, Read read) {
  const bj::value root = json::Parse(body);
  if (root.is_null()) return std::nullopt;
  if (!root.is_object()) throw JsonError("The amaran reply is not a JSON object.");
  const bj::object& o = root.get_object();
  SidusEnvelope<D> envelope;
  envelope.Code = Integer<std::int32_t>(o, "code");
  envelope.Msg = OptionalText(o, "msg");
  if (const bj::object* data = OptionalObject(o, "data")) envelope.Data = read(*data);
  return envelope;
}

}  // namespace

std::string SidusJsonContext::Write(const SidusLoginRequest& request) {
  json::JsonWriter w;
  w.BeginObject();
  if (request.Email) w.Key("email").String(*request.Email);
  if (request.PhoneNumber) w.Key("phone_number").String(*request.PhoneNumber);
  w.Key("password").String(request.Password);
  w.Key("device_uid").String(request.DeviceUid);
  w.Key("area").String(request.Area);
  w.EndObject();
  return w.Take();
}

std::optional<SidusLoginResponse> SidusJsonContext::ReadLoginResponse(std::string_view body) {
  return ReadEnvelope<SidusLoginData>(body, &ReadLoginData);
}

std::optional<SidusPackResponse> SidusJsonContext::ReadPackResponse(std::string_view body) {
  return ReadEnvelope<SidusPackData>(body, &ReadPackData);
}

}  // namespace lumora::amaran

// The JSON form of a type: how a value of it is written and read back. A type gets its form by a
// specialisation of JsonForm<T> with
//   static void Write(JsonWriter&, const T&);
//   static T Read(const boost::json::value&, std::string_view what);
// This header gives the forms of the basic values, enumerations (number form unless an
// enumeration specialises its own), optionals, vectors and text-keyed maps, and the helpers that
// record forms are built from. Reading is strict (see json_reader.h); unknown members are skipped.
#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"

namespace lumora::json {

template <class T>
struct JsonForm;

template <class T>
void WriteJson(JsonWriter& writer, const T& value) {
  JsonForm<T>::Write(writer, value);
}

template <class T>
T ReadJson(const boost::json::value& value, std::string_view what = "value") {
  return JsonForm<T>::Read(value, what);
}

// The whole document of one value.
template <class T>
std::string ToJson(const T& value, JsonWriter::Options options = {}) {
  JsonWriter writer(options);
  WriteJson(writer, value);
  return writer.Take();
}

// Throws JsonError when the text is not one document of T's form; nothing is partly returned.
template <class T>
T FromJson(std::string_view text) {
  return ReadJson<T>(Parse(text));
}

// One member of an object being written: its name, then its value's form.
template <class T>
void WriteMember(JsonWriter& writer, std::string_view name, const T& value) {
  writer.Key(name);
  WriteJson(writer, value);
}

// The members of an object being read, matched by exact name. A member that is absent leaves its
// target as it was, so targets start at their defaults; members nobody asks for are skipped.
class ObjectReader {
 public:
  ObjectReader(const boost::json::value& value, std::string_view what)
      : object_(ReadObject(value, what)) {}

  const boost::json::value* Find(std::string_view name) const { return object_.if_contains(name); }

  template <class T>
  void Read(std::string_view name, T& target) const {
    if (const boost::json::value* member = Find(name)) target = ReadJson<T>(*member, name);
  }

 private:
  const boost::json::object& object_;
};

// The name of a member that is left out of the output while it is absent (an empty optional or
// shared value, or a raw value that is null); missing or null, it reads as absent.
struct Omittable {
  std::string_view name;
};

// The name of a text member (a std::optional<std::string>) that should be a text but may not be:
// a string reads as its text, any other value (number, object, array, null) as absent, so one odd
// member does not fail the whole record. Written, like an Omittable, only when present.
struct TextOrAbsent {
  std::string_view name;
};

// Whether a member counts as absent: an empty optional or shared value, or a raw value that is
// null; any other value is present.
template <class T>
bool IsAbsent(const T&) {
  return false;
}
inline bool IsAbsent(const boost::json::value& value) { return value.is_null(); }
template <class T>
bool IsAbsent(const std::optional<T>& value) {
  return !value || IsAbsent(*value);
}
template <class T>
bool IsAbsent(const std::shared_ptr<const T>& value) {
  return !value || IsAbsent(*value);
}

namespace detail {

template <class T>
void WriteField(JsonWriter& writer, std::string_view name, const T& member) {
  WriteMember(writer, name, member);
}
template <class T>
void WriteField(JsonWriter& writer, Omittable name, const T& member) {
  if (!IsAbsent(member)) WriteMember(writer, name.name, member);
}

inline void WriteField(JsonWriter& writer, TextOrAbsent name,
                       const std::optional<std::string>& member) {
  WriteField(writer, Omittable{name.name}, member);
}

inline std::string_view FieldName(std::string_view name) { return name; }
inline std::string_view FieldName(Omittable name) { return name.name; }

template <class Name, class T>
void ReadField(const ObjectReader& reader, const Name& name, T& member) {
  reader.Read(FieldName(name), member);
}
inline void ReadField(const ObjectReader& reader, TextOrAbsent name,
                      std::optional<std::string>& member) {
  if (const boost::json::value* value = reader.Find(name.name)) {
    member = value->is_string() ? std::optional<std::string>(value->get_string()) : std::nullopt;
  }
}

}  // namespace detail

// Records list their members once, in declaration order, as
//   constexpr auto kFields = [](auto& record, auto&& visit) {
//     visit("Name", record.Name);             // always written, null included
//     visit(Omittable{"note"}, record.Note);  // written only when present
//     visit(TextOrAbsent{"version"}, record.Version);  // any other kind reads as absent
//   };
// and write and read through that one list. Reading starts from a default-constructed record.
template <class R, class Fields>
void WriteFields(JsonWriter& writer, const R& record, Fields fields) {
  writer.BeginObject();
  fields(record,
         [&](const auto& name, const auto& member) { detail::WriteField(writer, name, member); });
  writer.EndObject();
}

template <class R, class Fields>
R ReadFields(const boost::json::value& value, std::string_view what, Fields fields) {
  const ObjectReader reader(value, what);
  R record{};
  fields(record, [&](const auto& name, auto& member) { detail::ReadField(reader, name, member); });
  return record;
}

// ---- Basic values ----

template <>
struct JsonForm<bool> {
  static void Write(JsonWriter& w, bool v) { w.Bool(v); }
  static bool Read(const boost::json::value& v, std::string_view what) { return ReadBool(v, what); }
};

template <>
struct JsonForm<double> {
  static void Write(JsonWriter& w, double v) { w.Number(v); }
  static double Read(const boost::json::value& v, std::string_view what) {
    return ReadDouble(v, what);
  }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct JsonForm<T> {
  static void Write(JsonWriter& w, T v) { w.Integer(v); }
  static T Read(const boost::json::value& v, std::string_view what) {
    return ReadInteger<T>(v, what);
  }
};

// Text. A null reads as the empty text: text members take null without complaint, and a member
// that must tell null from empty is a std::optional<std::string>.
template <>
struct JsonForm<std::string> {
  static void Write(JsonWriter& w, const std::string& v) { w.String(v); }
  static std::string Read(const boost::json::value& v, std::string_view what) {
    if (v.is_null()) return {};
    return ReadString(v, what);
  }
};

// Any value: written as whatever it holds, read as the raw element.
template <>
struct JsonForm<boost::json::value> {
  static void Write(JsonWriter& w, const boost::json::value& v) { w.Value(v); }
  static boost::json::value Read(const boost::json::value& v, std::string_view) { return v; }
};

// ---- Enumerations ----

// Number form: the member's number; any number of the underlying integer reads back as it is.
template <class E>
struct EnumNumberForm {
  using Underlying = std::underlying_type_t<E>;
  static void Write(JsonWriter& w, E v) { w.Integer(static_cast<Underlying>(v)); }
  static E Read(const boost::json::value& v, std::string_view what) {
    return static_cast<E>(ReadInteger<Underlying>(v, what));
  }
};

template <class E>
requires std::is_enum_v<E>
struct JsonForm<E> : EnumNumberForm<E> {
};

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

// Text form: the member's name as declared (a value without a name is written as its number);
// read from the exact name or from any number of the underlying integer.
template <class E, std::span<const EnumName<E>> (*Names)()>
struct EnumTextForm {
  using Underlying = std::underlying_type_t<E>;
  static void Write(JsonWriter& w, E v) {
    for (const auto& n : Names()) {
      if (n.value == v) {
        w.String(n.name);
        return;
      }
    }
    w.Integer(static_cast<Underlying>(v));
  }
  static E Read(const boost::json::value& v, std::string_view what) {
    if (!v.is_string()) return static_cast<E>(ReadInteger<Underlying>(v, what));
    const std::string_view text = v.get_string();
    for (const auto& n : Names()) {
      if (n.name == text) return n.value;
    }
    throw JsonError(std::string("JSON ") + std::string(what) + ": unknown name \"" +
                    std::string(text) + "\"");
  }
};

// ---- Collections ----

template <class T>
struct JsonForm<std::optional<T>> {
  static void Write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      WriteJson(w, *v);
    } else {
      w.Null();
    }
  }
  static std::optional<T> Read(const boost::json::value& v, std::string_view what) {
    if (v.is_null()) return std::nullopt;
    return ReadJson<T>(v, what);
  }
};

// A shared immutable value, such as a list that several records hand around: null is no value.
template <class T>
struct JsonForm<std::shared_ptr<const T>> {
  static void Write(JsonWriter& w, const std::shared_ptr<const T>& v) {
    if (v) {
      WriteJson(w, *v);
    } else {
      w.Null();
    }
  }
  static std::shared_ptr<const T> Read(const boost::json::value& v, std::string_view what) {
    if (v.is_null()) return nullptr;
    return std::make_shared<const T>(ReadJson<T>(v, what));
  }
};

// An array. A null reads as an empty list; a member that must tell them apart is optional.
template <class T>
struct JsonForm<std::vector<T>> {
  static void Write(JsonWriter& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const T& element : v) WriteJson(w, element);
    w.EndArray();
  }
  static std::vector<T> Read(const boost::json::value& v, std::string_view what) {
    std::vector<T> out;
    if (v.is_null()) return out;
    const boost::json::array& array = ReadArray(v, what);
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(ReadJson<T>(element, what));
    return out;
  }
};

// A dictionary keyed by whole numbers as an object named by the numbers in decimal, in the map's
// order. Written only: nothing reads one.
template <class K, class V, class Compare>
requires std::integral<K>
struct JsonForm<std::map<K, V, Compare>> {
  static void Write(JsonWriter& w, const std::map<K, V, Compare>& v) {
    w.BeginObject();
    for (const auto& [key, value] : v) WriteMember(w, std::to_string(key), value);
    w.EndObject();
  }
};

// A text-keyed dictionary as an object, in the map's order. A null reads as an empty map.
template <class V, class Compare>
struct JsonForm<std::map<std::string, V, Compare>> {
  using Map = std::map<std::string, V, Compare>;
  static void Write(JsonWriter& w, const Map& v) {
    w.BeginObject();
    for (const auto& [key, value] : v) WriteMember(w, key, value);
    w.EndObject();
  }
  static Map Read(const boost::json::value& v, std::string_view what) {
    Map out;
    if (v.is_null()) return out;
    for (const auto& member : ReadObject(v, what)) {
      out.insert_or_assign(std::string(member.key()), ReadJson<V>(member.value(), member.key()));
    }
    return out;
  }
};

}  // namespace lumora::json

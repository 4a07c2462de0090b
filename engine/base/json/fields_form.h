// The form of a record whose members its list gives (WriteFields, ReadFields). A record that lists
// its members as a static kFields, in the form json_form.h describes, has that form:
//   struct Record {
//     std::optional<int> Level;
//     static constexpr auto kFields = [](auto& r, auto&& visit) { visit("level", r.Level); };
//   };
// A record whose list lives elsewhere names it:
//   template <>
//   struct JsonForm<Record> : FieldsForm<Record, decltype(kRecordFields)> {};
#pragma once

#include <boost/json/value.hpp>
#include <string_view>
#include <type_traits>

#include "engine/base/json/json_form.h"

namespace lumora::json {

template <class R, class Fields>
struct FieldsForm {
  static void Write(JsonWriter& w, const R& v) { WriteFields(w, v, Fields{}); }
  static R Read(const boost::json::value& v, std::string_view what) {
    return ReadFields<R>(v, what, Fields{});
  }
};

template <class R>
requires requires { R::kFields; }
struct JsonForm<R> : FieldsForm<R, std::remove_cv_t<decltype(R::kFields)>> {};

}  // namespace lumora::json

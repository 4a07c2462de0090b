// The form of a record whose members its list gives (WriteFields, ReadFields), for a record that
// has no form of its own:
//   template <>
//   struct JsonForm<Record> : FieldsForm<Record, decltype(kRecordFields)> {};
#pragma once

#include <boost/json/value.hpp>
#include <string_view>

#include "engine/base/json/json_form.h"

namespace lumora::json {

template <class R, class Fields>
struct FieldsForm {
  static void Write(JsonWriter& w, const R& v) { WriteFields(w, v, Fields{}); }
  static R Read(const boost::json::value& v, std::string_view what) {
    return ReadFields<R>(v, what, Fields{});
  }
};

}  // namespace lumora::json

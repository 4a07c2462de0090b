// One point of an auto-tune curve: the output that a given input maps to.
#pragma once

#include "engine/base/json/json_form.h"

namespace lumora::core {

struct CurvePoint {
  double Input = 0;
  double Output = 0;

  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

}  // namespace lumora::core

template <>
struct lumora::json::JsonForm<lumora::core::CurvePoint> {
  static void Write(JsonWriter& w, const lumora::core::CurvePoint& v);
  static lumora::core::CurvePoint Read(const boost::json::value& v, std::string_view what);
};

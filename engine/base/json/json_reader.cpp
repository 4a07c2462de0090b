/*
 * Turns text into a Boost.JSON value tree and takes typed values out of it, reporting every
 * refusal as a JsonError. Parse comes first and settles what holds for the whole tree: limited
 * depth, strict syntax and finite numbers. The typed reads then check the kind of one value before
 * touching its content, and leave the wording of the error to the two throwing helpers. There is
 * no shared state; the object and array reads return references into the caller's tree.
 */
#include "engine/base/json/json_reader.h"

#include <fmt/format.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

namespace lumora::json {
namespace {

// The parser turns a number too large for a double (1e400) into an infinity, which JSON cannot
// carry and no reader of ours expects.
bool HoldsNonFinite(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::double_:
      return !std::isfinite(value.get_double());
    case boost::json::kind::array:
      // The recursion goes no deeper than the tree, which Parse has already limited to kMaxDepth
      // levels.
      for (const auto& element : value.get_array()) {
        if (HoldsNonFinite(element)) return true;
      }
      return false;
    case boost::json::kind::object:
      for (const auto& member : value.get_object()) {
        if (HoldsNonFinite(member.value())) return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

boost::json::value Parse(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_comments = false;
  options.allow_trailing_commas = false;
  options.allow_invalid_utf8 = false;
  // With an error code passed in, a syntax error is reported through it rather than thrown as a
  // Boost exception, so callers have one error type to catch.
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec, {}, options);
  if (ec) throw JsonError(fmt::format("malformed JSON: {}", ec.message()));
  // Runs only after the syntax check, when the tree is known to be complete. One infinity at any
  // depth rejects the whole document.
  if (HoldsNonFinite(value)) throw JsonError("malformed JSON: a number out of range");
  return value;
}

std::string_view KindName(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return "a Boolean";
    // Boost.JSON keeps an integer as int64 when it fits and as uint64 above that, so both kinds
    // share one name in messages.
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
      return "an integer";
    case boost::json::kind::double_:
      return "a number with a fraction or exponent";
    case boost::json::kind::string:
      return "a string";
    case boost::json::kind::array:
      return "an array";
    case boost::json::kind::object:
      return "an object";
  }
  return "an unknown value";
}

namespace detail {

// Does not return, which lets ReadDouble and ReadInteger end on this call without a return value.
// Reading "7" as Size gives "JSON Size: expected a number, found a string".
void ThrowWrongKind(const boost::json::value& value, std::string_view what,
                    std::string_view expected) {
  throw JsonError(fmt::format("JSON {}: expected {}, found {}", what, expected, KindName(value)));
}

// Called by the ReadInteger template in the header, with a value already known to be an integer,
// so serialising it gives plain digits: "JSON Count: the integer 2147483648 is out of range".
void ThrowOutOfRange(const boost::json::value& value, std::string_view what) {
  throw JsonError(
      fmt::format("JSON {}: the integer {} is out of range", what, boost::json::serialize(value)));
}

}  // namespace detail

bool ReadBool(const boost::json::value& value, std::string_view what) {
  if (!value.is_bool()) detail::ThrowWrongKind(value, what, "true or false");
  return value.get_bool();
}

double ReadDouble(const boost::json::value& value, std::string_view what) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      // Integers beyond 2^53 may be rounded to the nearest double; this is accepted without an
      // error.
      return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(value.get_uint64());
    case boost::json::kind::double_:
      return value.get_double();
    default:
      detail::ThrowWrongKind(value, what, "a number");
  }
}

std::string ReadString(const boost::json::value& value, std::string_view what) {
  if (!value.is_string()) detail::ThrowWrongKind(value, what, "a string");
  return std::string(value.get_string());
}

// The reference points into the given value, which must outlive it. Keeping the result of a read
// from a temporary Parse result would leave it dangling after the statement.
const boost::json::object& ReadObject(const boost::json::value& value, std::string_view what) {
  if (!value.is_object()) detail::ThrowWrongKind(value, what, "an object");
  return value.get_object();
}

const boost::json::array& ReadArray(const boost::json::value& value, std::string_view what) {
  if (!value.is_array()) detail::ThrowWrongKind(value, what, "an array");
  return value.get_array();
}

// Null has to be tested first, because the plain read would refuse it as a wrong kind. The two
// reads below follow the same pattern.
std::optional<bool> ReadNullableBool(const boost::json::value& value, std::string_view what) {
  if (value.is_null()) return std::nullopt;
  return ReadBool(value, what);
}

std::optional<double> ReadNullableDouble(const boost::json::value& value, std::string_view what) {
  if (value.is_null()) return std::nullopt;
  return ReadDouble(value, what);
}

// Keeps null apart from the empty text, unlike the JsonForm of std::string, which reads null as
// "".
std::optional<std::string> ReadNullableString(const boost::json::value& value,
                                              std::string_view what) {
  if (value.is_null()) return std::nullopt;
  return ReadString(value, what);
}

}  // namespace lumora::json

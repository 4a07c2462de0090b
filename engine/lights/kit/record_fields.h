// A record's kFields list (engine/base/json/json_form.h) written once as its member names:
//   LUMORA_FIELDS(product_name, firmware_version);  // JSON names are the member names
//   LUMORA_NAMED_FIELDS(("on", On), (Omittable{"bri"}, Brightness));
// Each expands to visit(name, record.member) in the order given, at most 16 members.
#pragma once

#define LUMORA_FIELDS(...)                                    \
  static constexpr auto kFields = [](auto& r, auto&& visit) { \
    LUMORA_FIELDS_EXPAND16(LUMORA_FIELDS_SAME(__VA_ARGS__))   \
  }
#define LUMORA_NAMED_FIELDS(...)                              \
  static constexpr auto kFields = [](auto& r, auto&& visit) { \
    LUMORA_FIELDS_EXPAND16(LUMORA_FIELDS_NAMED(__VA_ARGS__))  \
  }

// Each rescan takes one more member; 16 rescans.
#define LUMORA_FIELDS_EXPAND1(...) __VA_ARGS__
#define LUMORA_FIELDS_EXPAND4(...) \
  LUMORA_FIELDS_EXPAND1(           \
      LUMORA_FIELDS_EXPAND1(LUMORA_FIELDS_EXPAND1(LUMORA_FIELDS_EXPAND1(__VA_ARGS__))))
#define LUMORA_FIELDS_EXPAND16(...) \
  LUMORA_FIELDS_EXPAND4(            \
      LUMORA_FIELDS_EXPAND4(LUMORA_FIELDS_EXPAND4(LUMORA_FIELDS_EXPAND4(__VA_ARGS__))))
#define LUMORA_FIELDS_PARENS ()
#define LUMORA_FIELDS_SAME(m, ...) \
  visit(#m, r.m);                  \
  __VA_OPT__(LUMORA_FIELDS_SAME_AGAIN LUMORA_FIELDS_PARENS(__VA_ARGS__))
#define LUMORA_FIELDS_SAME_AGAIN() LUMORA_FIELDS_SAME
#define LUMORA_FIELDS_VISIT(n, m) visit(n, r.m);
#define LUMORA_FIELDS_NAMED(p, ...) \
  LUMORA_FIELDS_VISIT p __VA_OPT__(LUMORA_FIELDS_NAMED_AGAIN LUMORA_FIELDS_PARENS(__VA_ARGS__))
#define LUMORA_FIELDS_NAMED_AGAIN() LUMORA_FIELDS_NAMED

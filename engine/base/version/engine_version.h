// The engine's version, the one place it is written: the log header, the version the C interface
// answers and the campaign of tagged links all read it.
#pragma once

namespace lumora::base {

inline constexpr char kEngineVersion[] = "2.0.0";

}  // namespace lumora::base

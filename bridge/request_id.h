// Request ids towards the engine: a fresh random identifier of 32 lower-case hexadecimal digits
// in groups of 8-4-4-4-12 joined by hyphens.
#pragma once

#include <string>

namespace lumora::bridge {

std::string NewRequestId();

}  // namespace lumora::bridge

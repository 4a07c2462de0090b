/*
 * Formats a signal reading as record text, with its instant cut to whole milliseconds.
 */
#include "engine/core/model/light_signal_strength.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string LightSignalStrength::ToString() const {
  // Flooring, unlike truncation, keeps the millisecond part within 0 to 999 before 1970 as well:
  // -1 ms splits into second -1 and 999 ms.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(ObservedAt);
  const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
  const auto millis = (ms - secs).count();
  const std::string when = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", secs, millis);
  return RecordText("LightSignalStrength")
      .Field("RssiDbm", RssiDbm)
      .Field("ObservedAt", when)
      .Done();
}

}  // namespace lumora::core

// Campaign tagging of the maker's web links the app opens: the query gets utm_source and
// utm_campaign, everything else of the address stays.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/version/engine_version.h"

namespace lumora::capi {

struct LinkTagging {
  static constexpr char kSource[] = "lumora";
  // The campaign is the product's version, "_" and the client identity's campaign word.
  static constexpr const char* kCampaignVersion = base::kEngineVersion;

  // Sets "utm_source" and "utm_campaign" (each replaced where present, else appended, source
  // first); other parameters keep their order; scheme, host, path and fragment are unchanged.
  static std::string TrackingUri(std::string_view address);
};

}  // namespace lumora::capi

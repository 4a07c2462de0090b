// libFuzzer target for what Tuya lights are imported and remembered from: tinytuya files and
// console output (selector 0), the saved list of paired lights, which must read back equal after
// it is written (1), the cloud hosts setting and version texts (2), and the cloud OpenAPI's
// responses to a whole region's sign-in and listing, answered from the input (3).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/lights/tuya/tiny_tuya.h"
#include "engine/lights/tuya/tuya_cloud.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_light_record.h"
#include "engine/lights/tuya/tuya_version.h"
#include "testing/fuzz/fuzz_http.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::tuya;
using lumora::fuzz::Check;

void ReadTinyTuya(const std::string& text) {
  const std::vector<TuyaEntry> entries = TinyTuya::ReadEntries(text);
  for (const TuyaEntry& e : entries) Check(TuyaCodec::IsKey(e.LocalKey) && !e.DevId.empty());
}

void ReadSaved(const std::string& text) {
  std::vector<TuyaLightRecord> records;
  try {
    records = TuyaJsonContext::Read(text);
  } catch (const lumora::json::JsonError&) {
    return;
  }
  for (const auto& r : records) {
    (void)r.Endpoint();
    (void)r.Schema();
  }
  const std::vector<bool> keep(records.size(), true);
  const std::string written = TuyaJsonContext::Write(records, keep);
  std::vector<TuyaLightRecord> again = TuyaJsonContext::Read(written);
  Check(again.size() == records.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    // Only the key's presence marks it as held by the settings; the rest must survive.
    again[i].LocalKeyInSettings = records[i].LocalKeyInSettings;
    again[i].LocalKeyUnreadable = records[i].LocalKeyUnreadable;
    Check(again[i] == records[i]);
  }
}

void ReadHosts(const std::string& text) {
  if (const auto hosts = TuyaCloud::ParseHosts(text))
    Check(hosts->size() == TuyaCloud::kRegionCount);
  (void)TuyaVersions::Parse(text);
}

void ReadCloud(const std::string& text) {
  lumora::testing::TestExecutor executor;
  lumora::testing::VirtualClock clock;
  auto client = std::make_shared<lumora::fuzz::FuzzHttpClient>(text);
  const TuyaCloud cloud(client, clock, TuyaCloud::DefaultHosts(), nullptr);
  lumora::fuzz::RunTask(
      executor, clock,
      cloud.FetchFromAsync("openapi.tuyaeu.com", "access-id", "access-secret", {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::string text = in.RestText();
  switch (mode & 3) {
    case 0:
      ReadTinyTuya(text);
      break;
    case 1:
      ReadSaved(text);
      break;
    case 2:
      ReadHosts(text);
      break;
    default:
      ReadCloud(text);
      break;
  }
  return 0;
}

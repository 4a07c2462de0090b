#include "engine/facade/engine_services.h"

#include <boost/asio/strand.hpp>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "engine/base/runtime/gathering_executor.h"
#include "engine/core/log/app_log.h"
#include "engine/net/credentials/credential_store_factory.h"
#include "engine/net/http/curl_http_client_factory.h"

namespace lumora::facade {
namespace {

core::IClock& Required(core::IClock* clock) {
  if (clock == nullptr) throw std::invalid_argument("The engine needs a clock.");
  return *clock;
}

// Tests only: the CA of a test's fake HTTPS servers, trusted beside the system's trust store.
// Unset leaves every client as it is.
std::string TestTrustAnchor(const core::EnvironmentReader& environment) {
  const std::optional<std::string> path = environment(http::kTestCaFileVariable);
  if (!path || path->empty()) return {};
  std::ifstream file(*path, std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (pem.empty()) {
    core::AppLog::Warning("http", std::string(http::kTestCaFileVariable) + " ignored: \"" + *path +
                                      "\" could not be read");
    return {};
  }
  core::AppLog::Warning("http", std::string(http::kTestCaFileVariable) +
                                    " is set: HTTPS also trusts \"" + *path + "\" (tests only)");
  return pem;
}

}  // namespace

EngineServices::EngineServices(Options options,
                               const std::vector<lights::SettingsRewrite>& migrations)
    : settings_path_(std::move(options.settings_path)),
      environment_(std::move(options.environment)),
      runtime_(std::make_unique<core::Runtime>(options.io_threads, options.blocking_threads)),
      // The changes of one engine step reach the app's thread in one go, still in order.
      callback_strand_(core::GatheringExecutor(
          boost::asio::make_strand(callback_thread_.get_executor()), runtime_->GetExecutor())),
      clock_(Required(options.clock)),
      http_(std::make_unique<http::CurlHttpClientFactory>(runtime_->GetExecutor(),
                                                          TestTrustAnchor(environment_))) {
  settings_ = std::make_shared<core::FileSettingsService>(settings_path_, clock_);
  // Migrations rewrite keys and values before any maker reads them.
  for (const auto& rewrite : migrations) {
    if (rewrite) settings_->RewriteAll(rewrite);
  }
  // Without a Secret Service, secrets go to a file of their own beside the settings.
  credentials_ =
      options.open_credentials
          ? options.open_credentials()
          : net::OpenCredentialStore(settings_path_.parent_path() / net::kSecretsFileName);
  if (!credentials_) throw std::invalid_argument("The credential store did not open.");
  sightings_ = std::make_shared<core::LightSightingsSlot>();
  bluetooth_ = net::BleBridge::Create(runtime_->GetExecutor(), clock_);
  previous_bluetooth_ = net::BleBridge::Install(bluetooth_);
  std::shared_ptr<net::IMdnsTransport> mdns = std::move(options.mdns_transport);
  if (!mdns) {
    udp_mdns_ = std::make_shared<net::UdpMdnsTransport>(mdns_thread_.get_executor());
    mdns = udp_mdns_;
  }
  mdns_ = std::make_shared<net::MdnsListener>(std::move(mdns));
  wled_service_ = std::make_shared<net::NativeRazerDiscovery>(clock_);
}

EngineServices::~EngineServices() {
  // Another engine built after this one keeps its own bridge installed.
  if (net::BleBridge::Current() == bluetooth_) net::BleBridge::Install(previous_bluetooth_);
  // The sockets close before their receive thread stops.
  mdns_.reset();
  if (udp_mdns_) core::BlockOn(mdns_thread_.get_executor(), udp_mdns_->DisposeAsync());
  mdns_thread_.stop();
  mdns_thread_.join();
  runtime_->Shutdown();
  callback_thread_.stop();
  callback_thread_.join();
}

}  // namespace lumora::facade

// The contract between one maker of lights and the engine facade. A maker folder declares itself
// (`MakerDeclaration`: its factory and its places in the engine's orders); the ordered provider
// table (maker_table.h) is made from the declarations, and the facade calls the factories, starts
// their providers in the table's order and disposes them in reverse. The facade names no maker.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/task.h"
#include "engine/core/links/i_connection_provider.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/model/brand_names.h"
#include "engine/core/model/environment.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/pairing_flow.h"
#include "engine/lights/subnet_sweep.h"
#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/credentials/credential_store.h"
#include "engine/net/discovery/app_fed_discovery.h"
#include "engine/net/discovery/mdns_listener.h"
#include "engine/net/discovery/native_razer_discovery.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::lights {

// The lights of one maker: discovered, added to the light list and kept in step from Start until
// disposal. Built idle: nothing is discovered and no device is contacted before Start.
class ILightProvider {
 public:
  // How long the quit sequence waits for the providers' disposal, all of them together.
  static constexpr core::Duration kQuitLimit = std::chrono::seconds(2);

  virtual ~ILightProvider() = default;
  // The maker's name as the provider table lists it ("Elgato").
  virtual std::string_view Name() const = 0;
  // Starts the maker's loops; later calls do nothing, and so does a call once disposal began.
  virtual void Start() = 0;
  // Stops the loops and waits for them to end; the lights stay in the light list. The provider
  // may be destroyed once it completed.
  virtual core::Task<void> DisposeAsync() = 0;
};

// What every factory receives: the engine's services, built once by the facade. They outlive
// every part the factory builds.
struct MakerServices {
  core::Runtime& runtime;  // the I/O pool, strands, the blocking pool
  core::IClock& clock;
  http::IHttpClientFactory& http;
  std::shared_ptr<core::ISettingsService> settings;
  std::shared_ptr<net::ICredentialStore> credentials;
  core::LightManager& lights;
  std::shared_ptr<core::ILightSightings> sightings;
  std::shared_ptr<net::BleBridge> bluetooth;
  // The one mesh transport over the bridge, shared by the Bluetooth mesh makers.
  std::shared_ptr<net::IMeshTransport> mesh;
  std::shared_ptr<core::LightLinkActivity> link_activity;
  core::MockPairingMode& mock_pairing;
  core::EnvironmentReader environment;
  // A light that reappears under a new id (a maker that renumbers its lights): the saved scenes
  // follow it.
  std::function<void(std::string_view old_id, std::string_view new_id)> replace_light_id;
  // The engine's one mDNS listener, for a maker's own browser (required by makers that browse).
  std::shared_ptr<net::MdnsListener> mdns;
  // The app's feed of the "_wled._tcp" service, which Razer and WLED lights both advertise.
  std::shared_ptr<net::NativeRazerDiscovery> wled_service_feed;
};

// What a maker's parts are. Only the provider is required.
struct MakerParts {
  std::shared_ptr<ILightProvider> provider;
  // Forgets a light on the user's request (the removal service asks in its own order).
  std::shared_ptr<core::IRemovableLightProvider> removal;
  // Saved bridges or servers (the saved-connection list asks in its own order).
  std::shared_ptr<core::IConnectionProvider> connections;
  // Flows for the facade's pairing registry.
  std::vector<PairingFlowRegistration> pairing;
  // The sweep of a subnet the user typed, for a maker whose devices a subnet scan finds.
  std::shared_ptr<ISubnetSweep> subnet_sweep;
  // The feed of the app's own mDNS browsing, which the C interface feeds through the facade.
  std::shared_ptr<net::IAppBrowseFeed> browse_feed;
};

// Rewrites one settings key or value (applied to every key and every value in one pass).
using SettingsRewrite = std::function<std::string(std::string_view text)>;

struct Maker {
  // As the table's orders spell it.
  std::string name;
  // Run when the settings open, before any maker builds its parts. May be empty.
  SettingsRewrite migrate_settings;
  // Builds the maker's parts over the engine's services; the provider is built idle.
  std::function<MakerParts(const MakerServices& services)> build;
};

// The one entry point of a maker folder.
using MakerFactory = Maker (*)();

// Where a maker stands in the engine's orders: its rank in each order it belongs to, lower ranks
// first, 0 for an order it is not in. Every maker is in exactly one of the two start orders.
struct MakerPlaces {
  // Started by StartDiscovery (the network and USB makers).
  int discovery = 0;
  // Started by its own start once the app has activated Bluetooth.
  int bluetooth = 0;
  // A discovery maker of USB devices: the app starts it, in this rank, each time USB access is
  // granted instead of with the network makers.
  int usb_access = 0;
  // Asked by the removal service to forget a light.
  int removal = 0;
  // Shown by the saved-connection list.
  int saved_connections = 0;
};

// A maker folder's declaration of itself, beside its factory in the folder's maker header. The
// folder's CMakeLists.txt names it with lumora_maker(); a table joins it with one line.
struct MakerDeclaration {
  // As its factory names the maker and the orders spell it.
  std::string_view name;
  MakerFactory factory = nullptr;
  // Its start export in the C interface, which the app calls in the engine's order.
  std::string_view start_function;
  MakerPlaces places;
  // The brand of its lights and its name as the user sees it ("Philips Hue"); the maker names
  // its lights from it, and the engine's brand names are made of every maker's. A maker whose
  // lights carry one of core's own brands (a mock maker) leaves the name empty.
  core::BrandName brand;
};

}  // namespace lumora::lights

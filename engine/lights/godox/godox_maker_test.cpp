#include "engine/lights/godox/godox_maker.h"

#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"

namespace lumora::godox {
namespace {

TEST(GodoxMakerTest, StoresOutliveTheServicesTheyWereMadeFrom) {
  GodoxStores stores;
  std::weak_ptr<core::ISettingsService> watched;
  {
    auto settings = std::make_shared<testing::InMemorySettingsService>();
    watched = settings;
    stores = MakeGodoxStores(settings, std::make_shared<net::InMemoryCredentialStore>());
  }
  EXPECT_FALSE(watched.expired());
  EXPECT_TRUE(stores.lights->LoadLights().empty());
  const GodoxMeshCredentials keys = stores.mesh->Credentials();
  EXPECT_EQ(stores.mesh->Credentials(), keys);
  stores = {};
  EXPECT_TRUE(watched.expired());
}

TEST(GodoxMakerTest, NeedsSettingsAndCredentials) {
  EXPECT_THROW(MakeGodoxStores(nullptr, std::make_shared<net::InMemoryCredentialStore>()),
               core::ArgumentNullError);
  EXPECT_THROW(MakeGodoxStores(std::make_shared<testing::InMemorySettingsService>(), nullptr),
               core::ArgumentNullError);
}

}  // namespace
}  // namespace lumora::godox

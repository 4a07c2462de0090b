/*
 * Checks that adding a light does not wait for an app that is stuck in its lights-changed
 * callback. One thread adds a light and the callback blocks on a condition variable; a second
 * thread then adds another light and must finish while the callback is still held. The callback is
 * released afterwards and both lights must have handles.
 */
#include "engine/native/capi/native_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/fake_lights.h"

namespace lumora::capi {
namespace {

using namespace std::chrono_literals;

// A failure deadline only: a working engine answers at once.
constexpr auto kDeadline = 10s;

// An app whose lights-changed callback waits for its busy UI thread.
struct BusyApp {
  // Guards both fields below; the one condition variable serves both waits, for entry and for
  // release.
  std::mutex mu;
  std::condition_variable cv;
  int entered = 0;
  bool released = false;

  // The callback is a plain function pointer without a context argument, so it can reach its state
  // only through a static object.
  static BusyApp& Instance() {
    static BusyApp app;
    return app;
  }
  static void OnLightsChanged() {
    BusyApp& app = Instance();
    std::unique_lock lock(app.mu);
    ++app.entered;
    // Wakes WaitEntered before this thread goes to sleep itself; the wait gives up the mutex, so
    // Release can take it.
    app.cv.notify_all();
    app.cv.wait(lock, [&] { return app.released; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kDeadline, [&] { return entered > 0; });
  }
  void Release() {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

class NativeEngineTest : public ::testing::Test {
 protected:
  NativeEngineTest() {
    // Process id and test name keep parallel runs out of each other's folder.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("native-engine-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~NativeEngineTest() override { std::filesystem::remove_all(folder_); }

  facade::EngineFacade::Options Options() const {
    facade::EngineFacade::Options options;
    options.services.settings_path = folder_ / "settings.json";
    // Every variable reads as unset, so the machine's environment cannot change the result.
    options.services.environment = [](std::string_view) -> std::optional<std::string> {
      return std::nullopt;
    };
    options.services.open_credentials = [] {
      return std::make_shared<net::InMemoryCredentialStore>();
    };
    return options;
  }

  std::filesystem::path folder_;
};

TEST_F(NativeEngineTest, AnAppBlockedInItsLightsChangedCallbackHoldsUpNoAdd) {
  NativeEngine engine(Options());
  BusyApp& app = BusyApp::Instance();
  engine.Callbacks().SetLightsChanged(&BusyApp::OnLightsChanged);
  core::LightManager& lights = engine.Facade().Lights();

  // Order matters: the guard below is destroyed before these futures, whose destructors wait for
  // their threads. On an early return by ASSERT_TRUE the callback is thus released first; declared
  // the other way round, the test could hang.
  std::future<void> first;
  std::future<void> second;
  struct ReleaseOnExit {
    BusyApp& app;
    ~ReleaseOnExit() { app.Release(); }
  } release{app};
  first = std::async(std::launch::async,
                     [&] { lights.Add(std::make_shared<testing::FakeLight>("first")); });
  ASSERT_TRUE(app.WaitEntered()) << "the callback never ran";
  // The app sits in its callback; another thread adds a light.
  second = std::async(std::launch::async,
                      [&] { lights.Add(std::make_shared<testing::FakeLight>("second")); });
  EXPECT_EQ(second.wait_for(kDeadline), std::future_status::ready)
      << "the add waited for the app's callback";
  app.Release();
  first.wait();
  second.wait();
  EXPECT_EQ(engine.Handles().Count(), 2);
}

}  // namespace
}  // namespace lumora::capi

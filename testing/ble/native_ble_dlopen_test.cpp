// Loads the engine library the way the app does and drives the Bluetooth LE host contract through
// functions bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native_ble.h"

namespace {

struct Bound {
#define LM_BLE_POINTER(ret, name, params, guard) ret(*name) params = nullptr;
  LM_BLE_FUNCTIONS(LM_BLE_POINTER)
#undef LM_BLE_POINTER
};

// The first report builds the engine, which keeps its settings and log in a folder of this
// process's own, removed when the tests end.
char g_folder[] = "/tmp/lumora-ble-native-XXXXXX";

class EngineFolder final : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    if (g_folder[std::strlen(g_folder) - 1] != 'X') std::filesystem::remove_all(g_folder, ignored);
  }
};
const auto* const g_engine_folder = ::testing::AddGlobalTestEnvironment(new EngineFolder);

void* Library() {
  static void* handle = [] {
    if (::mkdtemp(g_folder) == nullptr) return static_cast<void*>(nullptr);
    ::setenv("LUMORA_SETTINGS_PATH", (std::string(g_folder) + "/settings.json").c_str(), 1);
    return dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

Bound Bind() {
  Bound b;
#define LM_BLE_BIND(ret, name, params, guard) \
  b.name = reinterpret_cast<ret(*) params>(dlsym(Library(), #name));
  LM_BLE_FUNCTIONS(LM_BLE_BIND)
#undef LM_BLE_BIND
  return b;
}

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<std::int32_t> g_disconnects;
std::vector<std::thread::id> g_disconnect_threads;

void ScanStart() {}
void ScanStop() {}
void Connect(std::int32_t, std::int32_t, const char*) {}
std::int32_t Write(std::int32_t, const std::uint8_t*, std::int32_t) { return 1; }
void Disconnect(std::int32_t link) {
  {
    std::lock_guard lock(g_mu);
    g_disconnects.push_back(link);
    g_disconnect_threads.push_back(std::this_thread::get_id());
  }
  g_cv.notify_all();
}

TEST(NativeBleLibrary, EveryContractFunctionBindsByName) {
  ASSERT_NE(Library(), nullptr) << dlerror();
  const Bound b = Bind();
#define LM_BLE_CHECK(ret, name, params, guard) EXPECT_NE(b.name, nullptr) << #name;
  LM_BLE_FUNCTIONS(LM_BLE_CHECK)
#undef LM_BLE_CHECK
}

TEST(NativeBleLibrary, AnswerToAnUnknownRequestIsHungUpOffTheHostThread) {
  ASSERT_NE(Library(), nullptr) << dlerror();
  const Bound b = Bind();
  ASSERT_NE(b.lm_ble_set_callbacks, nullptr);
  b.lm_ble_set_callbacks(&ScanStart, &ScanStop, &Connect, &Write, &Disconnect);

  // Malformed reports are refused inside the engine, never across the boundary.
  b.lm_ble_on_notify(9, nullptr, -1);
  b.lm_ble_on_advertisement(nullptr, nullptr, 0, 0, nullptr, -1, nullptr, 0);
  b.lm_ble_on_write_ready(9);
  b.lm_ble_on_disconnected(9);

  b.lm_ble_on_connected(4242, 9, 23, 1);
  std::unique_lock lock(g_mu);
  ASSERT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(5), [] { return !g_disconnects.empty(); }));
  EXPECT_EQ(g_disconnects, std::vector<std::int32_t>{9});
  EXPECT_NE(g_disconnect_threads.front(), std::this_thread::get_id());
}

}  // namespace

// A Hue write as the app makes it: from lm_light_set_double in the loaded library to the fake
// bridge receiving the PUT over kept-alive TLS, beside a small libcurl client that makes the same
// PUT on its own kept-alive connection to the same fake in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/hue/fake_hue_bridge.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Times a light write and a pairing search through the C functions of a library loaded at run
// time, and a bare libcurl PUT to the same fake bridge for comparison. One fixture, built on first
// use, writes the settings, loads the library, announces the bridge and starts Hue; the benches
// then share that running state. A write is measured up to the moment the fake received it, so the
// response is not included. A search is measured until the library's callback wakes the waiting
// bench thread. Samples are gathered in microseconds and reduced to a median and a 99th
// percentile.
constexpr std::int32_t kBrightness = 22;
constexpr char kBridge[] = "001788fffe123456";
// Writes of one bridge go out at least 0.1 s apart: each measured write waits that out first.
constexpr auto kSpacing = 110ms;

// Hashes the DER form of the certificate with SHA-256 and writes two upper-case hex digits per
// byte, so 0x0a becomes 0A and the result has 64 characters.
std::string Thumbprint(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), digest, &length);
  X509_free(certificate);
  std::string out;
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02X}", digest[i]);
  return out;
}

// Sorts the caller's vector in place. With 60 samples the median is index 30, the upper of the two
// middle ones, and the 99th percentile is index 58 (0.99 * 59 = 58.41, cut down), the second
// largest. Without samples no counter is set.
void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] =
      us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
}

// Guards pair_changes between the thread that runs the callback and the bench. These are globals
// because the callback is a plain function pointer without a context argument.
std::mutex pair_mu;
std::condition_variable pair_cv;
std::uint64_t pair_changes = 0;

void OnPairChange() {
  std::lock_guard lock(pair_mu);
  ++pair_changes;
  pair_cv.notify_all();
}

struct Fixture {
  // Must stay ahead of fake: members are built in the order of declaration, and fake is built from
  // this certificate.
  lumora::testing::TestKeyPair certificate =
      lumora::testing::TestCertificateAuthority::SelfSigned({kBridge});
  lumora::testing::FakeHueBridge fake{"127.0.0.65", certificate};
  void (*set_double)(std::int32_t, std::int32_t, double) = nullptr;
  void (*pair_search)() = nullptr;
  std::int32_t (*pair_state)() = nullptr;
  // Stays false when the library does not load, a symbol is missing, or the light or the event
  // stream does not appear in time. The benches that call into the library check it first.
  bool ready = false;

  Fixture() {
    // The light has to be in place before the library starts and asks for it. Its id l1 is also
    // the one in the URL of the libcurl bench.
    fake.SetResources("light",
                      R"([{"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},)"
                      R"("on":{"on":true},"dimming":{"brightness":50}}])");
    // The process id keeps runs at the same time apart, and a folder left by an earlier process
    // with the same id is removed first.
    const fs::path folder =
        fs::temp_directory_path() / fmt::format("lumora-hue-write-bench-{}", ::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The setting's value is a JSON string that itself holds JSON, so its quotes carry a
    // backslash. In the raw string the backslash is kept as written, and doubled braces come out
    // as one.
    const std::string bridges =
        fmt::format(R"([{{\"bridgeId\":\"{}\",\"address\":\"{}\",\"appKey\":\"test-app-key\",)"
                    R"(\"pinnedThumbprint\":\"{}\",\"hidden\":[]}}])",
                    kBridge, fake.Address(), Thumbprint(certificate.certificate_pem));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // library can read it.
    std::ofstream(folder / "settings.json") << "{\"lights.hue\":\"" << bridges << "\"}";
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus", 1);
    // Loaded only after the settings file and both environment variables are in place, so that
    // even code run during loading sees them. RTLD_NOW resolves the symbols here and not during
    // the first measured call.
    void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    auto sym = [&](const char* name) { return ::dlsym(lib, name); };
    set_double = reinterpret_cast<decltype(set_double)>(sym("lm_light_set_double"));
    auto count = reinterpret_cast<std::int32_t (*)()>(sym("lm_light_count"));
    auto use_native = reinterpret_cast<void (*)()>(sym("lm_hue_use_native_browser"));
    auto start = reinterpret_cast<void (*)()>(sym("lm_start_hue"));
    auto begin = reinterpret_cast<void (*)()>(sym("lm_hue_browse_begin"));
    auto add = reinterpret_cast<void (*)(const char*, const char*, std::int32_t)>(
        sym("lm_hue_browse_add"));
    auto txt = reinterpret_cast<void (*)(const char*, const char*)>(sym("lm_hue_browse_txt"));
    auto end = reinterpret_cast<void (*)()>(sym("lm_hue_browse_end"));
    auto set_callback = reinterpret_cast<void (*)(void (*)())>(sym("lm_hue_pair_set_callback"));
    pair_search = reinterpret_cast<void (*)()>(sym("lm_hue_pair_search"));
    pair_state = reinterpret_cast<std::int32_t (*)()>(sym("lm_hue_pair_state"));
    // dlsym gives null for a name it cannot find, and calling that would crash. Returning here
    // leaves ready false, and the benches skip with an error.
    if (!set_double || !count || !use_native || !start || !begin || !add || !txt || !end ||
        !set_callback || !pair_search || !pair_state) {
      return;
    }
    use_native();
    // A pass is published before any search, so a search answers without its window.
    begin();
    add("Bench bridge", "127.0.0.65", fake.Server().Port());
    txt("127.0.0.65", (std::string("bridgeid=") + kBridge).c_str());
    end();
    // Set before Hue starts and before the first search, so no change of the pairing state goes
    // uncounted.
    set_callback(&OnPairChange);
    start();
    const auto limit = Clock::now() + 10s;
    while (count() < 1 && Clock::now() < limit) std::this_thread::sleep_for(5ms);
    // Waiting for the stream matters for the write bench: a stream opened later would add to the
    // request count and be taken for the write.
    ready = count() == 1 && fake.WaitForStream(10s);
  }

  // The static is built by the first caller and lives until the process exits, so the fake
  // outlasts the benches that use it.
  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_HueWriteFromC(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (!f.ready) {
    state.SkipWithError("the fake bridge's light never appeared");
    return;
  }
  std::vector<double> us;
  int value = 10;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(kSpacing);
    state.ResumeTiming();
    // After the start only PUTs are recorded: the event stream is one request held open.
    const std::size_t before = f.fake.Server().RequestCount();
    // Alternates 90 and 10, starting from a light at 50, so each write asks for a real change.
    value = value == 10 ? 90 : 10;
    const auto begin = Clock::now();
    f.set_double(0, kBrightness, value);
    // The count was taken before the write, so a PUT that arrives before this wait begins is still
    // seen.
    if (!f.fake.Server().WaitForRequests(before + 1, 5s)) {
      state.SkipWithError("a write never arrived");
      return;
    }
    // Uses the fake's own receive time, which leaves out the delay until this thread wakes up.
    us.push_back(
        std::chrono::duration<double, std::micro>(f.fake.Puts().back().received - begin).count());
  }
  Report(state, us);
}
BENCHMARK(BM_HueWriteFromC)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// From lm_hue_pair_search to the app's pairing callback of the found state, with the pass already
// published: the hop to the callback thread, not the search window.
void BM_HuePairSearchFromC(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (!f.ready) {
    state.SkipWithError("the fake bridge's light never appeared");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    std::uint64_t before = 0;
    {
      // Read before the search starts, so callbacks that arrive before the wait below are counted
      // as well.
      std::lock_guard lock(pair_mu);
      before = pair_changes;
    }
    const auto begin = Clock::now();
    f.pair_search();
    // Two posted callbacks, searching and found: the second ends the measure.
    std::unique_lock lock(pair_mu);
    // Both conditions are needed. State 2 may still stand from the previous search, and the count
    // alone does not tell which state was reached. With before at 4, the wait ends once the count
    // is 6 or more and the state is 2.
    if (!pair_cv.wait_for(lock, 5s,
                          [&] { return pair_changes >= before + 2 && f.pair_state() == 2; })) {
      state.SkipWithError("the search never ended");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  Report(state, us);
}
BENCHMARK(BM_HuePairSearchFromC)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_KeptAliveCurlPut(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  // One handle serves the whole loop so that its connection is reused. The first sample also
  // contains the connect and the TLS handshake.
  CURL* curl = curl_easy_init();
  const std::string url = "https://" + f.fake.Address() + "/clip/v2/resource/light/l1";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "hue-application-key: test-app-key");
  curl_blob ca{.data = f.certificate.certificate_pem.data(),
               .len = f.certificate.certificate_pem.size(),
               .flags = CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Replaces only the method name; the body is sent because POSTFIELDS is set in the loop.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);  // the certificate names the bridge
  std::vector<double> us;
  int value = 10;
  for (auto _ : state) {
    value = value == 10 ? 90 : 10;
    const std::string body =
        fmt::format(R"({{"dimming":{{"brightness":{}}},"dynamics":{{"duration":100}}}})", value);
    // libcurl does not copy this text, so body must live until the transfer in the same pass has
    // ended.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    const std::size_t before = f.fake.Puts().size();
    const auto begin = Clock::now();
    // Exactly one more PUT must have been recorded, so that back() below is the one just sent.
    if (curl_easy_perform(curl) != CURLE_OK || f.fake.Puts().size() != before + 1) {
      state.SkipWithError("the PUT failed");
      // Leaves the loop instead of the function, so the list and the handle are still freed.
      break;
    }
    us.push_back(
        std::chrono::duration<double, std::micro>(f.fake.Puts().back().received - begin).count());
  }
  // libcurl uses the header list without copying it, so it is freed only after the last transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Report(state, us);
}
BENCHMARK(BM_KeptAliveCurlPut)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

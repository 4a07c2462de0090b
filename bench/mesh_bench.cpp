// The engine's mesh stack: an AppKey Add from the access message to the proxy PDUs written to the
// link and back from the received proxy PDUs to the access message, beside OpenSSL's AES-CCM of
// the same access bytes in the same run; and the sequence store's Next on a real settings file
// with a block of 64 against a block of 1, and at 10 messages per second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_message_codec.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "engine/net/mesh/segment_reassembler.h"
#include "engine/net/mesh/sequence_store.h"

namespace {

using namespace lumora::mesh;
using Clock = std::chrono::steady_clock;

// The network and application keys go into the session. The application key is also the payload of
// the message, and the device key seals that message both in the stack and in the bare cipher, so
// both sides of the comparison encrypt under the same key.
const Bytes kNetKey = HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
const Bytes kAppKey = HexUtil::ToBytes("6351a8f2f6682d87a87fec9357e0a69f");
const Bytes kDevKey = HexUtil::ToBytes("9d6dd0e96eb25dc19a40ed9914f8f03f");

// Access message → sealed segments → proxy PDUs at MTU 23, then the receiving side's path.
std::size_t RoundTrip(const MeshMessageCodec::Session& session, std::uint32_t seq) {
  const Bytes params = ConfigMessages::AppKeyAddParams(0, 0, kAppKey);
  const auto message =
      MeshMessageCodec::EncodeDeviceKeyAccess(session, kDevKey, 0x00, params, 0x0002, seq);
  // Both are new for each message, so no partial message or replay state passes from one round to
  // the next.
  ProxyPduCollector collector;
  SegmentReassembler reassembler;
  std::optional<MeshMessageCodec::IncomingAccess> access;
  for (std::size_t i = 0; i < message.pdus.size(); ++i) {
    // Every segment goes out under its own sequence number, counted up from the message's first.
    // The same value must go into the nonce and into SealCore, since the receiver rebuilds the
    // nonce from the sequence number it finds in the PDU.
    const auto s = static_cast<std::uint32_t>(seq + i);
    const Bytes nonce = MeshNonce::Network(false, 5, s, session.SourceAddress(), 0);
    const Bytes network = NetworkLayer::SealCore(nonce, false, 5, s, session.SourceAddress(),
                                                 0x0002, message.pdus[i], session.Keys(), 0, 4);
    // With an MTU of 23 one network PDU may be split into several proxy PDUs. They are moved into
    // the collector one by one, and it yields a message only once the last piece is in.
    for (Bytes& pdu : ProxyPdu::Segment(network, kProxyTypeNetwork, 23)) {
      if (auto m = collector.Offer(std::move(pdu))) {
        auto opened = NetworkLayer::Open(m->message, session.Keys(), 0);
        // Yields a result only when all segments have arrived, so the access message is decoded
        // once, at the end of the outer loop's work.
        if (auto r =
                reassembler.Offer(opened->src, opened->dst, opened->seq, opened->transport_pdu)) {
          access = MeshMessageCodec::DecodeReassembled(session, kDevKey, *r);
        }
      }
    }
  }
  // The size of the recovered parameters, or 0 if no message came out; the caller uses it to keep
  // the work from being optimised away.
  return access ? access->parameters.size() : 0;
}

// One AES-CCM seal and open of the same access bytes, straight through OpenSSL.
std::size_t BareCcm(const Bytes& access, const Bytes& nonce) {
  // The access bytes must fit in 64 bytes, as nothing below checks their length. CCM output is as
  // long as its input, and the tag is kept apart.
  std::uint8_t out[64];
  std::uint8_t back[64];
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
  // CCM needs the nonce and tag lengths before the key and nonce are set, hence the two-step
  // initialisation: first the cipher, then the lengths, then the key.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, 13, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 4, nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, kDevKey.data(), nonce.data());
  // CCM must know the total length before it sees data; a call with null input and output passes
  // only the length.
  EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(access.size()));
  EVP_EncryptUpdate(ctx, out, &n, access.data(), static_cast<int>(access.size()));
  // Writes no bytes in CCM, but completes the seal so the tag can be fetched.
  EVP_EncryptFinal_ex(ctx, out + n, &n);
  std::uint8_t tag[4];
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 4, tag);
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, 13, nullptr);
  // When opening, the expected tag is given before the key, nonce and data.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 4, tag);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, kDevKey.data(), nonce.data());
  EVP_DecryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(access.size()));
  // In CCM this one call both decrypts and checks the tag, so its result is the verdict and no
  // final call follows. A mismatch makes the function return 0.
  const int ok = EVP_DecryptUpdate(ctx, back, &n, out, static_cast<int>(access.size()));
  EVP_CIPHER_CTX_free(ctx);
  return ok == 1 ? static_cast<std::size_t>(n) : 0;
}

void BM_AppKeyAddThroughTheStackBesideBareCcm(benchmark::State& state) {
  const MeshMessageCodec::Session session(kNetKey, kAppKey, 0x0001, 0);
  const Bytes access = AccessLayer::Encode(0x00, ConfigMessages::AppKeyAddParams(0, 0, kAppKey));
  // Built once outside the timing, so the bare side pays for the context, key set-up and cipher
  // alone, while the stack side also pays for encoding and nonces on every round.
  const Bytes nonce = MeshMessageCodec::DeviceNonce(1, 0x0001, 0x0002, 0);
  constexpr int kRounds = 2000;
  double stack_ns = 0;
  double ccm_ns = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Sequence starts run from 100 to 2099. A message of several segments overlaps the numbers of
    // the next one, which works because every round has its own reassembler.
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(RoundTrip(session, 100 + i));
    auto t1 = Clock::now();
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(BareCcm(access, nonce));
    auto t2 = Clock::now();
    // Average per round, overwritten on each pass, so the third iteration is the one reported.
    stack_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds;
    ccm_ns = std::chrono::duration<double, std::nano>(t2 - t1).count() / kRounds;
  }
  state.counters["stack_us"] = stack_ns / 1000;
  state.counters["bare_ccm_us"] = ccm_ns / 1000;
  state.counters["ratio"] = stack_ns / ccm_ns;
}
BENCHMARK(BM_AppKeyAddThroughTheStackBesideBareCcm)->Iterations(3)->Unit(benchmark::kMillisecond);

// The folder carries the process id, so runs side by side don't share files. Any file left under
// the name is removed, so the store starts without saved marks.
std::filesystem::path TempSettings(const char* name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumora-mesh-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::filesystem::remove(path);
  return path;
}

// Average time of one Next for a given block size. The settings object is declared before the
// store that refers to it, so it is destroyed after it.
double NextNs(lumora::core::Runtime& rt, int reserve, int calls) {
  lumora::core::FileSettingsService settings(TempSettings("seq.json"),
                                             lumora::core::SystemClock::Instance());
  SettingsSequenceStore store(settings, "amaran.seq.", reserve, rt.GetExecutor(),
                              rt.BlockingExecutor());
  const auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) {
    benchmark::DoNotOptimize(lumora::core::BlockOn(rt.GetExecutor(), store.Next("light")));
  }
  const auto t1 = Clock::now();
  // Disposal comes after the second clock reading, so closing the store is not charged to the
  // calls.
  lumora::core::BlockOn(rt.GetExecutor(), store.DisposeAsync());
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
}

void BM_SequenceNextBlock64AgainstBlock1(benchmark::State& state) {
  lumora::core::Runtime rt(2, 1);
  double block64 = 0;
  double block1 = 0;
  for (auto _ : state) {
    // 2000 calls span about 31 blocks of 64, so the cost of reserving is spread thin; with a block
    // of 1 a reservation serves a single number, and 200 calls suffice for an average.
    block64 = NextNs(rt, 64, 2000);
    block1 = NextNs(rt, 1, 200);
  }
  state.counters["block64_us"] = block64 / 1000;
  state.counters["block1_us"] = block1 / 1000;
  // Above 1 the large block is cheaper per number: 500 us against 10 us gives 50.
  state.counters["ratio"] = block1 / block64;
}
BENCHMARK(BM_SequenceNextBlock64AgainstBlock1)->Iterations(1)->Unit(benchmark::kMillisecond);

// 70 numbers at 10 per second cross a block boundary and one reservation ahead of it.
void BM_SequenceNextAtTenPerSecond(benchmark::State& state) {
  lumora::core::Runtime rt(2, 1);
  double worst_us = 0;
  std::uint64_t waits = 0;
  for (auto _ : state) {
    lumora::core::FileSettingsService settings(TempSettings("steady.json"),
                                               lumora::core::SystemClock::Instance());
    SettingsSequenceStore store(settings, "amaran.seq.", 64, rt.GetExecutor(),
                                rt.BlockingExecutor());
    lumora::core::BlockOn(rt.GetExecutor(), store.Next("light"));  // the first mark
    // 69 calls follow the first, with 100 ms of real sleep before each, so the run takes at least
    // 6.9 seconds. The sleep lies outside the timed span.
    for (int i = 1; i < 70; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto t0 = Clock::now();
      lumora::core::BlockOn(rt.GetExecutor(), store.Next("light"));
      worst_us =
          std::max(worst_us, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // The first Next has no reserved number to draw on and has to wait, so it is taken off; 0
    // means that no later call waited.
    waits = store.Waits() - 1;
    lumora::core::BlockOn(rt.GetExecutor(), store.DisposeAsync());
  }
  state.counters["waits_after_first"] = static_cast<double>(waits);
  state.counters["worst_next_us"] = worst_us;
}
BENCHMARK(BM_SequenceNextAtTenPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Sends access and configuration messages into a mesh over one GATT proxy link and turns the
 * link's notifications back into access messages. Writers take send_gate_, draw a sequence number,
 * encode, and seal each segment into a network PDU that is cut to the link's MTU. Incoming bytes
 * run through OnNotified, which hands BlockAcks to the AckQueue of the waiting send and raises
 * decoded messages as AccessReceived. Sends and notifications meet in ReceiveState, whose waiters
 * map ties an acknowledgment to its message. Configuration sends wait for acknowledgments,
 * ordinary ones leave resending to a background task.
 */
#include "engine/net/mesh/mesh_proxy_client.h"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>
#include <cmath>
#include <deque>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/core/log/trace.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "engine/net/mesh/segment_reassembler.h"

namespace lumora::mesh {
namespace {

// 0x0000 is unassigned and addresses from 0x8000 up are virtual or group addresses, which no
// single node acknowledges.
bool IsUnicast(std::uint16_t address) { return address >= 0x0001 && address <= 0x7FFF; }

// One bit per segment: three PDUs give 0x7. Shifting a 32-bit value by 32 is undefined, so a full
// message of 32 segments gets its mask directly.
std::uint32_t AllSegments(std::size_t pdus) {
  return pdus >= 32 ? 0xFFFFFFFFu : ((1u << pdus) - 1u);
}

// An acknowledgment carries just the 13-bit SeqZero, so the key can hold no more of the sequence
// number than that. For 0x2005 sent to 0x0105 it is 0x00050105, and OnNotified forms the same
// value from the ack and its source. Messages to one node whose numbers differ by a multiple of
// 0x2000 share a key.
std::uint32_t WaiterKey(std::uint32_t seq_auth, std::uint16_t address) {
  return ((seq_auth & 0x1FFFu) << 16) | address;
}

// Seconds with at most one decimal, no trailing ".0".
std::string Seconds(core::Duration d) {
  // Rounds to tenths before choosing the format, so 2.04 s prints as "2" and 2.46 s as "2.5".
  const double tenths = std::round(std::chrono::duration<double>(d).count() * 10.0);
  if (std::fmod(tenths, 10.0) == 0.0) return fmt::format("{}", static_cast<long long>(tenths / 10));
  return fmt::format("{:.1f}", tenths / 10.0);
}

}  // namespace

// The BlockAcks the node sent for one message, in arrival order. Past the cap a new value is
// merged into the newest one, which keeps every acknowledged bit.
class MeshProxyClient::AckQueue {
 public:
  void Push(std::uint32_t block_ack) {
    {
      std::lock_guard lock(mu_);
      if (values_.size() >= kMaxQueuedAcks) {
        // No Release here: the entry being merged into was already signalled when it was queued,
        // and the readers OR the values together anyway.
        values_.back() |= block_ack;
        return;
      }
      values_.push_back(block_ack);
    }
    // Signals after mu_ is let go, so a woken reader does not run straight into the lock.
    signal_.Release();
  }

  // The next BlockAck, or nothing when none came within `timeout`.
  core::Task<std::optional<std::uint32_t>> NextAsync(core::IClock& clock, core::Duration timeout,
                                                     core::CancellationToken token) {
    // Waits without holding mu_, otherwise Push could not deliver the value being waited for.
    if (!co_await signal_.WaitAsync(clock, timeout, token)) co_return std::nullopt;
    std::lock_guard lock(mu_);
    // A wake-up that finds the queue empty is reported like a timeout, so callers need to handle
    // just one kind of nothing.
    if (values_.empty()) co_return std::nullopt;
    const std::uint32_t v = values_.front();
    values_.pop_front();
    co_return v;
  }

 private:
  std::mutex mu_;
  std::deque<std::uint32_t> values_;
  core::WakeSignal signal_;
};

// Lives apart from the client behind a shared_ptr, so a notification already running can finish
// while the client goes away. mu guards disposed, collector, reassembler and waiters. The session,
// keys, resolver and tag are set before the link is subscribed and only read afterwards.
struct MeshProxyClient::ReceiveState {
  std::shared_ptr<const Session> session;
  std::optional<Bytes> device_key;
  std::function<std::optional<Bytes>(std::uint16_t)> resolver;
  std::string log_tag;

  std::mutex mu;
  bool disposed = false;
  ProxyPduCollector collector;
  SegmentReassembler reassembler;
  std::map<std::uint32_t, std::shared_ptr<AckQueue>> waiters;

  core::Event<IncomingAccess> access_received;

  std::optional<Bytes> DeviceKeyFor(std::uint16_t address) const {
    // The resolver has the first say for an address, and the fixed key is the fallback when it
    // knows none.
    if (resolver) {
      if (auto key = resolver(address)) return key;
    }
    return device_key;
  }
};

MeshProxyClient::MeshProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                                 std::shared_ptr<const Session> session,
                                 MeshProxyClientOptions options, core::IClock& clock,
                                 core::Executor executor)
    : link_(std::move(link)),
      session_(std::move(session)),
      options_(std::move(options)),
      clock_(clock),
      scope_(std::move(executor)),
      next_seq_(options_.initial_sequence & 0xFFFFFF) {
  // The checks run before link_ is first used for the subscription below, so a bad argument leaves
  // nothing subscribed.
  if (!link_) throw std::invalid_argument("link");
  if (!session_) throw std::invalid_argument("session");
  // The store hands out numbers per light id, so a store without an id has no counter to draw
  // from.
  if (options_.sequence_store && options_.light_id.empty()) {
    throw std::invalid_argument(
        "lightId: A lightId is required when a sequence store is supplied.");
  }
  receive_ = std::make_shared<ReceiveState>();
  receive_->session = session_;
  receive_->device_key = options_.device_key;
  receive_->resolver = options_.device_key_resolver;
  receive_->log_tag = options_.log_tag;
  // The handler holds the state weakly, so the subscription does not keep it alive; lock() then
  // keeps it for the length of one callback.
  std::weak_ptr<ReceiveState> weak = receive_;
  notified_ = link_->Notified().Subscribe([weak](const std::vector<std::uint8_t>& bytes) {
    if (auto state = weak.lock()) OnNotified(state, bytes);
  });
}

MeshProxyClient::~MeshProxyClient() { Dispose(); }

core::Event<MeshProxyClient::IncomingAccess>& MeshProxyClient::AccessReceived() {
  return receive_->access_received;
}

core::Duration MeshProxyClient::AckTimeout() const {
  // Each hop allowed by the TTL adds 50 ms to a base of 500 ms; a TTL of 5 gives 750 ms.
  return std::chrono::milliseconds(500) + std::chrono::milliseconds(50) * options_.ttl;
}

std::optional<Bytes> MeshProxyClient::DeviceKeyFor(std::uint16_t address) const {
  return receive_->DeviceKeyFor(address);
}

// Runs a second time from the destructor after DisposeAsync, so each step has to stand repetition.
void MeshProxyClient::Dispose() {
  notified_.Reset();
  {
    std::lock_guard lock(receive_->mu);
    // Set under mu, so a notification that takes the lock later returns at once. One that is
    // already past its check may still raise its message after this.
    receive_->disposed = true;
  }
  // Ends the background resends, which wait on this token and not on their caller's.
  lifetime_.Cancel();
}

core::Task<void> MeshProxyClient::DisposeAsync() {
  // Cancels before awaiting the scope, so the resend tasks are told to stop instead of being
  // waited for through their full timeouts.
  Dispose();
  co_await scope_.DisposeAsync();
}

core::Task<std::uint32_t> MeshProxyClient::AllocateSequence() {
  // With a store the in-memory counter is not touched, so the numbers can continue from what the
  // store holds.
  if (options_.sequence_store) co_return co_await options_.sequence_store->Next(options_.light_id);
  std::lock_guard lock(seq_mu_);
  const std::uint32_t n = next_seq_;
  // Sequence numbers have 24 bits, so 0xFFFFFF is followed by 0.
  next_seq_ = (next_seq_ + 1) & 0xFFFFFF;
  co_return n;
}

std::uint32_t MeshProxyClient::RegisterWaiter(std::uint32_t key,
                                              const std::shared_ptr<AckQueue>& waiter) {
  std::lock_guard lock(receive_->mu);
  // A waiter already stored under this key is replaced, so a later message with the same SeqZero
  // takes over its acknowledgments.
  receive_->waiters[key] = waiter;
  return key;
}

void MeshProxyClient::RemoveWaiter(std::uint32_t key, const std::shared_ptr<AckQueue>& waiter) {
  std::lock_guard lock(receive_->mu);
  auto it = receive_->waiters.find(key);
  // Compares the queue as well as the key: an earlier send that finishes late must not remove the
  // waiter a newer one put in its place.
  if (it != receive_->waiters.end() && it->second == waiter) receive_->waiters.erase(it);
}

core::Task<void> MeshProxyClient::WritePduAsync(const std::vector<Bytes>& pdus,
                                                core::CancellationToken token) {
  if (last_write_ && options_.write_interval > core::Duration::zero()) {
    // The interval runs from the end of the previous network PDU. With 100 ms set and 30 ms gone,
    // the wait is 70 ms. last_write_ has no lock of its own, because the callers hold send_gate_.
    const core::Duration wait = options_.write_interval - (clock_.Now() - *last_write_);
    if (wait > core::Duration::zero()) co_await core::Delay(clock_, wait, token);
  }
  // The last point where cancellation takes effect, also when no delay was needed.
  token.ThrowIfCancellationRequested();
  // Once started, the writes of one network PDU run to their end.
  for (const Bytes& pdu : pdus) co_await link_->WriteAsync(pdu);
  if (options_.write_interval > core::Duration::zero()) last_write_ = clock_.Now();
}

core::Task<void> MeshProxyClient::WriteSegmentsAsync(const Message& message,
                                                     std::uint16_t destination, std::uint32_t mask,
                                                     bool first_uses_seq_auth,
                                                     core::CancellationToken token) {
  const Session& s = *session_;
  // Bit i of mask selects segment i, so the first transmission passes the full mask and a resend
  // just the gaps. The bound of 32 keeps the shift within the mask's width.
  for (std::size_t i = 0; i < message.pdus.size() && i < 32; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    std::uint32_t seq = message.seq_auth;
    // Segment 0 of a first transmission uses the number the message was encrypted under. Other
    // segments and resends draw new ones, since receivers drop a network PDU whose sequence number
    // is not newer than the last one from that source.
    if (i != 0 || !first_uses_seq_auth) seq = co_await AllocateSequence();
    const Bytes nonce =
        MeshNonce::Network(false, options_.ttl, seq, s.SourceAddress(), s.IvIndex());
    // The lower-transport PDU is sealed again as it was, so a resent segment keeps its SeqZero and
    // content while the network header changes.
    const Bytes network =
        NetworkLayer::SealCore(nonce, false, options_.ttl, seq, s.SourceAddress(), destination,
                               message.pdus[i], s.Keys(), s.IvIndex(), 4);
    co_await WritePduAsync(ProxyPdu::Segment(network, kProxyTypeNetwork, link_->Mtu()), token);
  }
}

core::Task<void> MeshProxyClient::SendAsync(Encoder encoder, std::uint16_t destination,
                                            std::string label, bool wait_for_acks,
                                            core::CancellationToken token) {
  // Held from drawing the number to the last segment's write, so messages reach the link in the
  // order of their sequence numbers.
  core::AsyncGate::Lease lease = co_await send_gate_.AcquireAsync(token);
  const std::uint32_t seq = co_await AllocateSequence();
  // Encoding waits until here because the sequence number is part of the nonce.
  Message message = encoder(seq);
  // Lets a resend task still working on an older message to this destination see that it has been
  // overtaken.
  last_seq_auth_[destination] = message.seq_auth;
  std::string line = fmt::format("[{} tx] src=0x{:04X} dst=0x{:04X} {} seq={}", options_.log_tag,
                                 session_->SourceAddress(), destination, label, message.seq_auth);
  if (message.IsSegmented()) line += fmt::format(" (segmented, {} segments)", message.pdus.size());
  core::Trace::WriteLine(line);

  std::shared_ptr<AckQueue> waiter;
  const std::uint32_t key = WaiterKey(message.seq_auth, destination);
  // The waiter is registered before the first write, as the node may acknowledge while segments
  // are still going out. Unsegmented and group messages get none, since no acknowledgment is
  // expected for them.
  if (message.IsSegmented() && IsUnicast(destination)) {
    waiter = std::make_shared<AckQueue>();
    RegisterWaiter(key, waiter);
  }
  try {
    co_await WriteSegmentsAsync(message, destination, AllSegments(message.pdus.size()), true,
                                token);
  } catch (...) {
    // Nobody will read the queue after a failed write, so its entry leaves the map before the
    // error goes on.
    if (waiter) RemoveWaiter(key, waiter);
    throw;
  }
  // Given back before any waiting, so other messages can go out while this one waits; resends take
  // the gate again.
  lease.Release();
  if (!waiter) co_return;
  if (!wait_for_acks) {
    // Once started, the task removes the waiter itself. When the scope refuses it, nobody else
    // would, so it happens here.
    if (!scope_.Start(ResendReportedGapsAsync(std::move(message), destination, waiter, key),
                      "mesh segment resends")) {
      RemoveWaiter(key, waiter);
    }
    co_return;
  }
  // The error is kept until the waiter is gone, so that success and failure share one removal.
  std::exception_ptr error;
  try {
    co_await AwaitAcknowledgementAsync(std::move(message), destination, waiter, token);
  } catch (...) {
    error = std::current_exception();
  }
  RemoveWaiter(key, waiter);
  if (error) std::rethrow_exception(error);
}

core::Task<void> MeshProxyClient::AwaitAcknowledgementAsync(Message message,
                                                            std::uint16_t destination,
                                                            std::shared_ptr<AckQueue> waiter,
                                                            core::CancellationToken token) {
  // Acknowledged bits add up over the rounds. With three segments all is 0x7; a BlockAck of 0x5
  // leaves 0x2 missing, and just segment 1 is sent again.
  const std::uint32_t all = AllSegments(message.pdus.size());
  std::uint32_t acknowledged = 0;
  for (int resends = 0;; ++resends) {
    // Silence adds no bits but does not end the loop: after a timeout the missing segments are
    // sent again, unlike in ResendReportedGapsAsync.
    if (auto block = co_await waiter->NextAsync(clock_, AckTimeout(), token)) {
      acknowledged |= *block;
    }
    if ((acknowledged & all) == all) co_return;
    const std::uint32_t missing = all & ~acknowledged;
    // Checked after the wait, so the last resend also gets its time to be acknowledged. Giving up
    // leaves a trace line and returns normally, so the caller does not learn of it through an
    // exception.
    if (resends == kMaxResends) {
      core::Trace::WriteLine(fmt::format(
          "[{} tx] dst=0x{:04X} seq={}: segments 0x{:X} never acknowledged after {} resends; "
          "giving up",
          options_.log_tag, destination, message.seq_auth, missing, kMaxResends));
      co_return;
    }
    // The lease covers one round of resends and ends with the loop pass, before the next wait.
    core::AsyncGate::Lease lease = co_await send_gate_.AcquireAsync(token);
    co_await WriteSegmentsAsync(message, destination, missing, false, token);
  }
}

core::Task<void> MeshProxyClient::ResendReportedGapsAsync(Message message,
                                                          std::uint16_t destination,
                                                          std::shared_ptr<AckQueue> waiter,
                                                          std::uint32_t key) {
  // The caller of the send has already returned, so the client's lifetime bounds this work and not
  // the caller's token.
  const core::CancellationToken token = lifetime_.Token();
  const std::uint32_t all = AllSegments(message.pdus.size());
  std::uint32_t acknowledged = 0;
  try {
    bool stopped = false;
    for (int passes = 0; passes < kMaxResends && !stopped; ++passes) {
      const auto block = co_await waiter->NextAsync(clock_, AckTimeout(), token);
      // Silence ends the task: it repairs gaps the node has reported and does not guess at lost
      // acknowledgments.
      if (!block) break;
      acknowledged |= *block;
      if ((acknowledged & all) == all) break;
      // A zero BlockAck names no received segment; it uses up a pass without resending anything.
      if (*block == 0) continue;
      for (std::size_t i = 0; i < message.pdus.size() && i < 32; ++i) {
        if (((all & ~acknowledged) & (1u << i)) == 0) continue;
        // Taken for each segment separately, so a new message can slip in between two resends. The
        // check below has to follow the acquisition, because last_seq_auth_ is written under the
        // gate.
        core::AsyncGate::Lease lease = co_await send_gate_.AcquireAsync(token);
        // A newer message to this node makes this one's gaps moot.
        if (last_seq_auth_[destination] != message.seq_auth) {
          stopped = true;
          break;
        }
        co_await WriteSegmentsAsync(message, destination, 1u << i, false, token);
      }
    }
  } catch (const core::OperationCanceled&) {
  } catch (const std::exception& e) {
    // Nobody awaits this task, so a failure ends in a trace line and the waiter is still removed
    // below.
    core::Trace::WriteLine(fmt::format("[{} tx] dst=0x{:04X} seq={}: segment resend failed: {}",
                                       options_.log_tag, destination, message.seq_auth, e.what()));
  }
  RemoveWaiter(key, waiter);
}

core::Task<void> MeshProxyClient::SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                                  Bytes parameters, core::CancellationToken token) {
  auto session = session_;
  // The lambda owns its session pointer and parameters, as it runs later, once SendAsync holds the
  // gate and knows the number.
  Encoder encoder = [session, opcode, parameters = std::move(parameters),
                     destination](std::uint32_t seq) {
    return MeshMessageCodec::EncodeAccess(*session, opcode, parameters, destination, seq);
  };
  co_await SendAsync(std::move(encoder), destination, fmt::format("op=0x{:02X}", opcode), false,
                     token);
}

core::Task<void> MeshProxyClient::SendAccessBurstAsync(std::uint16_t destination,
                                                       std::uint32_t opcode,
                                                       std::vector<Bytes> parameters,
                                                       core::CancellationToken token) {
  // One lease spans the whole burst, so no other message gets between its parts. An empty list
  // sends nothing.
  core::AsyncGate::Lease lease = co_await send_gate_.AcquireAsync(token);
  const std::size_t n = parameters.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t seq = co_await AllocateSequence();
    const Message message =
        MeshMessageCodec::EncodeAccess(*session_, opcode, parameters[i], destination, seq);
    // Stops resends of earlier messages to this destination. The burst registers no waiters
    // itself, so its own segments are sent once.
    last_seq_auth_[destination] = message.seq_auth;
    co_await WriteSegmentsAsync(message, destination, AllSegments(message.pdus.size()), true,
                                token);
    core::Trace::WriteLine(
        fmt::format("[{} tx] src=0x{:04X} dst=0x{:04X} op=0x{:02X} seq={} "
                    "(burst {}/{})",
                    options_.log_tag, session_->SourceAddress(), destination, opcode,
                    message.seq_auth, i + 1, n));
  }
}

core::Task<void> MeshProxyClient::SetProxyFilterAsync(std::uint8_t filter_type,
                                                      core::CancellationToken token) {
  core::AsyncGate::Lease lease = co_await send_gate_.AcquireAsync(token);
  // Proxy configuration draws from the same counter as access messages, because it goes out under
  // the same source address.
  const std::uint32_t seq = co_await AllocateSequence();
  const Session& s = *session_;
  co_await WritePduAsync(ProxyConfig::SetFilterType(s.Keys(), s.SourceAddress(), seq, s.IvIndex(),
                                                    filter_type, link_->Mtu()),
                         token);
}

core::Task<void> MeshProxyClient::SendConfigAsync(std::uint32_t opcode, Bytes parameters,
                                                  std::uint16_t destination,
                                                  core::CancellationToken token) {
  // Looked up before the gate and the counter are touched, so a missing key costs no sequence
  // number.
  std::optional<Bytes> key = DeviceKeyFor(destination);
  if (!key) {
    throw MeshDeviceKeyMissingError(fmt::format(
        "A device key is required to send Configuration messages (none known for node 0x{:04X}).",
        destination));
  }
  auto session = session_;
  Encoder encoder = [session, key = std::move(*key), opcode, parameters = std::move(parameters),
                     destination](std::uint32_t seq) {
    return MeshMessageCodec::EncodeDeviceKeyAccess(*session, key, opcode, parameters, destination,
                                                   seq);
  };
  // Passing true makes this return only after the segments were acknowledged or given up on; an
  // unsegmented message returns after its write.
  co_await SendAsync(std::move(encoder), destination, fmt::format("config op=0x{:04X}", opcode),
                     true, token);
}

core::Task<void> MeshProxyClient::SendConfigRepeatedlyAsync(std::uint32_t opcode, Bytes parameters,
                                                            std::uint16_t destination,
                                                            core::Completion<> stop,
                                                            core::CancellationToken token) {
  for (int send = 1;; ++send) {
    // Parameters are copied on each pass because the next one may need them. Each repeat is
    // encoded anew under a new sequence number, so the node does not discard it as a replay.
    co_await SendConfigAsync(opcode, parameters, destination, token);
    if (send == kMaxConfigSends || stop.IsCompleted()) co_return;
    // The pause ends when stop completes, the interval runs out or the caller cancels. Only a true
    // result ends the repeats; a mere timeout goes round again.
    core::CancellationSource pause = core::CancellationSource::Linked({token});
    pause.CancelAfter(clock_, kConfigRepeatInterval);
    if (co_await core::EndedWithinLimit(stop.Wait(pause.Token()), token)) co_return;
  }
}

core::Task<std::uint8_t> MeshProxyClient::SendConfigAwaitingStatusAsync(
    std::uint32_t opcode, Bytes parameters, std::uint16_t node, std::uint32_t status_opcode,
    core::Duration timeout, core::CancellationToken token) {
  // What ends the wait; every waker sets its flag, then completes the current round's signal.
  struct Race {
    std::mutex mu;
    std::optional<std::uint8_t> status;
    bool timed_out = false;
    core::Completion<> wake;
    core::Completion<> answered;
    // Changes the flags and copies the current signal under one lock, then completes the signal
    // outside it, so the resumed loop can take mu at once. An empty mark just wakes.
    void Wake(const std::function<void(Race&)>& mark) {
      core::Completion<> w;
      {
        std::lock_guard lock(mu);
        if (mark) mark(*this);
        w = wake;
      }
      w.TrySetResult();
    }
  };
  auto race = std::make_shared<Race>();
  // Subscribed before the first send, so a quick answer is not missed.
  core::Subscription answer =
      AccessReceived().Subscribe([race, node, status_opcode](const IncomingAccess& access) {
        if (access.source != node || access.opcode != status_opcode) return;
        bool first = false;
        race->Wake([&](Race& r) {
          // The first status wins; answers to the repeated requests leave it alone. A message
          // without parameters counts as status 0.
          if (r.status) return;
          r.status = access.parameters.empty() ? 0 : access.parameters[0];
          first = true;
        });
        // Completes the repeater's stop signal, so no further request goes out once the node has
        // answered.
        if (first) race->answered.TrySetResult();
      });

  core::CancellationSource stop = core::CancellationSource::Linked({token});
  core::Completion<> repeater_done;
  const core::Executor ex = co_await boost::asio::this_coro::executor;
  core::Spawn(
      ex,
      SendConfigRepeatedlyAsync(opcode, std::move(parameters), node, race->answered, stop.Token()),
      [repeater_done, race](std::exception_ptr e) {
        // The outcome is stored before the wake-up, so the loop finds it when it looks.
        if (e) {
          repeater_done.TrySetException(e);
        } else {
          repeater_done.TrySetResult();
        }
        race->Wake({});
      });
  core::TimerHandle timer =
      clock_.ScheduleAfter(timeout, [race] { race->Wake([](Race& r) { r.timed_out = true; }); });
  // Sets no flag, because the loop asks the token itself.
  core::CancellationRegistration cancelled = token.Register([race] { race->Wake({}); });

  std::exception_ptr error;
  bool repeater_seen = false;
  for (;;) {
    core::Completion<> round;
    {
      std::lock_guard lock(race->mu);
      if (race->status || race->timed_out) break;
      // Each round gets a new signal under the lock that guards the flags. A waker that came
      // earlier has left its flag to be seen just above, and a later one completes this signal.
      // The token and the repeater are checked after this point for the same reason: no wake-up
      // falls in between.
      race->wake = core::Completion<>();
      round = race->wake;
    }
    if (token.IsCancellationRequested()) break;
    // A failed repeater ends the wait, but one that finished normally does not: the answer to its
    // last send may still come until the timeout. repeater_seen keeps the loop from spinning on
    // the completed signal.
    if (!repeater_seen && repeater_done.IsCompleted()) {
      repeater_seen = true;
      try {
        co_await repeater_done.Wait();
      } catch (...) {
        error = std::current_exception();
        break;
      }
      continue;
    }
    co_await round.Wait();
  }

  answer.Reset();
  cancelled.Reset();
  timer.Cancel();
  // The repeater is stopped and then awaited, so none of its sends outlives this call. Its error
  // is dropped here because the loop has already kept one that matters.
  stop.Cancel();
  try {
    co_await repeater_done.Wait();
  } catch (...) {
  }
  std::optional<std::uint8_t> status;
  {
    std::lock_guard lock(race->mu);
    // Read after the teardown, so an answer that arrived while the loop was ending still counts.
    status = race->status;
  }
  // A status outranks a send error, an error outranks cancellation, and the timeout is what
  // remains.
  if (error && !status) std::rethrow_exception(error);
  if (status) co_return *status;
  if (token.IsCancellationRequested()) throw core::OperationCanceled();
  throw MeshConfigTimeoutError(fmt::format(
      "Node 0x{:04X} did not answer configuration opcode 0x{:04X} within {}s. It is reachable "
      "over GATT but is not responding to our keys \u2014 most likely it has been re-provisioned "
      "onto another mesh.",
      node, opcode, Seconds(timeout)));
}

void MeshProxyClient::OnNotified(const std::shared_ptr<ReceiveState>& state, const Bytes& bytes) {
  std::optional<ReassembledPdu> reassembled;
  std::shared_ptr<AckQueue> waiter;
  std::uint32_t block_ack = 0;
  {
    // Covers the collector, the reassembler and the waiter lookup. Queueing the BlockAck,
    // decrypting and raising the event come after the block.
    std::lock_guard lock(state->mu);
    if (state->disposed) return;
    std::optional<ProxyMessage> message = state->collector.Offer(bytes);
    if (!message || message->type != kProxyTypeNetwork) return;
    const Session& s = *state->session;
    std::optional<OpenedNetworkPdu> opened =
        NetworkLayer::Open(message->message, s.Keys(), s.IvIndex());
    if (!opened) return;
    if (!opened->ctl) {
      reassembled =
          state->reassembler.Offer(opened->src, opened->dst, opened->seq, opened->transport_pdu);
    } else if (auto ack = TransportLayer::TryParseSegmentAck(opened->transport_pdu)) {
      // The same layout as WaiterKey, with the ack's sender in place of the destination. An
      // acknowledgment nobody waits for is dropped.
      auto it =
          state->waiters.find((static_cast<std::uint32_t>(ack->seq_zero) << 16) | opened->src);
      if (it != state->waiters.end()) {
        waiter = it->second;
        block_ack = ack->block_ack;
      }
    }
  }
  if (waiter) waiter->Push(block_ack);
  if (!reassembled) return;
  std::optional<IncomingAccess> access;
  // A message that decrypts but holds a cut-off opcode throws, as may the key resolver; catching
  // it keeps the exception out of the link's callback.
  try {
    access = MeshMessageCodec::DecodeReassembled(
        *state->session, state->DeviceKeyFor(reassembled->source), *reassembled);
  } catch (const std::exception& e) {
    core::Trace::WriteLine(fmt::format("[{} rx] src=0x{:04X}: message dropped: {}", state->log_tag,
                                       reassembled->source, e.what()));
    return;
  }
  // Raised without mu, so a handler may start a send that registers a waiter without deadlocking.
  if (access) state->access_received.Raise(*access);
}

}  // namespace lumora::mesh

/*
 * Runs the provisioner's side of a Bluetooth mesh provisioning exchange over a GATT proxy link,
 * ending with the node's device key and address. Link notifications are collected into whole PDUs
 * and queued in a mutex-guarded inbox, from which the coroutine takes one PDU per step. The steps
 * are strictly ordered, since later keys are derived from the exact bytes exchanged earlier. One
 * overall time limit covers the whole exchange, and a shorter one covers each wait for an answer
 * to the invite. A timeout, a lost link, an unexpected PDU or a failed check ends it with an
 * exception.
 */
#include "engine/net/mesh/provisioning/provisioner.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/completion.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/net/mesh/provisioning/provisioning_exception.h"
#include "engine/net/mesh/proxy_pdu.h"

namespace lumora::mesh {

// What the link's handlers hand the exchange. The handlers run on the Bluetooth thread; the
// waiting reader is resumed by posting, so the exchange never runs there.
struct Provisioner::Inbox {
  // Guards every field below, because the link's handlers and the exchange touch them from
  // different threads.
  std::mutex mu;
  ProxyPduCollector collector;
  std::deque<Bytes> queue;
  // Never cleared once set. The reader looks at it only when the queue is empty, so PDUs that
  // arrived before the drop are still delivered.
  bool disconnected = false;
  bool disposed = false;
  // The reader copies this under mu while the queue is empty. A handler that pushes after the
  // reader unlocks completes that same copy, so a wake-up between unlocking and waiting is not
  // lost.
  core::Completion<> wake;  // replaced at every wake-up

  // Under mu: the current wake-up, replaced by a fresh one.
  core::Completion<> TakeWakeLocked() { return std::exchange(wake, core::Completion<>()); }
};

namespace {

constexpr std::size_t kRandomSize = 16;

Bytes Join(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

Provisioner::Provisioner(std::shared_ptr<net::IGattProxyLink> link, core::IClock& clock,
                         ProvisionerTestSeam seam)
    : link_(std::move(link)),
      clock_(clock),
      seam_(std::move(seam)),
      inbox_(std::make_shared<Inbox>()) {
  if (!link_) throw core::ArgumentNullError("link");
  // The handlers hold the inbox weakly and never touch the provisioner itself, so a notification
  // that outlives it finds nothing to lock and returns.
  std::weak_ptr<Inbox> weak = inbox_;
  notified_ = link_->Notified().Subscribe([weak](const std::vector<std::uint8_t>& bytes) {
    auto inbox = weak.lock();
    if (!inbox) return;
    core::Completion<> wake;
    bool dropped = false;
    {
      std::lock_guard lock(inbox->mu);
      if (inbox->disposed) return;
      // Yields a message only when a PDU's last segment has arrived; until then the collector
      // keeps the partial PDU, so segments must be offered in order of arrival.
      std::optional<ProxyMessage> message = inbox->collector.Offer(bytes);
      if (!message || message->type != kProxyTypeProvisioning) return;
      // Bounds memory if the node sends faster than the exchange reads. The newest PDU is the one
      // dropped, and no wake-up is needed because the queue is not empty.
      if (inbox->queue.size() >= kMaxQueued) {
        dropped = true;
      } else {
        inbox->queue.push_back(std::move(message->message));
        wake = inbox->TakeWakeLocked();
      }
    }
    if (dropped) {
      core::Trace::WriteLine(fmt::format(
          "[provisioning] dropped a provisioning PDU: {} are waiting already", kMaxQueued));
      return;
    }
    // Completed after the lock is released, so nothing this sets off runs while mu is held.
    wake.TrySetResult();
  });
  disconnected_ = link_->Disconnected().Subscribe([weak] {
    auto inbox = weak.lock();
    if (!inbox) return;
    core::Completion<> wake;
    {
      std::lock_guard lock(inbox->mu);
      inbox->disconnected = true;
      wake = inbox->TakeWakeLocked();
    }
    wake.TrySetResult();
  });
}

Provisioner::~Provisioner() { Dispose(); }

// May run twice, as the destructor calls it again after an explicit Dispose. The flag stops a
// notification handler that was already under way when the subscriptions were reset.
void Provisioner::Dispose() {
  notified_.Reset();
  disconnected_.Reset();
  std::lock_guard lock(inbox_->mu);
  inbox_->disposed = true;
}

// Layout is key, key index, flags, IV index, address, with integers big-endian: 16 + 2 + 1 + 4 + 2
// = 25 bytes. Key index 0x123 becomes 01 23, and IV index 0x01020304 becomes 01 02 03 04. The
// key's length is not checked here; ProvisionAsync does that, as another size would shift every
// later field.
Bytes Provisioner::BuildProvisioningData(const ProvisioningParameters& p) {
  Bytes data = p.NetKey;
  data.push_back(static_cast<std::uint8_t>(p.NetKeyIndex >> 8));
  data.push_back(static_cast<std::uint8_t>(p.NetKeyIndex));
  data.push_back(p.Flags);
  for (int shift = 24; shift >= 0; shift -= 8) {
    data.push_back(static_cast<std::uint8_t>(p.IvIndex >> shift));
  }
  data.push_back(static_cast<std::uint8_t>(p.UnicastAddress >> 8));
  data.push_back(static_cast<std::uint8_t>(p.UnicastAddress));
  return data;
}

core::Task<ProvisioningResult> Provisioner::ProvisionAsync(ProvisioningParameters parameters,
                                                           core::CancellationToken token) {
  if (parameters.NetKey.size() != kKeySize) {
    throw core::ArgumentError("parameters", "NetKey must be 16 bytes.");
  }
  // Linked to the caller's token, so either source stops the exchange. If both have fired, the
  // caller's cancellation wins below.
  core::CancellationSource overall = core::CancellationSource::Linked({token});
  overall.CancelAfter(clock_, kOverallLimit);
  try {
    co_return co_await HandshakeAsync(std::move(parameters), overall.Token());
  } catch (const core::OperationCanceled&) {
    // Only the time limit becomes the user's text; the caller's cancellation stays what it is.
    if (token.IsCancellationRequested() || !overall.IsCancellationRequested()) throw;
  }
  throw ProvisioningException(kTooLongText);
}

core::Task<ProvisioningResult> Provisioner::HandshakeAsync(ProvisioningParameters parameters,
                                                           core::CancellationToken token) {
  const Bytes invite_parameters{parameters.AttentionDuration};
  const Bytes invite = ProvisioningPdu::Prefix(ProvisioningPduType::Invite, invite_parameters);
  const ParsedProvisioningPdu capabilities = co_await InviteAsync(invite, token);
  Expect(ProvisioningPduType::Capabilities, capabilities);

  const Bytes start = ProvisioningPdu::Start(0x00, 0x00, 0x00, 0x00, 0x00);
  // Drops the leading type byte, because the confirmation inputs take only the parameters of each
  // PDU.
  const Bytes start_parameters(start.begin() + 1, start.end());
  co_await SendAsync(start, token);

  const EphemeralKeyPair pair =
      seam_.key_pair ? seam_.key_pair() : ProvisioningCrypto::GenerateKeyPair();
  // Follows Start directly, with no receive in between: the node's next PDU is its own public key.
  co_await SendAsync(ProvisioningPdu::PublicKey(pair.PublicKey), token);

  const ParsedProvisioningPdu device_key = co_await ReceiveAsync(token);
  Expect(ProvisioningPduType::PublicKey, device_key);
  if (device_key.Parameters.size() != ProvisioningCrypto::kPublicKeySize) {
    throw ProvisioningException(
        fmt::format("Device public key was {} bytes, expected 64.", device_key.Parameters.size()));
  }
  const Bytes secret = ProvisioningCrypto::SharedSecret(pair, device_key.Parameters);

  // The node hashes the same bytes in the same order, so any change here makes the confirmations
  // disagree. With 11 bytes of capabilities the total is 1 + 11 + 5 + 64 + 64 = 145.
  const Bytes inputs = Join({invite_parameters, capabilities.Parameters, start_parameters,
                             pair.PublicKey, device_key.Parameters});
  const Bytes confirmation_salt = ProvisioningCrypto::S1(inputs);
  const Bytes confirmation_key = ProvisioningCrypto::ConfirmationKey(secret, confirmation_salt);
  const Bytes auth_value(kKeySize, 0);
  const Bytes random_provisioner =
      seam_.random ? seam_.random() : ProvisioningCrypto::RandomBytes(kRandomSize);
  co_await SendAsync(ProvisioningPdu::Prefix(ProvisioningPduType::Confirmation,
                                             ProvisioningCrypto::Confirmation(
                                                 confirmation_key, random_provisioner, auth_value)),
                     token);

  // The node's confirmation must be in hand before our random goes out: it commits the node to its
  // own random before it learns ours.
  const ParsedProvisioningPdu confirmation_device = co_await ReceiveAsync(token);
  Expect(ProvisioningPduType::Confirmation, confirmation_device);

  co_await SendAsync(ProvisioningPdu::Prefix(ProvisioningPduType::Random, random_provisioner),
                     token);
  const ParsedProvisioningPdu random_device = co_await ReceiveAsync(token);
  Expect(ProvisioningPduType::Random, random_device);
  const Bytes expected =
      ProvisioningCrypto::Confirmation(confirmation_key, random_device.Parameters, auth_value);
  // Sizes are compared first so that the byte comparison cannot read past the shorter buffer.
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (expected.size() != confirmation_device.Parameters.size() ||
      CRYPTO_memcmp(expected.data(), confirmation_device.Parameters.data(), expected.size()) != 0) {
    throw ProvisioningException(kNotVerifiedText);
  }

  const Bytes provisioning_salt = ProvisioningCrypto::ProvisioningSalt(
      confirmation_salt, random_provisioner, random_device.Parameters);
  const Bytes session_key = ProvisioningCrypto::SessionKey(secret, provisioning_salt);
  const Bytes session_nonce = ProvisioningCrypto::SessionNonce(secret, provisioning_salt);
  // Derived locally and never sent; the node computes the same key from the shared secret and
  // salt. It is returned only after Complete.
  Bytes device_key_out = ProvisioningCrypto::DeviceKey(secret, provisioning_salt);

  // The last argument is the tag length, so 25 bytes of data become 33 sealed bytes.
  const Bytes sealed = MeshCrypto::AesCcmEncrypt(session_key, session_nonce,
                                                 BuildProvisioningData(parameters), {}, 8);
  co_await SendAsync(ProvisioningPdu::Prefix(ProvisioningPduType::Data, sealed), token);

  const ParsedProvisioningPdu answer = co_await ReceiveAsync(token);
  if (answer.Type == ProvisioningPduType::Failed) {
    // A Failed PDU without parameters is reported as code 0x00.
    const unsigned code = answer.Parameters.empty() ? 0 : answer.Parameters[0];
    throw ProvisioningException(
        fmt::format("Device reported provisioning failure, error code 0x{:02X}.", code));
  }
  Expect(ProvisioningPduType::Complete, answer);
  co_return ProvisioningResult{std::move(device_key_out), parameters.UnicastAddress};
}

// Resends the identical invite after each unanswered wait, so the invite bytes hashed later hold
// whichever attempt was answered. The invite is taken by reference and must outlive the call.
core::Task<ParsedProvisioningPdu> Provisioner::InviteAsync(const Bytes& invite,
                                                           core::CancellationToken token) {
  for (int attempt = 1;; ++attempt) {
    co_await SendAsync(invite, token);
    core::CancellationSource wait = core::CancellationSource::Linked({token});
    wait.CancelAfter(clock_, kInviteWait);
    std::optional<ParsedProvisioningPdu> answer =
        co_await core::WithinLimit(ReceiveAsync(wait.Token()), token);
    if (answer) co_return std::move(*answer);
    // Attempts count from 1, so the invite goes out kInviteAttempts times before giving up.
    if (attempt == kInviteAttempts) throw ProvisioningException(kNoAnswerText);
  }
}

core::Task<void> Provisioner::SendAsync(Bytes pdu, core::CancellationToken token) {
  const std::vector<Bytes> segments = ProxyPdu::Segment(pdu, kProxyTypeProvisioning, link_->Mtu());
  // Each write is awaited before the next, which keeps the segments in order.
  for (const Bytes& segment : segments) co_await link_->WriteAsync(segment, token);
}

// Returns the oldest queued PDU, or waits for one. Cancellation of the token surfaces as
// OperationCanceled, a lost link as ProvisioningException.
core::Task<ParsedProvisioningPdu> Provisioner::ReceiveAsync(core::CancellationToken token) {
  const std::shared_ptr<Inbox> inbox = inbox_;
  std::optional<core::CancellationSource> grace;
  for (;;) {
    std::optional<Bytes> pdu;
    core::Completion<> wake;
    {
      std::lock_guard lock(inbox->mu);
      if (!inbox->queue.empty()) {
        pdu = std::move(inbox->queue.front());
        inbox->queue.pop_front();
      } else {
        wake = inbox->wake;
        // Started once per call, so further wake-ups during the grace period do not extend it.
        if (inbox->disconnected && !grace) {
          // A PDU the node sent just before the drop may still be on its way.
          grace = core::CancellationSource::Linked({token});
          grace->CancelAfter(clock_, kDropGrace);
        }
      }
    }
    if (pdu) co_return ProvisioningPdu::Parse(*pdu);
    if (!grace) {
      co_await wake.Wait(token);
      continue;
    }
    bool timed_out = false;
    try {
      co_await wake.Wait(grace->Token());
    } catch (const core::OperationCanceled&) {
      // The grace source is linked to the token, so the exception alone does not tell which one
      // fired.
      if (token.IsCancellationRequested()) throw;
      timed_out = true;
    }
    if (timed_out) throw ProvisioningException(kDisconnectedText);
  }
}

// Failed gets its own message only in the last step; at any earlier one it ends here as an
// unexpected type.
void Provisioner::Expect(ProvisioningPduType expected, const ParsedProvisioningPdu& received) {
  if (received.Type == expected) return;
  throw ProvisioningException("Expected " + ToString(expected) + " PDU but received " +
                              ToString(received.Type) + ".");
}

}  // namespace lumora::mesh

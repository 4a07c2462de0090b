/*
 * Asks an address for its configuration while recording what its certificate showed, and accepts
 * it only when both name the same bridge id. The certificate callback and the coroutine share a
 * locked record, which the coroutine reads once the request has ended. Identification comes before
 * registration, because the resulting identity supplies the id and thumbprint that the
 * registration connection is checked against. Time-outs and HTTP, status and JSON errors become
 * HuePairingException, while the caller's own cancellation passes through unchanged.
 */
#include "engine/lights/hue/hue_bridge_probe.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "engine/base/json/json_error.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"
#include "engine/core/log/exception_text.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_id.h"
#include "engine/lights/hue/hue_certificate_validator.h"

namespace lumora::hue {

namespace {

// The message of the innermost error, without trailing full stops.
std::string Detail(const std::exception_ptr& error) {
  // Callers set this text in parentheses within a sentence of their own, so a full stop of its own
  // would be out of place.
  std::string text = core::ExceptionMessage(HueBridgeProbe::Innermost(error), "unknown failure");
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The whole trimmed text must be a number: "1948086000" parses, while missing, empty, overflowing
// or partly numeric text such as "1.50" gives 0, which IdentifyAsync lets through as unknown.
std::int64_t VersionOf(const std::optional<std::string>& version) {
  if (!version) return 0;
  std::string_view v = text::TrimAsciiSpace(*version);
  // std::from_chars takes a minus sign but no plus, so one leading plus is dropped first.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return 0;
  return value;
}

// What the certificate check of one identification saw.
struct Seen {
  // Separates "no certificate was examined" from a real refusal, since the verdict also starts as
  // Rejected.
  bool seen = false;
  std::optional<std::string> bridge_id;
  std::optional<std::string> thumbprint;
  HueCertificateVerdict verdict = HueCertificateVerdict::Rejected;
};
struct Observation {
  std::mutex mu;
  Seen value;
};

}  // namespace

// Each pass rethrows the current error to learn its type, then steps to the error it holds.
// HuePairingException keeps its cause in a field of its own and so needs its own handler beside
// std::nested_exception. The argument must not be null, as std::rethrow_exception requires.
std::exception_ptr HueBridgeProbe::Innermost(std::exception_ptr error) {
  for (;;) {
    try {
      std::rethrow_exception(error);
    } catch (const HuePairingException& e) {
      if (!e.Inner()) return error;
      error = e.Inner();
    } catch (const std::nested_exception& e) {
      if (!e.nested_ptr()) return error;
      error = e.nested_ptr();
    } catch (...) {
      return error;
    }
  }
}

core::Task<HueBridgeIdentity> HueBridgeProbe::IdentifyAsync(std::string address,
                                                            core::CancellationToken cancel) {
  if (!HueBridgeClient::IsUsableAddress(address)) {
    throw HuePairingException("\u201c" + address +
                              "\u201d isn't a bridge address. Enter its IP address, such as "
                              "192.168.1.40.");
  }
  // Shared ownership keeps the record alive for as long as the client holds the callback, even if
  // that outlasts this coroutine.
  auto seen = std::make_shared<Observation>();
  const std::shared_ptr<http::IHttpClient> http =
      http_.Make(HueBridgeClient::CreateHttp([seen](const http::PeerCertificates& peer) {
        if (peer.chain.empty()) return false;
        const Der& leaf = peer.chain.front();
        const std::vector<Der> presented(peer.chain.begin() + 1, peer.chain.end());
        // The configuration has not been read yet, so the certificate is judged without an
        // expected id; the two ids are compared further down.
        const HueCertificateVerdict verdict = HueCertificateValidator::Check(
            leaf, &presented, std::nullopt, std::nullopt, HueCertificateValidator::LoadRoots());
        std::lock_guard lock(seen->mu);
        // Stored before the verdict is returned, so a refused certificate can still be named as
        // the reason after the request has failed.
        seen->value = {true, HueCertificateValidator::BridgeIdOf(leaf),
                       HueCertificateValidator::Thumbprint(leaf), verdict};
        return verdict != HueCertificateVerdict::Rejected;
      }));
  const auto limit = core::CancellationSource::Linked({cancel});
  limit.CancelAfter(clock_, kRequestLimit);
  std::optional<HueBridgeConfig> config;
  // The handlers below keep the error instead of throwing, so that the wording is chosen in one
  // place with the certificate record at hand.
  std::exception_ptr failure;
  bool timed_out = false;
  try {
    http::HttpRequest request{.url = HueBridgeClient::BaseUri(address) + "api/config"};
    // Copied because the request is moved into SendAsync while EnsureSuccess still needs the URL.
    const std::string url = request.url;
    const http::HttpResponse response = co_await http->SendAsync(std::move(request), limit.Token());
    http::EnsureSuccess(response, url);
    config = HueJsonContext::ReadConfig(response.body);
  } catch (const core::OperationCanceled&) {
    // The limit and the caller both surface as OperationCanceled; if the caller has cancelled,
    // that wins even when the time has also run out.
    if (cancel.IsCancellationRequested()) throw;
    failure = std::current_exception();
    timed_out = true;
  } catch (const http::HttpError&) {
    failure = std::current_exception();
  } catch (const http::HttpStatusError&) {
    failure = std::current_exception();
  } catch (const json::JsonError&) {
    failure = std::current_exception();
  }
  Seen observed;
  {
    std::lock_guard lock(seen->mu);
    observed = seen->value;
  }
  if (failure) {
    std::string reason;
    // Tested first because a refused certificate reaches this point as an ordinary request
    // failure, which would otherwise hide the real reason.
    if (observed.seen && observed.verdict == HueCertificateVerdict::Rejected) {
      reason = "its certificate is not a Hue bridge's";
    } else if (timed_out) {
      reason = "it did not answer in time";
    } else {
      reason = "it did not answer as a Hue bridge (" + Detail(failure) + ")";
    }
    throw HuePairingException("Couldn't use " + address + ": " + reason + ".", failure);
  }
  const std::optional<std::string> bridge_id =
      config ? HueBridgeId::Normalise(config->BridgeId) : std::nullopt;
  if (!config || !bridge_id || !observed.seen) {
    throw HuePairingException(address + " did not answer as a Hue bridge.");
  }
  // bridge_id is set by now, so a certificate that yields no id compares unequal and is refused as
  // well.
  if (observed.bridge_id != bridge_id) {
    throw HuePairingException(address + "'s certificate belongs to a different bridge.");
  }
  const std::int64_t version = VersionOf(config->SwVersion);
  const std::string model = config->ModelId.value_or("");
  // The model is judged before the firmware, so the owner of an unsupported bridge is not told to
  // update it.
  if (text::EqualsIgnoreAsciiCase(model, "BSB001")) {
    throw HuePairingException("First-generation round Hue bridges aren't supported.", nullptr,
                              model);
  }
  // Version 0 means unknown and passes; 1948085999 is refused and 1948086000 accepted.
  if (version >= 1 && version < kMinimumFirmware) {
    throw HuePairingException(
        "This Hue bridge needs a firmware update. Update it in the Hue app, then try again.",
        nullptr, model);
  }
  // A thumbprint is carried along only for the Unpinned verdict; with another accepted verdict it
  // stays empty.
  HueBridgeIdentity identity{
      .BridgeId = *bridge_id,
      .Name = text::IsAsciiBlank(config->Name) ? "Hue Bridge" : *config->Name,
      .ModelId = model,
      .SoftwareVersion = version,
      .PinnedThumbprint =
          observed.verdict == HueCertificateVerdict::Unpinned ? observed.thumbprint : std::nullopt};
  co_return identity;
}

core::Task<std::optional<HueRegisterSuccess>> HueBridgeProbe::RegisterAsync(
    std::string address, HueBridgeIdentity identity, std::string device_type,
    core::CancellationToken cancel) {
  // The validator is built from the identity, which ties the request for keys to the bridge that
  // was identified.
  const std::shared_ptr<http::IHttpClient> http = http_.Make(HueBridgeClient::CreateHttp(
      HueCertificateValidator::For(identity.BridgeId, identity.PinnedThumbprint)));
  const auto limit = core::CancellationSource::Linked({cancel});
  limit.CancelAfter(clock_, kRequestLimit);
  std::vector<HueRegisterResult> results;
  try {
    http::HttpRequest request{.method = "POST", .url = HueBridgeClient::BaseUri(address) + "api"};
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = HueJsonContext::Serialize(
        HueRegisterRequest{.DeviceType = std::move(device_type), .GenerateClientKey = true});
    const std::string url = request.url;
    const http::HttpResponse response = co_await http->SendAsync(std::move(request), limit.Token());
    http::EnsureSuccess(response, url);
    results = HueJsonContext::ReadRegisterResults(response.body);
  } catch (const core::OperationCanceled&) {
    if (cancel.IsCancellationRequested()) throw;
    throw HuePairingException("The bridge stopped answering. Check it is still on, then try again.",
                              std::current_exception());
  } catch (const http::HttpStatusError&) {
    throw HuePairingException(
        "Couldn't pair with the Hue bridge (" + Detail(std::current_exception()) + ").",
        std::current_exception());
  } catch (const http::HttpError&) {
    throw HuePairingException("Couldn't reach the bridge (" + Detail(std::current_exception()) +
                                  "). Check it is still on, then try again.",
                              std::current_exception());
  } catch (const json::JsonError&) {
    throw HuePairingException(
        "That address didn't answer like a Hue bridge (" + Detail(std::current_exception()) + ").",
        std::current_exception());
  }
  if (!results.empty()) {
    const HueRegisterResult& first = results.front();
    // Only the first element counts, so a success followed by an error is still a grant. A success
    // without a user name falls through to the checks below.
    if (first.Success && first.Success->Username && !first.Success->Username->empty()) {
      co_return first.Success;
    }
    // 101 means the button has not been pressed yet; it is returned rather than thrown so that the
    // caller can ask again.
    if (first.Error && first.Error->Type == 101) co_return std::nullopt;
    if (first.Error && first.Error->Description) {
      throw HuePairingException(*first.Error->Description);
    }
  }
  // Reached for an empty array, or a first element with neither a usable success nor a described
  // error.
  throw HuePairingException("The Hue bridge refused to pair.");
}

}  // namespace lumora::hue

// Where the engine's HTTP clients come from: one factory, built once by the facade, makes every
// client with the options its maker asks for, so no driver makes a client of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/http/i_http_client.h"

namespace lumora::http {

// A TLS server's certificate chain as it arrived, the server's own certificate first, each one in
// DER.
struct PeerCertificates {
  std::vector<std::vector<std::uint8_t>> chain;
  // Whether the chain verifies against the system's trust store; the host name is not checked.
  bool trusted = false;
};

// Decides on a TLS server's certificate in place of the trust store and the host-name check;
// true accepts. It runs on the client's worker during the handshake: it must be quick and must
// not call the client.
using CertificateCheck = std::function<bool(const PeerCertificates& peer)>;

struct HttpClientOptions {
  // Whole-request limit unless the request gives its own.
  core::Duration timeout = std::chrono::seconds(100);
  // At most this many connections to one host at a time; 0 leaves it unbounded.
  long max_connections_per_host = 0;
  bool follow_redirects = true;
  // A larger response body fails the request instead of growing without bound.
  std::size_t max_response_bytes = 16 * 1024 * 1024;
  // TLS sessions are resumed across the client's connections, so a reconnect skips the full
  // handshake.
  bool reuse_tls_sessions = true;
  // None: the system's trust store and the host-name check decide.
  CertificateCheck certificate_check;
  // With a certificate check that ignores the trust store's verdict: false leaves the system's
  // trust store unread (it is parsed anew for every client's first connection), and
  // PeerCertificates::trusted is then always false.
  bool load_trust_store = true;
  // Tests only: one more trust anchor (PEM) beside the system's trust store, with the host-name
  // check unchanged. Unused with a certificate check.
  std::string extra_trust_anchor_pem;
  // TCP keep-alive on every connection: probes after this much idle time, this far apart, and
  // the connection fails after this many unanswered ones. Zero leaves the system's value.
  core::Duration keepalive_idle{0};
  core::Duration keepalive_interval{0};
  int keepalive_probes = 0;
  // A streamed body holds at most about this much unread before the transfer pauses; one line
  // longer than `max_stream_line_bytes` fails the stream.
  std::size_t stream_buffer_bytes = 64 * 1024;
  std::size_t max_stream_line_bytes = 1024 * 1024;
};

class IHttpClientFactory {
 public:
  virtual ~IHttpClientFactory() = default;
  // A new client with its own connections; it lives as long as its last holder.
  virtual std::shared_ptr<IHttpClient> Make(HttpClientOptions options) = 0;
};

}  // namespace lumora::http

// A browse of a maker's mDNS discovery over a fake transport on virtual time: every query the
// discovery sends is answered with the canned packets, and the browse window is run out at once.
#pragma once

#include <boost/asio/use_future.hpp>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/discovery/mdns_listener.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class MdnsBrowse {
 public:
  using Bytes = net::FakeMdnsTransport::Bytes;

  // Each query is answered with `answers`, in order.
  explicit MdnsBrowse(std::vector<Bytes> answers) {
    transport_->OnSend([this, answers = std::move(answers)](const Bytes&) {
      for (const Bytes& answer : answers) transport_->Deliver(answer);
    });
  }

  net::MdnsListener& Listener() { return listener_; }
  VirtualClock& Clock() { return clock_; }

  // What one browse found once its window ran out.
  template <class Discovery>
  auto Run(Discovery& discovery, core::Duration window) {
    auto found = Begin(discovery, window, {});
    clock_.Advance(window);
    return found.get();
  }
  // The answer of a browse cancelled while it waits.
  template <class Discovery>
  auto Cancelled(Discovery& discovery, core::Duration window) {
    const core::CancellationSource source;
    auto answer = Begin(discovery, window, source.Token());
    source.Cancel();
    return answer;
  }

 private:
  template <class Discovery>
  auto Begin(Discovery& discovery, core::Duration window, core::CancellationToken token) {
    auto answer = core::Spawn(runtime_.GetExecutor(), discovery.DiscoverAsync(window, token),
                              boost::asio::use_future);
    if (!clock_.WaitForTimers(1)) throw std::logic_error("the browse waits for no timer");
    return answer;
  }

  core::Runtime runtime_{2};
  VirtualClock clock_;
  std::shared_ptr<net::FakeMdnsTransport> transport_ = std::make_shared<net::FakeMdnsTransport>();
  net::MdnsListener listener_{transport_};
};

}  // namespace lumora::testing

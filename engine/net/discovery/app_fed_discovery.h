// What every maker's app-fed discovery shares: the pass the app's own mDNS browser is delivering
// (begin, add a service, add its TXT strings, end) and the results of the last pass, served once
// the app engaged the feed, or awaited up to the caller's window for the first one.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::net {

// One service the app browsed, as it delivered it: the port is the app's, unchecked.
struct AppSighting {
  std::string Name;
  boost::asio::ip::address Address;
  int Port = 0;
  std::vector<std::string> Txt;
};

// The app's port when it is one (1..65535), else the service's default.
constexpr int PortOr(int port, int fallback) {
  return port >= 1 && port <= 65535 ? port : fallback;
}

// What the C interface feeds a pass into: the app's own mDNS browser delivers each pass as begin,
// one add per service (and its TXT strings), end. Each engine owns its feeds, so an engaged feed
// ends with the engine that owns it.
class IAppBrowseFeed {
 public:
  virtual ~IAppBrowseFeed() = default;
  // From here on the app's passes answer instead of the engine's own browser.
  virtual void Engage() = 0;
  virtual void BeginBrowse() = 0;
  virtual void AddBrowsed(std::string_view name, std::string_view host, int port) = 0;
  virtual void AddBrowsedTxt(std::string_view host, std::string_view txt) = 0;
  virtual void EndBrowse() = 0;
};

// The pass under construction.
class AppBrowsePass {
 public:
  // Empties the pass; what the last pass published stays where it went.
  void Begin();
  // Adds a service when the host is an IP address text not yet in this pass: the first add of an
  // address wins.
  void Add(std::string_view name, std::string_view host, int port);
  // Appends a TXT string to the service of that address in this pass; dropped without one.
  void AddTxt(std::string_view host, std::string_view txt);
  // The pass as it stands, for the maker to turn into its results.
  std::vector<AppSighting> End() const;

 private:
  mutable std::mutex mu_;
  std::vector<AppSighting> building_;
};

// The results of the app's passes.
template <class Result>
class AppFedResults {
 public:
  // Whether a pass that found nothing counts (it is served and wakes waiters) or is passed over,
  // so a search keeps waiting for something to show.
  enum class EmptyPass { kCounts, kIgnored };

  // The clock (the wait for a pass) must outlive the results.
  AppFedResults(core::IClock& clock, EmptyPass empty) : clock_(clock), empty_(empty) {}

  // For good: the flag is never cleared.
  void Engage() {
    std::lock_guard lock(mu_);
    engaged_ = true;
  }
  bool IsEngaged() const {
    std::lock_guard lock(mu_);
    return engaged_;
  }

  // Publishes a pass and wakes whoever waits for one (not for an ignored empty pass).
  void Publish(std::vector<Result> pass) {
    std::optional<core::Completion<>> woken;
    {
      std::lock_guard lock(mu_);
      // An ignored empty pass still replaces the last one: callers wait their window then.
      served_ = !pass.empty() || empty_ == EmptyPass::kCounts;
      last_ = std::move(pass);
      if (served_) woken = std::exchange(published_, core::Completion<>());
    }
    // Waiters resume by posting, never on the app's thread; still, not inside the lock.
    if (woken) woken->TrySetResult();
  }

  // None while the app has not engaged the feed (the maker asks its own browser then). Engaged:
  // the last pass at once, or the first pass published within the window (none when none is).
  core::Task<std::optional<std::vector<Result>>> DiscoverAsync(core::Duration window,
                                                               core::CancellationToken token) {
    core::Completion<> signal;
    {
      std::lock_guard lock(mu_);
      if (!engaged_) co_return std::nullopt;
      if (served_) co_return last_;
      signal = published_;
    }
    const core::CancellationSource bounded = core::CancellationSource::Linked({token});
    bounded.CancelAfter(clock_, window);
    try {
      co_await signal.Wait(bounded.Token());
    } catch (const core::OperationCanceled&) {
      token.ThrowIfCancellationRequested();
      co_return std::vector<Result>{};
    }
    bounded.Cancel();
    std::lock_guard lock(mu_);
    co_return last_;
  }

 private:
  core::IClock& clock_;
  const EmptyPass empty_;
  mutable std::mutex mu_;
  bool engaged_ = false;
  bool served_ = false;  // the last pass is one to serve
  std::vector<Result> last_;
  core::Completion<> published_;
};

}  // namespace lumora::net

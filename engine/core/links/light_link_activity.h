// The engine's one record of link demand: when each light was last commanded, the app's claims
// that keep every link up, whether the app is in the background and the keep-connected switch.
// Every change is announced through Woken so that idle links can reconsider.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"

namespace lumora::core {

class LightLinkActivity {
  struct Core;

 public:
  // The clock must outlive the activity.
  explicit LightLinkActivity(IClock& clock);
  LightLinkActivity(const LightLinkActivity&) = delete;
  LightLinkActivity& operator=(const LightLinkActivity&) = delete;

  // Keeps every link up while held; releasing (Dispose or destruction) happens once.
  class [[nodiscard]] ClaimHandle {
   public:
    ClaimHandle() = default;
    ClaimHandle(ClaimHandle&& o) noexcept = default;
    ClaimHandle& operator=(ClaimHandle&& o) noexcept;
    ClaimHandle(const ClaimHandle&) = delete;
    ClaimHandle& operator=(const ClaimHandle&) = delete;
    ~ClaimHandle() { Dispose(); }
    void Dispose();

   private:
    friend class LightLinkActivity;
    struct Token;
    explicit ClaimHandle(std::shared_ptr<Token> token) : token_(std::move(token)) {}
    std::shared_ptr<Token> token_;
  };

  // The shared activity, or for a driver created without one a private activity on which the
  // interactive launch is already noted.
  static std::shared_ptr<LightLinkActivity> SharedOrPrivate(
      std::shared_ptr<LightLinkActivity> shared, IClock& clock);

  IClock& Clock() const;

  // A command was sent to the light; an empty id is an argument error naming "lightId".
  void RecordCommand(std::string_view light_id);
  ClaimHandle ClaimAllLights();
  void NoteInteractiveLaunch();

  bool Backgrounded() const;
  void SetBackgrounded(bool backgrounded);
  // How long the app has been in the background; none in the foreground.
  std::optional<Duration> BackgroundedFor() const;

  bool KeepConnected() const { return keep_connected_.load(); }
  void SetKeepConnected(bool keep);

  // None while an all-lights claim is held; the time since the light's last activity otherwise,
  // or Duration::max() when it never had any.
  std::optional<Duration> IdleSince(std::string_view light_id) const;

  // A light id, or none for "all lights".
  Event<std::optional<std::string>>& Woken() { return woken_; }

 private:
  struct Core {
    explicit Core(IClock& c) : clock(c) {}
    IClock& clock;
    mutable std::mutex mu;
    std::map<std::string, std::optional<TimePoint>, std::less<>> last_command;
    int claims = 0;
    std::optional<TimePoint> all_lights_activity;
    bool backgrounded = false;
    TimePoint backgrounded_at{};
  };

  std::shared_ptr<Core> core_;
  std::atomic<bool> keep_connected_{true};
  Event<std::optional<std::string>> woken_;
};

}  // namespace lumora::core

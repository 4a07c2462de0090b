// An in-memory stand-in for a Tuya light behind the session seam, for tests of the connection,
// the lights and the provider on virtual time: sessions answer from a scripted device state, a
// set can be held in flight, refused or failed, and the test can make the light report or drop
// the link. Thread-safe.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/lights/tuya/i_tuya_session.h"

namespace lumora::testing {

class ScriptedTuyaSession;

class ScriptedTuyaLight : public std::enable_shared_from_this<ScriptedTuyaLight> {
 public:
  explicit ScriptedTuyaLight(tuya::TuyaDpMap dps = {}) : dps_(std::move(dps)) {}

  tuya::TuyaSessionFactory Factory();

  // Behaviour.
  void SetDps(tuya::TuyaDpMap dps);
  void FailConnects(int count, std::exception_ptr error);
  void HoldSets(bool hold);
  // Confirms every held set; the device takes their values.
  void ReleaseSets();
  // Fails the oldest held set with the error.
  void FailHeldSet(std::exception_ptr error);
  void RejectBatches(bool reject);
  void RejectPoint(std::string id);
  void FailNextQuery(std::exception_ptr error);
  // The session switches to the Device22 form at its next query.
  void BecomeDevice22();
  // A report from the light on the open session.
  void Report(const tuya::TuyaDpMap& dps);
  // Ends the open session's link with the error.
  void DropLink(std::exception_ptr error);

  // Observations.
  tuya::TuyaDpMap Dps() const;
  std::vector<tuya::TuyaDpMap> Sets() const;
  std::size_t HeldSets() const;
  int Queries() const;
  int Heartbeats() const;
  int Connects() const;
  std::vector<tuya::TuyaEndpoint> Endpoints() const;
  bool Connected() const;

 private:
  friend class ScriptedTuyaSession;
  struct Held {
    tuya::TuyaDpMap dps;
    core::Completion<> done;
  };

  core::Task<std::shared_ptr<tuya::ITuyaSession>> Connect(tuya::TuyaEndpoint endpoint,
                                                          core::CancellationToken token);

  mutable std::mutex mu_;
  tuya::TuyaDpMap dps_;
  int failing_connects_ = 0;
  std::exception_ptr connect_error_;
  bool hold_ = false;
  std::deque<Held> held_;
  bool reject_batches_ = false;
  std::set<std::string> rejected_;
  std::exception_ptr next_query_error_;
  bool become_device22_ = false;
  std::vector<tuya::TuyaDpMap> sets_;
  int queries_ = 0;
  int heartbeats_ = 0;
  int connects_ = 0;
  std::vector<tuya::TuyaEndpoint> endpoints_;
  std::weak_ptr<ScriptedTuyaSession> current_;
};

class ScriptedTuyaSession final : public tuya::ITuyaSession {
 public:
  ScriptedTuyaSession(std::shared_ptr<ScriptedTuyaLight> light, bool device22)
      : light_(std::move(light)), device22_(device22) {}

  core::Event<tuya::TuyaDpMap>& Reported() override { return reported_; }
  bool Device22() const override;
  core::Completion<> Closed() const override { return closed_; }
  core::CancellationToken ClosedToken() const override { return closed_source_.Token(); }
  core::Task<tuya::TuyaDpMap> QueryAsync(core::CancellationToken token) override;
  core::Task<void> SetAsync(tuya::TuyaDpMap dps, core::CancellationToken token) override;
  core::Task<void> HeartbeatAsync(core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

  void End(std::exception_ptr failure);

 private:
  std::shared_ptr<ScriptedTuyaLight> light_;
  mutable std::mutex mu_;
  bool device22_;
  core::Event<tuya::TuyaDpMap> reported_;
  core::Completion<> closed_;
  core::CancellationSource closed_source_;
};

}  // namespace lumora::testing

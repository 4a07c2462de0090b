// A simulated Bluetooth LE central for the app's transport tests, and a virtual clock for it.
// The central keeps devices in memory and answers through the same delegate callbacks as the
// BlueZ backend; its answers wait in a queue until the test runs them (`runUntilIdle`), so a
// test sees every in-between state. Single-threaded: the test's thread is the transport's.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>

#include "app/platform/ble/ble_central.h"
#include "app/platform/ble/ble_clock.h"

namespace lumora::testing {

// Time stands still except in advance(), so a test decides when each timeout falls.
class ManualBleClock final : public app::ble::BleClock {
 public:
  int64_t nowMs() const override { return now_; }
  // Timers are kept by absolute due time: at 100, a delay of 50 is stored as 150. Timers due at
  // the same time run in the order they were added.
  void after(int64_t ms, std::function<void()> work) override {
    timers_.emplace(now_ + ms, std::move(work));
  }
  // Runs every timer due up to now + ms in time order, moving the clock to each.
  void advance(int64_t ms) {
    // Fixed before the loop, because the clock moves inside it. Work that sets a new timer within
    // the span still has it run in this call.
    const int64_t until = now_ + ms;
    while (!timers_.empty() && timers_.begin()->first <= until) {
      // Taken out of the map before it runs, so the work can add timers freely. The clock is set
      // first, so nowMs() inside the work gives the timer's own due time: with timers at 30 and
      // 70, advance(50) from 0 runs one at 30 and ends at 50.
      auto node = timers_.extract(timers_.begin());
      now_ = node.key();
      node.mapped()();
      // Lets the answers a timer caused be handled before the next timer fires.
      if (settle_) settle_();
    }
    now_ = until;
  }
  // Called after every timer (the test's queue runner).
  void onEachTimer(std::function<void()> settle) { settle_ = std::move(settle); }

 private:
  int64_t now_ = 0;
  std::multimap<int64_t, std::function<void()>> timers_;
  std::function<void()> settle_;
};

// Requests change or read devices_ and post their answers to queue_; delegate callbacks run only
// from runUntilIdle(), never inside the request itself. A delegate must be set before any queued
// answer runs.
class SimulatedCentral final : public app::ble::BleCentral {
 public:
  using RadioState = app::ble::RadioState;
  using PeripheralState = app::ble::PeripheralState;

  struct Characteristic {
    QString uuid;
    bool writeWithoutResponse = true;
    bool notifying = false;
  };
  struct Service {
    QString uuid;
    QList<Characteristic> characteristics;
  };
  struct Device {
    bool connected = false;
    // False leaves connect() with no answer at all, which lets a test reach a connect timeout.
    bool answersConnect = true;
    // False makes startNotify() answer with an error, not with silence.
    bool answersNotify = true;
    // Whether a hang-up takes effect.
    bool hangsUp = true;
    QList<Service> services;
    int writeLength = 20;
  };

  explicit SimulatedCentral(const ManualBleClock* clock = nullptr) : clock_(clock) {}

  // Test side.
  void addDevice(const QString& id, Device device) { devices_.insert(id, std::move(device)); }
  // Creates a default device for a new id, after which knows() is true for it.
  Device& device(const QString& id) { return devices_[id]; }
  void setRadio(RadioState state) {
    state_ = state;
    // Before start() nothing is posted; start() then reports the state held when its answer runs.
    if (started_) post([this, state] { delegate_->radioChanged(state); });
  }
  void advertise(const app::ble::BleAdvertisement& ad) {
    // Scanning is checked here and not on delivery, so an advertisement already queued still
    // arrives after stopScan().
    if (scanning_) post([this, ad] { delegate_->advertised(ad); });
  }
  // The system connects a device on its own (or keeps a connection after the app's link ended).
  void systemConnects(const QString& id) { devices_[id].connected = true; }
  // Changes only the system's view, with no callback to the delegate.
  void systemDisconnects(const QString& id) { devices_[id].connected = false; }
  // The app's link drops while the system keeps the device connected.
  void linkDrops(const QString& id) {
    post([this, id] { delegate_->disconnected(id, app::ble::BleError{"sim.Error", "dropped"}); });
  }
  void notify(const QString& id, int service, int characteristic, const QByteArray& value) {
    post([this, id, service, characteristic, value] {
      delegate_->valueUpdated(id, charId(id, service, characteristic), value);
    });
  }
  void finishWrite(const QString& id) {
    // canWrite() turns true at once, while readyToWrite waits in the queue.
    writing_.remove(id);
    post([this, id] { delegate_->readyToWrite(id); });
  }
  void runUntilIdle() {
    // The limit ends a test whose answers keep posting new ones.
    for (int i = 0; i < 10000 && !queue_.empty(); ++i) {
      // Moved out and popped before the call, since the work may post to the same queue.
      auto next = std::move(queue_.front());
      queue_.pop_front();
      next();
    }
  }
  // Ids are built from positions, such as "AA/s0/c1", and other methods take them apart at the
  // slashes, so a device id must not contain one.
  static QString charId(const QString& device, int service, int characteristic) {
    return QStringLiteral("%1/s%2/c%3").arg(device).arg(service).arg(characteristic);
  }

  // What the transport did.
  QStringList calls;
  QList<int64_t> heldChecks;  // times of connectedDevices
  QList<QByteArray> written;
  // Each write is answered by the next run of the queue (otherwise `finishWrite`).
  bool finishesWrites = false;
  bool scanning() const { return scanning_; }

  // BleCentral
  void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
  void start() override {
    started_ = true;
    if (state_ != RadioState::unknown) post([this] { delegate_->radioChanged(state_); });
  }
  RadioState state() const override { return started_ ? state_ : RadioState::unknown; }
  void startScan() override {
    scanning_ = true;
    calls << "scan";
  }
  void stopScan() override {
    scanning_ = false;
    calls << "stop";
  }
  bool knows(const QString& id) const override { return devices_.contains(id); }
  PeripheralState peripheralState(const QString& id) const override {
    return devices_.value(id).connected ? PeripheralState::connected
                                        : PeripheralState::disconnected;
  }
  // The device counts as connected only when the queued answer runs, so a test can look at the
  // state in between.
  void connect(const QString& id) override {
    calls << "connect " + id;
    if (!devices_.value(id).answersConnect) return;
    post([this, id] {
      devices_[id].connected = true;
      delegate_->connected(id);
    });
  }
  void cancelConnection(const QString& id) override {
    calls << "cancel " + id;
    // A cancel is logged either way, but disconnected follows only for a connected device that
    // hangs up.
    if (!devices_.value(id).connected || !devices_.value(id).hangsUp) return;
    post([this, id] {
      devices_[id].connected = false;
      delegate_->disconnected(id, std::nullopt);
    });
  }
  void discoverServices(const QString& id) override {
    post([this, id] { delegate_->servicesDiscovered(id, std::nullopt); });
  }
  QList<app::ble::BleService> services(const QString& id) const override {
    QList<app::ble::BleService> out;
    const auto& list = devices_.value(id).services;
    for (int i = 0; i < list.size(); ++i) {
      out.append({QStringLiteral("%1/s%2").arg(id).arg(i), list[i].uuid});
    }
    return out;
  }
  void discoverCharacteristics(const QString& id, const QString& service) override {
    post([this, id, service] { delegate_->characteristicsDiscovered(id, service, std::nullopt); });
  }
  QList<app::ble::BleCharacteristic> characteristics(const QString& service) const override {
    QList<app::ble::BleCharacteristic> out;
    const QString id = service.section('/', 0, 0);
    // Drops the leading "s" to get the index: "AA/s1" gives 1. An unknown device or index falls
    // back to an empty list.
    const int s = service.section('/', 1, 1).mid(1).toInt();
    const auto& list = devices_.value(id).services.value(s).characteristics;
    for (int c = 0; c < list.size(); ++c) {
      out.append({charId(id, s, c), list[c].uuid, list[c].writeWithoutResponse, list[c].notifying});
    }
    return out;
  }
  std::optional<app::ble::BleCharacteristic> characteristic(const QString& cid) const override {
    const QString service = cid.section('/', 0, 1);
    for (const auto& c : characteristics(service)) {
      if (c.id == cid) return c;
    }
    return std::nullopt;
  }
  void startNotify(const QString& cid) override {
    const QString id = cid.section('/', 0, 0);
    calls << "notify " + cid;
    if (!devices_.value(id).answersNotify) {
      post([this, id, cid] {
        delegate_->notifyStateChanged(id, cid, app::ble::BleError{"sim.Error", "refused"});
      });
      return;
    }
    const int s = cid.section('/', 1, 1).mid(1).toInt();
    const int c = cid.section('/', 2, 2).mid(1).toInt();
    // Set before the callback is delivered, so characteristics() already shows it as notifying.
    // The indices must exist on the device.
    devices_[id].services[s].characteristics[c].notifying = true;
    post([this, id, cid] { delegate_->notifyStateChanged(id, cid, std::nullopt); });
  }
  // One write at a time per device: write() blocks it until finishWrite().
  bool canWrite(const QString& id) const override { return !writing_.contains(id); }
  void write(const QString& id, const QString& cid, const QByteArray& bytes,
             bool withResponse) override {
    calls << QStringLiteral("write %1 %2 %3")
                 .arg(cid, withResponse ? "request" : "command",
                      QString::fromLatin1(bytes.toHex()));
    written << bytes;
    writing_.insert(id);
    // Takes two queue steps, finishWrite and then readyToWrite, both within one runUntilIdle().
    if (finishesWrites) post([this, id] { finishWrite(id); });
  }
  int maximumWriteLength(const QString& cid) const override {
    return devices_.value(cid.section('/', 0, 0)).writeLength;
  }
  QStringList connectedDevices(const QStringList& uuids) const override {
    // The interface makes this method const, but the time of each check is still recorded; without
    // a clock nothing is.
    if (clock_ != nullptr) const_cast<SimulatedCentral*>(this)->heldChecks << clock_->nowMs();
    QStringList out;
    for (auto it = devices_.cbegin(); it != devices_.cend(); ++it) {
      if (!it->connected) continue;
      for (const Service& s : it->services) {
        if (uuids.contains(s.uuid, Qt::CaseInsensitive)) {
          out << it.key();
          // Lists a device once even if several of its services match.
          break;
        }
      }
    }
    return out;
  }

 private:
  void post(std::function<void()> work) { queue_.push_back(std::move(work)); }

  // Optional; used only to stamp heldChecks.
  const ManualBleClock* clock_;
  Delegate* delegate_ = nullptr;
  bool started_ = false;
  bool scanning_ = false;
  RadioState state_ = RadioState::poweredOn;
  QMap<QString, Device> devices_;
  QSet<QString> writing_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace lumora::testing

// The app's Bluetooth LE central on the engine's behalf: the engine's five host functions (scan
// start and stop, connect, write, disconnect) are carried out on a central (BlueZ in the app),
// and what the central sees goes back through the engine's lm_ble_on_ reports. All state lives on
// the transport's own thread; the host functions hop onto it (write waits for its answer).
#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/ble/ble_central.h"
#include "app/platform/ble/ble_clock.h"

class QThread;

namespace lumora::app::ble {

// The engine's report functions and its log, as bound from the library (null when absent).
struct BleEngine {
  void (*onAdvertisement)(const char*, const char*, int16_t, int32_t, const uint8_t*, int32_t,
                          const uint8_t*, int32_t) = nullptr;
  void (*onRestoredAdvertisement)(const char*, const char*, int32_t) = nullptr;
  void (*onConnected)(int32_t, int32_t, int32_t, int32_t) = nullptr;
  void (*onNotify)(int32_t, const uint8_t*, int32_t) = nullptr;
  void (*onWriteReady)(int32_t) = nullptr;
  void (*onDisconnected)(int32_t) = nullptr;
  void (*logWrite)(int32_t, const char*, const char*) = nullptr;
};

class BleTransport : public QObject, private BleCentral::Delegate {
  Q_OBJECT

 public:
  // Whole seconds.
  static constexpr int64_t kConnectTimeout = 12;
  static constexpr int64_t kOtherAppsCheckInterval = 15;
  static constexpr int64_t kFastCheckWindow = 30;
  static constexpr int64_t kFastCheckInterval = 3;

  using RadioObserver = std::function<void(std::optional<RadioState>)>;

  // The process's transport on a thread of its own ("ble") over BlueZ on the system bus; created
  // on first use, never released.
  static BleTransport& shared();

  // Lives on the thread it is created on unless moved; `clock` may be null for Qt timers.
  BleTransport(std::unique_ptr<BleCentral> central, std::unique_ptr<BleClock> clock = nullptr,
               QObject* parent = nullptr);
  ~BleTransport() override;

  // Binds the engine from the shell's candidate paths and registers the host functions; starts
  // the central, so the radio state is known at once. Scanning waits for the engine. Caller's
  // thread; once.
  void activate();
  // The same with entry points already bound (tests), and the function that registers the five
  // host functions; `registerHost` may be null.
  void activateWith(const BleEngine& engine,
                    void (*registerHost)(void (*)(), void (*)(),
                                         void (*)(int32_t, int32_t, const char*),
                                         int32_t (*)(int32_t, const uint8_t*, int32_t),
                                         void (*)(int32_t)));
  bool active() const { return active_; }

  // The host functions' work, callable from any thread: all but write return at once.
  void requestScanStart();
  void requestScanStop();
  void requestConnect(int32_t requestId, int32_t role, const char* deviceId);
  int32_t requestWrite(int32_t link, const uint8_t* bytes, int32_t length);
  void requestDisconnect(int32_t link);

  // Sets the one radio observer (replacing any earlier) and calls it at once with the current
  // state, absent while the central has not started; then with every change. Runs on the
  // transport's thread.
  void observeRadio(RadioObserver observer);

  // The device id the engine sees for a Bluetooth address text, and back; none when the text is
  // not 12 hexadecimal digits (colons allowed in an address).
  static std::optional<QString> parseDeviceId(const char* text);
  // The advertisement kind, none for a device no engine driver wants.
  static std::optional<int32_t> classify(const QStringList& services, const QStringList& dataKeys,
                                         const std::optional<QString>& name);
  // The service bytes reported with kinds 0 to 2: the UUID little-endian, then the data.
  static QByteArray meshServiceData(const QMap<QString, QByteArray>& serviceData, int32_t kind);
  static QString stateText(int raw);

  // The log routine: the system log, and the engine's log under the message's bracketed tag.
  void log(const QString& message) const;

  QThread* ownThread() const { return thread_; }

 signals:
  // After every radio change, with the raw state; connect with a queued connection.
  void stateDidChange(int state);

 private:
  struct Link {
    QString device;
    QString inChar;
    QString outChar;
  };
  struct PendingConnect {
    int32_t reqId = 0;
    int32_t role = 0;
    QString deviceId;
    int64_t started = 0;
  };

  // On the transport's thread.
  void ensureCentral();
  bool poweredOn() const;
  void scanStart();
  void scanStop();
  void connectOnQueue(int32_t reqId, int32_t role, const QString& device,
                      const QString& asReceived);
  int32_t write(int32_t link, const QByteArray& bytes);
  void disconnect(int32_t link);
  void armConnectTimeout(int32_t reqId);
  void finishConnect(const QString& failure);
  void dropAllLinks();
  void noteStep(const char* name);
  void armOtherAppsCheck(bool replacing);
  void otherAppsCheck(int64_t generation);
  QStringList meshDevicesHeldByOtherApps() const;
  void freeOrphans(const QStringList& held);
  void hangUp(const QString& device);
  void reportFailure(int32_t reqId) const;
  std::optional<int32_t> handleOf(const QString& device) const;
  // Work that holds the transport weakly.
  void later(int64_t ms, std::function<void()> work);

  // BleCentral::Delegate
  void radioChanged(RadioState state) override;
  void advertised(const BleAdvertisement& advertisement) override;
  void connected(const QString& device) override;
  void failedToConnect(const QString& device, const BleError& error) override;
  void disconnected(const QString& device, const std::optional<BleError>& error) override;
  void servicesDiscovered(const QString& device, const std::optional<BleError>& error) override;
  void characteristicsDiscovered(const QString& device, const QString& service,
                                 const std::optional<BleError>& error) override;
  void notifyStateChanged(const QString& device, const QString& characteristic,
                          const std::optional<BleError>& error) override;
  void valueUpdated(const QString& device, const QString& characteristic,
                    const QByteArray& value) override;
  void readyToWrite(const QString& device) override;

  // Written once by activation, before the host functions exist.
  BleEngine engine_;
  bool active_ = false;

  std::unique_ptr<BleCentral> central_;
  std::unique_ptr<BleClock> clock_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  QThread* thread_ = nullptr;

  int64_t fastChecksUntil_ = 0;
  bool otherAppsCheckArmed_ = false;
  int64_t otherAppsCheckGeneration_ = 0;
  std::optional<QStringList> reportedOtherApps_;
  QSet<QString> everLinked_;
  QSet<QString> orphansBeingFreed_;
  QSet<QString> orphansHungUp_;
  QSet<QString> orphansTried_;
  // Devices a request of this run asked the stack to connect: only these are ever ended when
  // they connect with no request pending, never the user's other devices.
  QSet<QString> askedToConnect_;
  bool centralStarted_ = false;
  bool wantScan_ = false;
  QSet<QString> discovered_;
  QHash<QString, QByteArray> manufacturerByPeripheral_;
  QMap<int32_t, Link> links_;
  QHash<QString, int32_t> handleOfPeripheral_;
  int32_t nextHandle_ = 1;
  std::optional<PendingConnect> pending_;
  bool pendingLinked_ = false;
  QStringList pendingSteps_;
  RadioObserver radioObserver_;
  QString pendingInChar_;
  QString pendingOutChar_;
  int pendingCandidateServices_ = 0;
};

}  // namespace lumora::app::ble

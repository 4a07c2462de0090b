// The light the engine sees for one paired Tuya / Smart Life light. It keeps the state the
// engine believes in, turns every change into data-point writes by the light's schema and hands
// them to its connection, and folds the light's reports back through its read-back gate, so a
// stale report never undoes a fresh change. Four classes by feature set share this base. Lock
// order: this light's lock, then its connection's.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/tuya/tuya_connection.h"
#include "engine/lights/tuya/tuya_light_record.h"

namespace lumora::tuya {

class TuyaLight : public lights::kit::LightBase,
                  public core::IReadableLight,
                  public std::enable_shared_from_this<TuyaLight> {
 public:
  using ConnectionFactory =
      std::function<std::shared_ptr<TuyaConnection>(std::shared_ptr<ITuyaLightState> state)>;

  // The class that fits the record's temperature and colour flags. A missing factory or gate is
  // an argument error.
  static std::shared_ptr<TuyaLight> Create(const TuyaLightRecord& record, ConnectionFactory factory,
                                           std::shared_ptr<core::ReadbackGate> gate);
  // LightId::Safe of "tuya-" and the device id.
  static std::string IdFor(std::string_view dev_id);

  ~TuyaLight() override;

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken token) override;
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken token) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override;
  core::Task<void> EndTransientAsync(core::CancellationToken token) override;

  const std::string& DevId() const { return dev_id_; }
  TuyaLightSchema Schema() const;
  // Raised once the light learned a wider layout of its data points.
  core::Event<std::shared_ptr<TuyaLight>>& SchemaChanged() { return schema_changed_; }
  TuyaConnection& Connection() const { return *connection_; }
  // Disposes the connection.
  core::Task<void> DisposeAsync();

  // Use Create: a light is usable only once its connection is attached.
  TuyaLight(const TuyaLightRecord& record, std::shared_ptr<core::ReadbackGate> gate);

 protected:
  double Temperature() const;
  core::KelvinRange TemperatureRange() const {
    return {TuyaLightSchema::kMinKelvin, TuyaLightSchema::kMaxKelvin};
  }
  void SetTemperatureCore(double kelvin);
  void SetColourCore(util::Color colour);
  std::optional<std::string> ModeValue() const;

 private:
  class State;
  // What a setter leaves to do once the lock is released.
  struct After {
    std::vector<std::string> changes;
    bool notify = false;
    bool use = false;
    bool schema = false;
  };

  void Attach(ConnectionFactory factory);
  void Finish(After& after);
  // A new tone: `store` keeps the value under the lock; the mode follows it.
  void SetTone(bool colour_mode, core::LightStateField field,
               const std::function<void(After&)>& store);

  // All under the lock.
  bool HasColourMode() const { return colour_mode_ && schema_.HasColour(); }
  TuyaWrite Switch(bool on) const;
  TuyaWrite LevelWrite(double percent) const;
  TuyaWrite ColourWrite(std::vector<core::LightStateField> fields, double percent) const;
  std::optional<TuyaWrite> ModeWrite(std::vector<core::LightStateField> fields) const;
  std::vector<TuyaWrite> LevelWrites() const;
  std::vector<TuyaWrite> ToneWrites() const;
  std::vector<core::LightStateField> FieldsOf(const std::string& dp) const;
  void RequestLocked(const std::vector<TuyaWrite>& writes, bool transient, After& after);
  void SendLocked(const std::vector<TuyaWrite>& writes, After& after);
  void HoldLocked(core::LightStateField field, After& after);

  // The state adapter's work.
  core::ReadbackToken BeginRead();
  void ApplyReport(const core::ReadbackToken& token, const TuyaDpMap& report);
  void AfterRead();

  static util::Color FullValue(util::Color colour);

  const std::string dev_id_;
  const std::shared_ptr<core::ReadbackGate> gate_;
  std::shared_ptr<TuyaConnection> connection_;
  core::Event<std::shared_ptr<TuyaLight>> schema_changed_;

  // Under the light's lock.
  TuyaLightSchema schema_;
  double temperature_ = 4600;
  bool colour_mode_;
  TuyaDpMap device_view_;
  std::optional<std::string> reported_mode_;
  std::optional<std::string> requested_mode_;
  std::set<core::LightStateField> held_;
};

// Full colour also tells its tone.
class TuyaFullColourLight final : public lights::kit::ColourOf<lights::kit::WhiteOf<TuyaLight>>,
                                  public core::IToneLight {
 public:
  using ColourOf::ColourOf;
  // "colour" in colour mode, "white" otherwise.
  std::optional<std::string> Mode() const override { return ModeValue(); }
};

using TuyaLightClasses = lights::kit::FeatureClasses<TuyaLight, TuyaFullColourLight>;
using TuyaDimmableLight = TuyaLightClasses::Dimmable;

}  // namespace lumora::tuya
